#pragma once
// A private temporary folder for one test; removed with everything in it.
#include <filesystem>
#include <string>

namespace fdtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as text with a trailing '/', as the code's folder helpers give them.
    std::string str() const { return path_.string() + "/"; }
    // Writes a file under the folder (parents made) and returns its full path.
    std::string write(const std::string& relative, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// The folder of test fixtures (tests/data).
inline std::string DataDir() { return FD_TEST_DATA_DIR "/"; }

}  // namespace fdtest
