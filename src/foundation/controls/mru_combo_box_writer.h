#pragma once
// The recent-entry lists' writer: saves of a list's profile section are handed to one
// worker thread, so the window that saves never waits for the disk. Saves of the same
// section that are not written yet are merged (the newest content wins), and every
// section waiting for one file goes out in a single atomic replace of that file (temp
// file, fsync, rename): a write that fails leaves the file as it was and keeps the
// content waiting for the next attempt, up to kMaxAttempts attempts of the same
// content; then that content is given up (logged), so one file that cannot be written
// does not fail every later flush. The content last handed over for a section is
// what `Pending` answers until it is on disk, so a list loaded meanwhile sees it.
// `Flush` waits for the disk (at exit and in tests); the process-wide writer flushes
// when it is destroyed.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fdui {

class CMruListWriter {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;  // entry name, text

    static CMruListWriter& Instance();
    // Failed writes of the same content of a section before it is given up.
    static constexpr int kMaxAttempts = 5;

    CMruListWriter() = default;
    ~CMruListWriter();
    CMruListWriter(const CMruListWriter&) = delete;
    CMruListWriter& operator=(const CMruListWriter&) = delete;

    // Hands over the whole content of `section` in the profile file `path` (no entries:
    // the section goes). Never waits for the disk.
    void Post(const std::string& path, const std::string& section, Entries entries);
    // The content handed over for the section that is not on disk yet.
    std::optional<Entries> Pending(const std::string& path, const std::string& section) const;
    // Writes what waits (a failed write is tried again; a hold ends) and waits until it
    // is done; false when a write failed.
    bool Flush();
    // Flushes and ends the worker; later posts are written on the caller's thread.
    void Shutdown();

    // What happened so far: writes of a file that succeeded (one that would not change
    // the file leaves it as it is) and writes that failed.
    uint64_t Writes() const;
    uint64_t Failures() const;
    // Tests: holds the worker before its next write, so that posts pile up.
    void SetHeld(bool held);

private:
    struct Key {
        std::string path, section;
        bool operator<(const Key& o) const { return path != o.path ? path < o.path : section < o.section; }
    };
    struct Item {
        Entries entries;
        uint64_t seq = 0;
        int failures = 0;  // failed writes of this content
    };
    void Run();
    void StartLocked();
    // Writes a snapshot; under no lock. Returns the keys written.
    std::vector<std::pair<Key, uint64_t>> WriteOut(const std::map<Key, Item>& batch);

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::map<Key, Item> pending_;
    uint64_t seq_ = 0;        // bumped by every post
    uint64_t requested_ = 0;  // passes asked for (posts and flushes)
    uint64_t served_ = 0;     // passes done
    bool lastPassFailed_ = false;
    bool held_ = false;
    bool stop_ = false;
    bool stopped_ = false;
    uint64_t writes_ = 0, failures_ = 0;
    std::thread thread_;
};

}  // namespace fdui
