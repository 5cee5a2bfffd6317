/*
 * Fetches one file at a time into a temporary path and swaps it in for the target once complete.
 * Begin starts the transfer, Callback forwards reports from the download thread, and OnProgress
 * decides on the UI thread whether to rename or delete. Apart from post_, the members are left to
 * the UI thread, which is why they have no lock.
 */
#include "logo_downloads.h"

#include <unistd.h>

#include <cstdio>

#include "topbar_texts.h"

namespace fdtopbar {

namespace {
bool HttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }
void LogLine(const char* fmt, const std::string& a, const std::string& b) {
    Log(2, QString::asprintf(fmt, a.c_str(), b.c_str()));
}
}  // namespace

CLogoDownloads::CLogoDownloads(Post post) : post_(std::move(post)) {}

CLogoDownloads::~CLogoDownloads() { Stop(); }

void CLogoDownloads::Callback(int state, int value, intptr_t user) {
    auto* self = reinterpret_cast<CLogoDownloads*>(user);
    if (self->post_) self->post_(state, value);
}

bool CLogoDownloads::Begin(const std::string& url, const std::string& target, const std::string& tmp,
                           long long limit) {
    if (running_ || !HttpUrl(url) || target.empty() || tmp.empty()) return false;
    ::unlink(tmp.c_str());
    http_ = std::make_unique<CHttpDown>();
    // Set before Start so that the first report already has a receiver.
    http_->SetProgressCallback(reinterpret_cast<intptr_t>(this), &CLogoDownloads::Callback);
    if (http_->Start(url, tmp) != 1) {
        http_.reset();
        return false;
    }
    running_ = true;
    tooBig_ = false;
    limit_ = limit;
    target_ = target;
    tmp_ = tmp;
    return true;
}

bool CLogoDownloads::StartLogo(const std::string& url, const std::string& logoPath, const std::string& tmpPath) {
    if (!Begin(url, logoPath, tmpPath, kLogoLimit)) return false;
    LogLine("[logo]strUrl:[%s],strSaveFile:[%s]", url, tmpPath);
    logoMark_ = true;
    return true;
}

bool CLogoDownloads::StartSysName(const std::string& url, const std::string& iniPath) {
    if (!Begin(url, iniPath, iniPath + ".part", kIniLimit)) return false;
    logoMark_ = false;
    return true;
}

CLogoDownloads::Outcome CLogoDownloads::OnProgress(int state, int value) {
    if (!running_) return Outcome::kNone;
    // A value equal to the limit still passes; for the logo 4194304 is accepted, and 4194305 is
    // turned into the final report (1, 0), a failure.
    if ((state == 2 || state == 0) && value > limit_) {
        tooBig_ = true;
        if (http_) http_->Stop();  // the thread ends; its final report is ignored below
        state = 1;
        value = 0;
    }
    if (state != 1) return Outcome::kNone;
    Outcome out = Outcome::kFailed;
    // The rename replaces the old target in one step; if it fails, the temporary file is deleted
    // and the old target stays.
    if (value == 2 && !tooBig_ && std::rename(tmp_.c_str(), target_.c_str()) == 0)
        out = logoMark_ ? Outcome::kLogoReplaced : Outcome::kIniReplaced;
    else
        ::unlink(tmp_.c_str());
    if (out == Outcome::kFailed) LogLine("[logo]download of %s failed%s", target_, tooBig_ ? " (too large)" : "");
    // Cleared before returning, so the caller can start the next download straight from the
    // outcome.
    running_ = false;
    logoMark_ = false;
    if (http_) http_->Stop();
    http_.reset();
    return out;
}

void CLogoDownloads::Stop() {
    if (http_) http_->Stop();
    http_.reset();
    if (running_) ::unlink(tmp_.c_str());
    running_ = false;
    logoMark_ = false;
}

}  // namespace fdtopbar
