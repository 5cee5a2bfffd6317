/*
 * Shows the pictures of one alarm: each is downloaded from the web server to a private temporary
 * folder, decoded and drawn. SetAlarm fills urls_, files_ and done_, which run in parallel, and
 * ShowCurrent works on the entry at current_. Download progress, decoded images and addresses
 * return as posted messages, and each carries a number by which late ones are recognised and
 * dropped. While downloading_ is set, stepping is refused, so current_ keeps pointing at the
 * picture being fetched.
 */
#include "dlg_alarm_pic.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <filesystem>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/settings/skin_path.h"
#include "client/shell/http_down.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/paths.h"

using namespace portui;

namespace {

constexpr UINT kVehicleLabel = 1501, kAddressLabel = 1502, kTypeLabel = 1503, kDescLabel = 1506;

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

bool RegisterTemplate() {
    using K = CtlKind;
    RegisterDialogTemplate({CDlgAlarmPic::IDD, 420, 330, QString(), WS_POPUP | WS_CAPTION, {
        {kVehicleLabel, K::Static, QString(), 10, 24, 50, 10},
        {CDlgAlarmPic::kVehicle, K::Static, QString(), 62, 24, 150, 10},
        {kAddressLabel, K::Static, QString(), 10, 38, 50, 10},
        {CDlgAlarmPic::kAddress, K::Static, QString(), 62, 38, 348, 10},
        {kTypeLabel, K::Static, QString(), 216, 24, 50, 10, 0, true},
        {CDlgAlarmPic::kType, K::Static, QString(), 268, 24, 142, 10, 0, true},
        {kDescLabel, K::Static, QString(), 10, 52, 50, 10},
        {CDlgAlarmPic::kDesc, K::Static, QString(), 62, 52, 348, 10},
        {CDlgAlarmPic::kPicture, K::Custom, QString(), 10, 66, 400, 232},
        {CDlgAlarmPic::kPosition, K::Static, QString(), 10, 306, 60, 12},
        {CDlgAlarmPic::kPrev, K::Button, QString(), 150, 304, 56, 16},
        {CDlgAlarmPic::kNext, K::Button, QString(), 212, 304, 56, 16},
        {CDlgAlarmPic::kAgain, K::Button, QString(), 274, 304, 56, 16},
        {CDlgAlarmPic::kClose, K::Button, QString(), 354, 304, 56, 16}}});
    return true;
}

}  // namespace

