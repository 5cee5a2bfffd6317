#pragma once
// The recording download queue without windows: the download items in list order,
// the choice of the next one to run, and the queue file that carries the list over a
// restart of the program. An item that was
// running when the program ended comes back waiting and resumes from what its local
// file holds.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "rec_file.h"

namespace fdrecord {

enum DownState : int32_t { kDownFinished = 0, kDownRunning = 1, kDownWaiting = 2, kDownStopped = 3, kDownFailed = 4 };
enum DownKind : int32_t { kKindSpan = 1, kKindFile = 2 };

struct DownItem {
    CRecResult rec;
    std::string localPath;
    int32_t state = kDownWaiting;
    int32_t showWhenFinished = 0;
    int32_t spanBegin = 0, spanEnd = 0;  // seconds of the day (span transfers)
    int32_t kind = kKindFile;
    int32_t channelEntry = -1;           // the channel of a one-channel download, else -1
};

class CDownQueue {
public:
    DownItem* Add(std::unique_ptr<DownItem> item);
    bool HasPath(const std::string& path) const;
    int size() const { return int(items_.size()); }
    DownItem* At(int row) const { return row >= 0 && row < size() ? items_[size_t(row)].get() : nullptr; }
    int IndexOf(const DownItem* item) const;
    void Remove(int row);
    // The first waiting item from the top, -1 when none.
    int NextWaiting() const;

    // What a queue file held: the good items, and how many were damaged (a bad state,
    // kind or path, or a file cut short or with bytes after the last item).
    struct Parsed {
        std::vector<std::unique_ptr<DownItem>> items;
        int damaged = 0;
        bool countWrong = false;  // the item count differs from the items the file holds
    };
    // The queue file's bytes, and what they hold (nullopt for a file that is not a
    // queue file). A damaged item is left out; the items before it, and after it
    // while the file can still be read, are kept.
    std::string Serialize() const;
    static std::optional<Parsed> Parse(std::string_view bytes);
    // Writes the file (a temporary file renamed over it); false on failure.
    bool Save(const std::string& path) const;
    // What Load left out.
    struct LoadReport {
        bool read = false;                // a queue file was read
        int damaged = 0;                  // damaged items left out
        std::vector<std::string> outside; // local paths outside the download folder, held
    };
    // Replaces the items with the file's; running items become waiting. An item
    // whose local file does not lie inside `folder` (saved under another download
    // folder) is held apart: not in the list, never run, written or deleted, and
    // saved again with the list, so that it comes back when that folder is set
    // again. The queue is left empty when the file is missing or not a queue file.
    LoadReport Load(const std::string& path, const std::string& folder);

    // The items held apart by the last Load.
    int heldCount() const { return int(held_.size()); }

private:
    std::vector<std::unique_ptr<DownItem>> items_;
    std::vector<std::unique_ptr<DownItem>> held_;
    std::unordered_multiset<std::string> paths_;  // the items' local paths (a path is set before Add)
};

// True when `path` names a file inside the absolute folder `folder` (lexically, with
// no "." or ".." component).
bool InsideFolder(const std::string& folder, const std::string& path);

}  // namespace fdrecord
