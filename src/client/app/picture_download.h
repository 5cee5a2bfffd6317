#pragma once
// The download of one stored file (an alarm's picture) into a local file, as the
// alarm picture queue and the main window's alarm picture use it: a recording-file
// download of the recordings page behind a small interface; a test may put its own
// factory in place.
#include <functional>
#include <memory>
#include <string>

#include "port/gps_file.h"

class IDownFile {
public:
    // Messages of a download: 1 failed, 3 finished (others are progress).
    using MsgCallback = std::function<void(int msg)>;
    virtual ~IDownFile() = default;
    virtual void SetMsgCallback(MsgCallback cb) = 0;
    // 1 when the download of `file` into `localPath` started.
    virtual int Start(const _tagGPSFile& file, const std::string& localPath) = 0;
    // 1 when a download had run (its session is closed now).
    virtual int Stop() = 0;
};

using DownFileFactory = std::function<std::unique_ptr<IDownFile>(int sourceType)>;
void SetDownFileFactory(DownFileFactory factory);
// A new download object: the factory's when one is set, else a file download of the
// media library.
std::unique_ptr<IDownFile> CreateDownFile(int sourceType);
