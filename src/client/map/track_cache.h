#pragma once
// The local cache of tracks: every track a query delivered completely is kept as a
// ".gps" file under the data folder, per server and user, and replayed from there.
//
// File: a 60-byte head (16-byte magic "20140417t-vex" + NUL + two zero bytes, the
// 40-byte vehicle text NUL-padded (not terminated when it fills the field), the
// vehicle id) then one 160-byte _VehicleTrack_S per point. Files of the older kind
// have their own 12-character magic and 752-byte records (an int, then an alarm
// record whose GPS lies at record offset 72 and vehicle identity at 4); they are
// read and converted point by point.
#include <cstdint>
#include <string>
#include <vector>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <concepts>
#include <mutex>
#include <thread>

#include "track_point.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "client/shell/obj_pool.h"

class CFileGPS {
public:
    static constexpr size_t kHeadSize = 60;
    static constexpr size_t kOldRecordSize = 752;
    static constexpr char kMagic[] = "20140417t-vex";     // 13 characters
    static constexpr char kOldMagic[] = "20120101-vex";   // 12 characters

    static CFileGPS& Instance();

    // The folder under the data path: GPSData/<server>-<user>/ from the login (each
    // part a cleaned path component); created with its parents. False when it
    // cannot be made.
    bool InitPath();
    bool InitPath(const std::string& dataPath, const std::string& server, const std::string& user);
    const std::string& Folder() const { return folder_; }

    // False for no points, a file that exists (it is kept), a name that is not a
    // plain file name, or a write that failed (nothing is left behind).
    bool SaveTrack(fleetbase::VehicleId vehicle, const std::string& vehicleText, const std::string& fileName,
                   const std::vector<_VehicleTrack_S*>& points);
    // The same off the calling thread (the GUI thread: the write and its flush to the
    // disk take long for a long track): the points are copied here, written by the
    // cache's worker; false when there is nothing to save. WaitSaved returns once
    // every save handed over so far is done (or refused) and gives how many failed.
    bool SaveTrackLater(fleetbase::VehicleId vehicle, const std::string& vehicleText, const std::string& fileName,
                        const std::vector<_VehicleTrack_S*>& points);
    int WaitSaved();
    ~CFileGPS();
    bool ReadHeader(const std::string& fileName, fleetbase::VehicleId& vehicle);
    // Appends the track's points (pool records) and returns the vehicle. False when
    // the head is not accepted. The rules' indices and distance mode are updated for
    // files of the older kind and left as they are for current ones. The head's id is
    // the vehicle's id (what SaveTrack wrote), whatever the server.
    bool LoadTrack(const std::string& fileName, std::vector<_VehicleTrack_S*>& points, fleetbase::VehicleId& vehicle,
                   std::string& vehicleText, CObjPool<_VehicleTrack_S>& pool, track::Rules& rules);
    bool DeleteFile(const std::string& fileName);

    struct Listed {
        std::string name;      // relative to the folder
        std::wstring written;  // "%4d-%02d-%02d %02d:%02d:%02d", local time
        fleetbase::VehicleId vehicleId;
    };
    // The cached files of vehicles `known` accepts, searched one folder level deep
    // (folders starting with "." skipped, links never followed).
    template <std::predicate<fleetbase::VehicleId> Known>
    std::vector<Listed> ListFiles(Known known) {
        std::vector<Listed> out;
        for (Listed& l : ListAll())
            if (known(l.vehicleId)) out.push_back(std::move(l));
        return out;
    }
    std::vector<Listed> ListAll();

private:
    std::string PathOf(const std::string& fileName) const;
    enum class Kind { kNone, kCurrent, kOlder };
    Kind ReadHead(int fd, fleetbase::VehicleId& vehicle, std::string& vehicleText);

    // the whole file's bytes: head, then the records
    std::vector<uint8_t> Serialize(fleetbase::VehicleId vehicle, const std::string& vehicleText,
                                   const std::vector<_VehicleTrack_S*>& points) const;
    bool WriteFile(const std::string& folder, const std::string& fileName, const std::vector<uint8_t>& bytes) const;
    void SaveLoop();

    std::string folder_;
    // background saves
    struct Pending {
        std::string folder, fileName;
        std::vector<uint8_t> bytes;
    };
    std::mutex saveLock_;
    std::condition_variable saveCv_;
    std::deque<Pending> saves_;
    bool saving_ = false;
    bool stopSaving_ = false;
    int failedSaves_ = 0;
    std::thread saver_;
};
