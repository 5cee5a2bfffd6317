#pragma once
// The top bar's two downloads on one download thread: the server logo picture and
// then the system name file logo.ini. Each goes into a temporary file beside its
// target and is renamed into place only when it arrived whole and within its size
// limit, so a download cut short keeps the old file. Only http and https addresses
// are fetched. Progress arrives on the download thread and is only posted (Post);
// everything else runs on the UI thread.
#include <functional>
#include <memory>
#include <string>

#include "client/shell/http_down.h"

namespace fdtopbar {

class CLogoDownloads {
public:
    static constexpr long long kLogoLimit = 4 << 20;    // bytes
    static constexpr long long kIniLimit = 64 << 10;

    // Called on the download thread with (state, value); posts to the UI thread.
    using Post = std::function<void(int state, int value)>;
    enum class Outcome { kNone, kLogoReplaced, kIniReplaced, kFailed };

    explicit CLogoDownloads(Post post);
    ~CLogoDownloads();

    // False when a download runs already or the download does not start.
    bool StartLogo(const std::string& url, const std::string& logoPath, const std::string& tmpPath);
    bool StartSysName(const std::string& url, const std::string& iniPath);
    // The posted progress, on the UI thread.
    Outcome OnProgress(int state, int value);
    void Stop();

    bool running() const { return running_; }
    bool logoMark() const { return logoMark_; }

private:
    static void Callback(int state, int value, intptr_t user);
    bool Begin(const std::string& url, const std::string& target, const std::string& tmp, long long limit);

    Post post_;
    std::unique_ptr<CHttpDown> http_;
    bool running_ = false;
    bool logoMark_ = false;
    bool tooBig_ = false;
    long long limit_ = 0;
    std::string target_, tmp_;
};

}  // namespace fdtopbar