// Joins the two with exactly one slash: base path "/web/" and picture path "//a/b.jpg" give
// "/web/a/b.jpg". An empty result means the picture is to be skipped, as happens when the base has
// no host or is neither http nor https.
QString CDlgAlarmPic::PictureUrl(const QString& webUrl, const QString& path) {
    QUrl base(webUrl.trimmed());
    if (!base.isValid() || base.host().isEmpty() ||
        (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https")))
        return QString();
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    QString rel = path;
    while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
    QUrl url = base;
    url.setQuery(QString());
    url.setFragment(QString());
    // DecodedMode takes the path literally, so a "?" or "%" in a file name is encoded instead of
    // starting a query or an escape.
    url.setPath(basePath + QLatin1Char('/') + rel, QUrl::DecodedMode);
    // Whatever the path holds, the picture comes from the web server itself.
    const QUrl check(url.toString(QUrl::FullyEncoded));
    // The finished text is parsed again and compared with the base. A base that itself carries
    // user information is refused too, since the URL was copied from it.
    if (!check.isValid() || check.host() != base.host() || check.port() != base.port() ||
        check.scheme() != base.scheme() || !check.userInfo().isEmpty())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

// Works on what follows the last slash. The extension is compared in lower case, so "A.JPG" is
// accepted; "a.gif", or a path ending in a slash, gives an empty name and SetAlarm skips the
// entry.
QString CDlgAlarmPic::LocalName(const QString& path) {
    const QString last = path.section(QLatin1Char('/'), -1);
    const QString lower = last.toLower();
    if (!lower.endsWith(QLatin1String(".jpg")) && !lower.endsWith(QLatin1String(".jpeg")) &&
        !lower.endsWith(QLatin1String(".png")))
        return QString();
    return QString::fromStdString(port::CleanPathComponent(last.toStdString()));
}

CDlgAlarmPic::CDlgAlarmPic(CWnd* parent) : CDlgPopupBase((RegisterTemplate(), IDD), parent) {
    MapCommand(kPrev, [this] { Previous(); });
    MapCommand(kNext, [this] { Next(); });
    MapCommand(kAgain, [this] { ShowCurrent(); });
    MapCommand(kClose, [this] { Close(); });
    MapMessage(kMsgDownload, [this](WPARAM w, LPARAM l) { return OnDownload(w, l); });
    MapMessage(kMsgDecoded, [this](WPARAM, LPARAM l) {
        OnDecoded(port::AdoptRecord<CPictureDecoder::Result>(l));
        return LRESULT(0);
    });
    MapMessage(kMsgAddress, [this](WPARAM, LPARAM l) {
        // an answer for an alarm shown before this one is dropped
        if (auto a = port::AdoptRecord<AddressAnswer>(l); a && a->request == addressRequest_ && a->found &&
                                                            !a->address.empty())
            SetDlgItemText(kAddress, QString::fromStdWString(a->address));
        return LRESULT(0);
    });
}

CDlgAlarmPic::~CDlgAlarmPic() {
    // The download thread must be finished before the folder is deleted, as it writes there and
    // its callback reads tag_.
    if (down_) down_->Stop();
    down_.reset();
    if (!temp_.empty()) {
        // With an error_code a file that cannot be deleted does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(temp_, ec);
    }
}

// Made on first use. If no folder results, temp_ stays empty, ShowCurrent gives up and the next
// call tries again. Callers append the file name without adding a separator.
const std::string& CDlgAlarmPic::TempFolder() {
    if (temp_.empty()) temp_ = port::MakePrivateTempDir("alarmpic");
    return temp_;
}

BOOL CDlgAlarmPic::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(69519));
    SetDlgItemText(kPrev, Text(39762));
    SetDlgItemText(kNext, Text(39763));
    SetDlgItemText(kAgain, Text(39818));
    SetDlgItemText(kClose, Text(39713));
    SetDlgItemText(kVehicleLabel, Text(69518));
    SetDlgItemText(kAddressLabel, Text(27020));
    SetDlgItemText(kTypeLabel, Text(27014));
    SetDlgItemText(kDescLabel, Text(20042));
    SetDlgItemText(kPosition, QStringLiteral("0/0"));
    picture_.SubclassDlgItem(kPicture, this);
    if (picture_.widget()) picture_.widget()->setToolTip(Text(70223));
    GotoDlgCtrl(&picture_);
    EnableButtons();
    // FALSE tells the dialog that the focus has been set already, so it stays on the picture.
    return FALSE;
}

// The user value is the window handle, not the object, so an answer arriving after the dialog is
// gone touches no freed memory.
void CDlgAlarmPic::AddressCB(int result, const wchar_t* address, const wchar_t*, int request, void* user) {
    auto answer = std::make_unique<AddressAnswer>();
    answer->request = request;
    answer->found = result != 0;
    answer->address = address ? address : L"";
    port::PostRecord(HWND(reinterpret_cast<uintptr_t>(user)), kMsgAddress, 0, std::move(answer));
}

void CDlgAlarmPic::CancelDownload() {
    if (down_) down_->Stop();  // joins the thread: nothing more is posted for this download
    // Messages of the old download may still be queued; they carry the previous number and
    // OnDownload ignores them. The tag is changed only after the thread has ended, because
    // Progress reads it there.
    ++tag_.generation;
    downloading_ = false;
    CancelDecode();
}

// Request 0 stands for no decode pending, so a result that was already posted no longer matches in
// OnDecoded.
void CDlgAlarmPic::CancelDecode() {
    decoder_.Cancel();
    decodeRequest_ = 0;
    decodeIndex_ = -1;
}

// Keeps the entry together with its request number; a further call replaces both, so only the
// latest request counts.
void CDlgAlarmPic::DecodeCurrent(const QString& local) {
    decodeIndex_ = current_;
    decodeRequest_ = decoder_.Decode(GetSafeHwnd(), kMsgDecoded, local);
}

void CDlgAlarmPic::OnDecoded(std::unique_ptr<CPictureDecoder::Result> result) {
    // an answer for a picture no longer asked for is dropped
    if (!result || result->request != decodeRequest_) return;
    const int index = decodeIndex_;
    decodeRequest_ = 0;
    decodeIndex_ = -1;
    if (index < 0 || index >= int(done_.size())) return;
    // a file that is no picture keeps the loading picture and is fetched again next time
    done_[size_t(index)] = !result->image.isNull();
    // The result updates the entry it was asked for, but is drawn only if that entry is still the
    // current one.
    if (index == current_ && !result->image.isNull()) picture_.SetPicture(std::move(result->image));
}

void CDlgAlarmPic::SetAlarm(const _tagGPSVehicleAlarm& alarm) {
    // Has to come first: it ends the download and the decode that refer to the lists cleared
    // below.
    CancelDownload();
    alarm_ = alarm;
    urls_.clear();
    files_.clear();
    done_.clear();
    current_ = 0;
    const std::string idno = alarmrec::DevIdno(alarm_);
    // a device the fleet does not know is named by its identity (never the vehicle of
    // the alarm shown before)
    if (FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str()))
        SetDlgItemText(kVehicle, QString::fromStdWString(COMMONDEV_GetDevStr(dev, 1)));
    else
        SetDlgItemText(kVehicle, QString::fromStdWString(port::AnsiToWide(idno)));
    // the position at once; the geocoder's address when it answers (never waited for
    // here: a slow geocoder would hold the window up to its time-out)
    SetDlgItemText(kAddress, QString::fromStdWString(FormatGPSToStr(alarm_.Gps)));
    // Raised before the new request, so from here on an answer for the previous alarm fails the
    // comparison in the kMsgAddress handler.
    ++addressRequest_;
    if (const HWND self = GetSafeHwnd())
        COMMONADDRPARSE_AddGPSAddressParse(&CDlgAlarmPic::AddressCB, reinterpret_cast<void*>(uintptr_t(self)),
                                           addressRequest_, alarm_.Gps.nLongitude, alarm_.Gps.nLatitude);
    _tagAlarmTypeText type{};
    char16_t desc[512] = {};
    // The limit of 511 leaves the last of the 512 zeroed characters as terminator.
    CAlarmPluginMgr::Instance().FormatAlarmString(alarmrec::View(alarm_), fleetbase::DeviceId{}, &type, desc, 511);
    // fromUtf16 reads up to the first zero, so one is forced at the end of the text.
    type.szTypeText[259] = 0;
    SetDlgItemText(kType, QString::fromUtf16(type.szTypeText));
    SetDlgItemText(kDesc, QString::fromUtf16(desc));
    // The picture paths: the second detail text, read within its field.
    const QString paths = QString::fromStdString(alarmrec::FieldText(alarm_.szImgFile, sizeof alarm_.szImgFile));
    const QString web = QString::fromStdWString(COMMONAPP_GetWebUrl());
    // Empty parts and parts without a slash are passed over, so a trailing ";" does no harm.
    for (const QString& path : paths.split(QLatin1Char(';'))) {
        if (!path.contains(QLatin1Char('/'))) continue;
        const QString name = LocalName(path);
        const QString url = PictureUrl(web, path);
        if (name.isEmpty() || url.isEmpty()) continue;
        // Pictures of different folders may share their last name: each keeps a file of its own.
        QString local = name;
        // With "a/1.jpg;b/1.jpg" the second file becomes "2_1.jpg", and a third of that name
        // "3_1.jpg". Without this a later download would overwrite an earlier picture.
        for (int k = 2; files_.contains(local); ++k) local = QStringLiteral("%1_%2").arg(k).arg(name);
        // The three lists grow only here and together, which keeps one index valid for all of
        // them.
        urls_ << url;
        files_ << local;
        done_.push_back(false);
    }
    EnableButtons();
    if (!urls_.isEmpty()) ShowCurrent();
}

