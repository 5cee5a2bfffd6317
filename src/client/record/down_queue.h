#pragma once
// The recording download queue without windows: the download items in list order,
// the choice of the next one to run, and the queue file that carries the list over a
// restart of the program. An item that was
// running when the program ended comes back waiting and resumes from what its local
// file holds.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rec_file.h"

namespace fdrecord {

enum DownState : int32_t { kDownFinished = 0, kDownRunning = 1, kDownWaiting = 2, kDownStopped = 3, kDownFailed = 4 };
enum DownKind : int32_t { kKindSpan = 1, kKindFile = 2 };

struct DownItem {
    CRecResult rec;
    std::string localPath;
    int32_t state = kDownWaiting;
    int32_t showWhenFinished = 0;
    int32_t spanBegin = 0, spanEnd = 0;  // seconds of the day (span transfers)
    int32_t kind = kKindFile;
    int32_t channelEntry = -1;           // the channel of a one-channel download, else -1
};

class CDownQueue {
public:
    DownItem* Add(std::unique_ptr<DownItem> item);
    bool HasPath(const std::string& path) const;
    int size() const { return int(items_.size()); }
    DownItem* At(int row) const { return row >= 0 && row < size() ? items_[size_t(row)].get() : nullptr; }
    int IndexOf(const DownItem* item) const;
    void Remove(int row);
    // The first waiting item from the top, -1 when none.
    int NextWaiting() const;

    // The queue file's bytes, and the items they hold (nullopt for a file that is not
    // a queue file or is cut short; an item with a bad state or kind is refused too).
    std::string Serialize() const;
    static std::optional<std::vector<std::unique_ptr<DownItem>>> Parse(std::string_view bytes);
    // Writes the file (a temporary file renamed over it); false on failure.
    bool Save(const std::string& path) const;
    // Replaces the items with the file's; running items become waiting. False when
    // the file is missing or not a queue file (the queue is then left empty).
    bool Load(const std::string& path);

private:
    std::vector<std::unique_ptr<DownItem>> items_;
};

}  // namespace fdrecord
