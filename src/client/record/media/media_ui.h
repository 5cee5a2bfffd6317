#pragma once
// What the picture and media windows share: their message numbers, texts by number
// and the download folder.
#include <QtCore/QString>

#include <string>

#include "port/winmsg.h"

namespace fdrecmedia {

// To the progress dialog: a download object to run (lParam CDownObject*).
inline constexpr port::UINT kMsgRunDownObject = 0x7E8;
// From the progress dialog to the main window: the object's end (wParam 1 failed, 3 finished).
inline constexpr port::UINT kMsgDownObjectEnd = 0x7E9;
// A download's reports to the progress dialog.
inline constexpr port::UINT kMsgDownNotify = 0x1400;
// The task list: a task record (lParam heap record), the add and delete results.
inline constexpr port::UINT kMsgTaskRecord = 0x3400;
inline constexpr port::UINT kMsgTaskAdded = 0x1401;
inline constexpr port::UINT kMsgTaskDeleted = 0x1402;
// The task list: the query's count and its end (wParam 1 failed, 3 finished).
inline constexpr port::UINT kMsgTaskCount = 0x3402;
inline constexpr port::UINT kMsgTaskQueryEnd = 0x3403;
// The media list's download tab: a request (wParam mode, lParam record) and the
// download's reports.
inline constexpr port::UINT kMsgMediaRequest = port::WM_USER + 4663;
inline constexpr port::UINT kMsgMediaDownload = port::WM_USER + 12289;
// The picture play's worker: a picture was loaded (lParam heap record).
inline constexpr port::UINT kMsgPictureLoaded = port::WM_USER + 4100;

QString Tx(int id);
QString FromLocal(const std::string& text);

}  // namespace fdrecmedia