void CDlgAlarmPic::ShowLoading() { picture_.LoadPicture(QString::fromStdString(fdclient::GetSkinPath() + "picture/loading.jpg")); }

void CDlgAlarmPic::ShowCurrent() {
    if (urls_.isEmpty()) return;
    SetDlgItemText(kPosition, QStringLiteral("%1/%2").arg(current_ + 1).arg(urls_.size()));
    // During a download only the position text is refreshed; the transfer goes on undisturbed.
    if (downloading_) return;
    const std::string& dir = TempFolder();
    if (dir.empty()) return;
    const QString local = QString::fromStdString(dir) + files_[current_];
    ShowLoading();
    // A picture already fetched is decoded again from its file. If that fails, OnDecoded clears
    // the mark and the next call downloads it anew.
    if (done_[size_t(current_)]) {
        DecodeCurrent(local);
        return;
    }
    // A decode still running for another picture must not deliver its result while this one loads.
    CancelDecode();
    if (!down_) down_ = std::make_unique<CHttpDown>();
    // Filled before Start, because the download thread reads the tag through the pointer given
    // below. The tag is a member, so it lasts until the destructor has stopped the thread.
    tag_.hwnd = m_hWnd;
    down_->SetProgressCallback(reinterpret_cast<intptr_t>(&tag_), &CDlgAlarmPic::Progress);
    // If the start is refused, downloading_ stays false, so the buttons remain usable and the
    // operator can try again.
    if (down_->Start(urls_[current_].toStdString(), local.toStdString()) == 1) {
        downloading_ = true;
        ++downloads_;
        EnableButtons();
    }
}

