#pragma once
// Stand-in seam for the recording-file download (CDownFile) of the recordings
// subsystem, which is not built yet: the alarm picture queue and the main window's
// alarm picture use it through this interface. Until a factory is set, no download
// starts (Start answers 0) and the callers say so in the log.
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
// A new download object, or null while no factory is set.
std::unique_ptr<IDownFile> CreateDownFile(int sourceType);
