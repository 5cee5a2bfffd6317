/*
 * Makes a uniquely named folder on construction, fills it through write, and deletes it on
 * destruction.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fdtest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fdtest-XXXXXX").string();
    // mkdtemp replaces the X's in tmpl itself, so tmpl then holds the real name.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, std::string_view bytes) const {
    auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full.string();
}

}  // namespace fdtest
