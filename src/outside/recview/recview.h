#pragma once
// Local recordings: live video written to the local disk while it is received, and
// the search of what was written.
//
// Layout: <recordings folder>/<device identity>/<yyyy-mm-dd>/<recording name>, where
// the recordings folder is the one given to RECVIEW_Initialize (a relative folder is
// taken under the data root's "Record" folder), the identity is a cleaned path
// component and the name is the decoding front's recording name (VIDDEC_MakeRecName)
// of the span written. Files are the stream player's recording files.
//
// Writing never blocks the caller: RECVIEW_InputRecData copies the frame into the
// recording's queue and the library's writer thread writes it. A full queue drops
// frames up to the next key frame (the file stays playable).
//
//   RECVIEW_Initialize(dec, L"/home/op/rec/", 0, 0, 0);
//   RECVIEW_OpenRecHandle(L"10001", 7, 0, 0, &h);
//   RECVIEW_SetRecMsgCB(h, user, OnRecMsg);             // 0: written, other: failure
//   RECVIEW_InputRecData(h, head, n, 1, 0, 0);          // the stream head first
//   RECVIEW_InputRecData(h, frame, n, type, 0, 0);      // then every frame as received
//   RECVIEW_CloseRecHandle(h);                          // finishes and names the file
#include <cstdint>

#include "foundation/helpers.h"  // SYSTEMTIME
#include "port/winmsg.h"         // HWND

#if defined(RECVIEW_BUILDING)
#define RECVIEW_API extern "C" __attribute__((visibility("default")))
#else
#define RECVIEW_API extern "C"
#endif

typedef uint32_t RECVIEW_HANDLE;

// Results of the recording report callback.
enum : int32_t {
    RECVIEW_REC_OK = 0,          // frames are being written
    RECVIEW_REC_OPEN_FAILED = 1, // the file could not be created
    RECVIEW_REC_WRITE_FAILED = 2,// the disk refused a frame (full, removed, ...)
    RECVIEW_REC_OVERRUN = 3,     // the disk is too slow: frames were dropped
};

// Recording report: (result, extra, user). Runs on the writer thread.
typedef void (*RECVIEW_RecMsgCB)(int32_t result, int32_t extra, void* user);

// One local recording found by a search.
struct RECVIEW_LocalRecord {
    wchar_t path[260];   // the file (cut to 259 characters; utf8Path is never cut)
    int32_t channel;     // 0-based
    uint32_t fileLength; // bytes (at most 4 GiB - 1 reported)
    int32_t recordType;  // 0 normal, 1 alarm
    SYSTEMTIME begin;
    SYSTEMTIME end;
    char utf8Path[4096]; // the file's full path, UTF-8, terminated
};

// Search state: (message, value, user); message 3 = the search has finished (every
// recording found was reported), message 1 = it failed (value: the system error
// number, e.g. the day folder cannot be read) and ends there.
enum : int32_t { RECVIEW_SEARCH_FAILED = 1, RECVIEW_SEARCH_FINISHED = 3 };
typedef void (*RECVIEW_SearchMsgCB)(int32_t message, int32_t value, void* user);
typedef void (*RECVIEW_SearchDataCB)(const RECVIEW_LocalRecord* record, void* user);

// 0. Sets the recordings folder (wide text; '\' and '/' both separate) and starts the
// writer; again with another folder closes what is open first. The decoder handle and
// the three reserved values are kept for the caller's symmetry and not used here.
RECVIEW_API int32_t RECVIEW_Initialize(uint32_t decoder, const wchar_t* folder, int32_t r1, int32_t r2, int32_t r3);
// 0. Closes every recording (finishing its file) and search.
RECVIEW_API int32_t RECVIEW_UnInitialize();
// 0. The library has no windows of its own that show texts; the language is kept.
RECVIEW_API int32_t RECVIEW_SetLanguage(const wchar_t* languageFile);

// 0 and a handle; 1 when not initialised, the identity is empty, the channel is
// outside 0..98 or 64 recordings are open.
RECVIEW_API int32_t RECVIEW_OpenRecHandle(const wchar_t* identity, int32_t deviceId, int32_t channel, int32_t recordType,
                                          RECVIEW_HANDLE* handle);
// (handle, 0, 0) unregisters; once it returns, no report of the old callback runs.
RECVIEW_API int32_t RECVIEW_SetRecMsgCB(RECVIEW_HANDLE handle, void* user, RECVIEW_RecMsgCB callback);
// One frame with the live session's frame type (1 = the stream head). 0 queued or
// dropped by the overrun rule; 1 for an unknown handle or bad arguments.
RECVIEW_API int32_t RECVIEW_InputRecData(RECVIEW_HANDLE handle, const uint8_t* data, int32_t length, uint32_t frameType,
                                         int32_t extra1, int32_t extra2);
// Writes what is queued, finishes the file and gives it its final name. 0; 1 unknown.
RECVIEW_API int32_t RECVIEW_CloseRecHandle(RECVIEW_HANDLE handle);
// The file being written, terminated, cut to `chars` (the callers pass 259 or 260).
RECVIEW_API int32_t RECVIEW_GetFileName(RECVIEW_HANDLE handle, wchar_t* out, int32_t chars = 260);

// Searches run on a thread of their own and report each recording, then "finished".
RECVIEW_API int32_t RECVIEW_OpenSearchHandle(RECVIEW_HANDLE* handle);
RECVIEW_API int32_t RECVIEW_SetSearchMsgCB(RECVIEW_HANDLE handle, void* user, RECVIEW_SearchMsgCB callback);
RECVIEW_API int32_t RECVIEW_SetSearchDataCB(RECVIEW_HANDLE handle, void* user, RECVIEW_SearchDataCB callback);
// Recordings of one device and day that overlap [beginSecond, endSecond] of that day;
// channel -1 = all, recordType -1 = all. 0 started; 1 bad handle or arguments.
RECVIEW_API int32_t RECVIEW_StartSearch(RECVIEW_HANDLE handle, const wchar_t* identity, int32_t channel,
                                        int32_t recordType, int32_t year, int32_t month, int32_t day,
                                        int32_t beginSecond, int32_t endSecond);
// Stops the search; once it returns, no callback of it runs.
RECVIEW_API int32_t RECVIEW_StopSearch(RECVIEW_HANDLE handle);
RECVIEW_API int32_t RECVIEW_CloseSearchHandle(RECVIEW_HANDLE handle);

// The management window of local recordings over `parent`: devices, days and their
// recordings (the search above), with opening of a recording's folder and deletion.
// Modal; `value` is set to 0. 0.
RECVIEW_API int32_t RECVIEW_ManageRec(port::HWND parent, int32_t* value);
// The rows the management window `dialog` lists now (-1: not that window). For tests.
RECVIEW_API int32_t RECVIEW_ManageRecRows(port::HWND dialog);
