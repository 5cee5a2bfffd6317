/*
 * Maps resource numbers to files through a table that is read on the first request for a folder
 * and then kept, so later edits to the file go unseen. An unreadable table counts as empty and is
 * kept too.
 */
#include "foundation/controls/resource_table.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "foundation/controls/img_base.h"
#include "foundation/helpers.h"

namespace fdui {
namespace {

// Tables by program folder, read once.
const std::map<int, std::string>& Table(const std::string& dir) {
    static std::mutex lock;
    static std::map<std::string, std::map<int, std::string>> tables;
    std::lock_guard<std::mutex> guard(lock);
    auto it = tables.find(dir);
    if (it != tables.end()) return it->second;
    // The returned reference outlives the lock: std::map does not move its elements when others
    // are added, and a filled table is not changed again.
    std::map<int, std::string>& t = tables[dir];
    std::ifstream in(dir + "resource/resource_ids.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int id = 0;
        std::string kind, file;
        if (!(s >> id >> kind >> file)) continue;
        // a plain file name of the resource folder
        if (file.find('/') != std::string::npos || file.find("..") != std::string::npos) continue;
        // emplace keeps the first line when a number occurs twice.
        t.emplace(id, file);
    }
    return t;
}

}  // namespace

std::string ResourcePath(int id, const std::string& appDir) {
    std::string dir = appDir.empty() ? GetAppDir() : appDir;
    // The added slash also makes both spellings of a folder share one table.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const auto& t = Table(dir);
    auto it = t.find(id);
    return it == t.end() ? std::string() : dir + "resource/" + it->second;
}

QImage LoadResourceImage(int id, const std::string& appDir) {
    std::string path = ResourcePath(id, appDir);
    if (path.empty()) return {};
    CImgGdiPlus img;
    if (!img.Load(path)) return {};
    return img.image();
}

}  // namespace fdui