void CDlgAlarmPic::Progress(int state, int value, intptr_t user) {
    const auto* tag = reinterpret_cast<const DownTag*>(user);
    // The download's number rides in the high half, the value in the low half.
    const LPARAM packed = LPARAM((uint64_t(tag->generation) << 32) | uint32_t(value));
    port::PostMessage(tag->hwnd, kMsgDownload, WPARAM(state), packed);
}

LRESULT CDlgAlarmPic::OnDownload(WPARAM state, LPARAM packed) {
    if (!downloading_ || uint32_t(uint64_t(packed) >> 32) != tag_.generation) return 0;
    // Going through int32_t restores the sign: a low half of 0xFFFFFFFF comes back as -1.
    const int value = int(int32_t(uint32_t(uint64_t(packed) & 0xFFFFFFFFu)));
    // States 0 and 2 leave the download running; only state 1 ends it.
    if (state == 0 || state == 2) {
        ShowLoading();
        return 0;
    }
    if (state != 1) return 0;
    downloading_ = false;
    if (down_) down_->Stop();  // the transfer has ended: this only joins its thread
    const QString local = QString::fromStdString(TempFolder()) + files_[current_];
    // With any other value the entry stays unmarked and the loading picture remains, so showing it
    // again repeats the download.
    if (value == 2) {
        done_[size_t(current_)] = true;
        DecodeCurrent(local);
    }
    EnableButtons();
    return 0;
}

void CDlgAlarmPic::EnableButtons() {
    if (!GetSafeHwnd()) return;
    auto enable = [this](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
    };
    // Stepping needs at least two pictures, while the close and again buttons depend only on the
    // download.
    const bool several = urls_.size() >= 2;
    enable(kPrev, several && !downloading_);
    enable(kNext, several && !downloading_);
    enable(kClose, !downloading_);
    enable(kAgain, !downloading_);
}

void CDlgAlarmPic::Next() {
    if (downloading_ || urls_.isEmpty()) return;
    // Wraps at the end: with 3 pictures, index 2 is followed by 0.
    current_ = (current_ + 1) % int(urls_.size());
    ShowCurrent();
}

void CDlgAlarmPic::Previous() {
    if (downloading_ || urls_.isEmpty()) return;
    // Adding the size first keeps the remainder from going negative: with 3 pictures, index 0
    // gives (0 + 3 - 1) % 3 = 2.
    current_ = (current_ + int(urls_.size()) - 1) % int(urls_.size());
    ShowCurrent();
}

// The lists and the files fetched so far are kept, as the window is only hidden. The buttons are
// updated after the cancel because they depend on downloading_.
void CDlgAlarmPic::Close() {
    // A running download is cancelled, then its thread joined.
    CancelDownload();
    EnableButtons();
    ShowWindow(SW_HIDE);
}

void CDlgAlarmPic::OnCancel() { Close(); }
// OK moves on to the next picture instead of closing the window.
void CDlgAlarmPic::OnOK() { Next(); }
