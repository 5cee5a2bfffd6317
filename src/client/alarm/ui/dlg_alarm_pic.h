#pragma once
// The alarm picture viewer: an alarm of type 38 with its vehicle, place and texts,
// and its pictures paged through one by one. Each picture is downloaded over HTTP
// from the platform's web server the first time it is shown, into a private
// temporary folder under a cleaned name; only pictures of the web server's own host
// are fetched, and only JPEG and PNG files are shown.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/alarm/alarm_record.h"
#include "pic_zoom_ctrl.h"
#include "picture_decoder.h"
#include "foundation/controls/dlg_popup_base.h"

class CHttpDown;

class CDlgAlarmPic : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 312;
    static constexpr portui::UINT kMsgDownload = 0x1406;
    static constexpr portui::UINT kMsgAddress = 0x1407;  // an AddressAnswer record
    static constexpr portui::UINT kMsgDecoded = 0x1408;  // a CPictureDecoder::Result record
    // The geocoder's answer for the alarm shown, posted from the geocoder's thread.
    struct AddressAnswer {
        int request = 0;  // AddressRequest() when it was asked
        bool found = false;
        std::wstring address;
    };
    static constexpr portui::UINT kPicture = 1395, kPrev = 1004, kNext = 1, kAgain = 1089, kClose = 2,
                                  kPosition = 1396, kVehicle = 1453, kAddress = 1504, kType = 1505, kDesc = 1507;

    explicit CDlgAlarmPic(portui::CWnd* parent = nullptr);
    ~CDlgAlarmPic() override;

    portui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;

    // Shows an alarm and starts at its first picture.
    void SetAlarm(const _tagGPSVehicleAlarm& alarm);
    void ShowCurrent();
    void Next();
    void Previous();
    void Close();

    // The picture addresses and local files of the alarm (tests).
    const QStringList& Urls() const { return urls_; }
    const QStringList& Files() const { return files_; }
    bool IsDownloaded(int index) const { return index >= 0 && index < int(done_.size()) && done_[size_t(index)]; }
    bool IsDownloading() const { return downloading_; }
    // A downloaded picture is being decoded on the decoder's thread.
    bool IsDecoding() const { return decodeRequest_ != 0; }
    int Current() const { return current_; }
    int Downloads() const { return downloads_; }
    // The number of the alarm's address request (the address shows the position
    // until its answer comes).
    int AddressRequest() const { return addressRequest_; }
    CPicZoomCtrl& Picture() { return picture_; }
    // The folder downloads go to (made on first use, removed with the viewer).
    const std::string& TempFolder();

    // The address of a picture path under the web address; empty when the path would
    // lead to another host or is not a web address.
    static QString PictureUrl(const QString& webUrl, const QString& path);
    // The local name of a picture path: its last component, cleaned; empty for a file
    // that is not a JPEG or PNG picture.
    static QString LocalName(const QString& path);

private:
    portui::LRESULT OnDownload(portui::WPARAM state, portui::LPARAM packed);
    // Has the current picture's file decoded off the window thread; it shows when the
    // decoder posts it, unless another picture was asked for meanwhile.
    void DecodeCurrent(const QString& local);
    void OnDecoded(std::unique_ptr<CPictureDecoder::Result> result);
    void CancelDecode();
    void EnableButtons();
    void ShowLoading();
    // Stops a running download; what it still posts is ignored from then on.
    void CancelDownload();
    static void Progress(int state, int value, intptr_t user);
    static void AddressCB(int result, const wchar_t* address, const wchar_t* city, int request, void* user);

    // What the download thread posts with: the viewer's window and the number of the
    // download, so that a report of a cancelled download is told from the current one.
    // Changed only while no download thread runs.
    struct DownTag {
        portui::HWND hwnd = 0;
        uint32_t generation = 0;
    };

    CPicZoomCtrl picture_;
    _tagGPSVehicleAlarm alarm_{};
    QStringList urls_, files_;
    std::vector<bool> done_;
    int current_ = 0;
    int addressRequest_ = 0;
    bool downloading_ = false;
    int downloads_ = 0;
    std::string temp_;
    std::unique_ptr<CHttpDown> down_;
    DownTag tag_;
    CPictureDecoder decoder_;
    uint32_t decodeRequest_ = 0;  // the decode whose answer is awaited, 0 none
    int decodeIndex_ = -1;        // the picture it is for
};
