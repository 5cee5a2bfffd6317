// Linked into every benchmark program: the run gets its own data root
// (FLEETDESK_HOME) in a fresh temporary folder, made before any other start-up code
// of the program runs and removed with everything in it when the program ends, so a
// benchmark's logs, settings and saved windows never reach the user's own data.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class BenchHome {
public:
    BenchHome() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        std::string pattern = (ec ? std::filesystem::path("/tmp") : base).string() + "/fdbench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            // no private folder: a root the program cannot make keeps it away from the user's data
            ::setenv("FLEETDESK_HOME", "/nonexistent/fleetdesk-bench", 1);
            return;
        }
        path_ = pattern;
        ::setenv("FLEETDESK_HOME", path_.c_str(), 1);
    }
    ~BenchHome() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

private:
    std::string path_;
};

// Made before the program's other static objects (which may already ask for the data
// root) and removed after them.
__attribute__((init_priority(101))) BenchHome gBenchHome;

}  // namespace
