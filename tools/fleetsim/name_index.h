#pragma once
// An identity -> position index built once for a large set of names (the moving
// fleet's 300,000 device and vehicle identities): the names in one array and an
// open-addressed table of positions, so building and asking cost no allocation per
// name. The first position added under a name stays.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fleetsim {

class NameIndex {
public:
    static constexpr size_t npos = size_t(-1);

    void Reserve(size_t n) {
        names_.reserve(n);
        positions_.reserve(n);
        if (n * 2 > slots_.size()) Rehash(n * 2);
    }
    // False when the name is there already.
    bool Add(const std::string& name, size_t position) {
        if ((names_.size() + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(64, slots_.size() * 2));
        size_t s = Slot(name);
        if (slots_[s]) return false;
        names_.push_back(name);
        positions_.push_back(position);
        slots_[s] = uint32_t(names_.size());
        return true;
    }
    size_t Find(std::string_view name) const {
        if (slots_.empty()) return npos;
        const uint32_t entry = slots_[Slot(name)];
        return entry ? positions_[entry - 1] : npos;
    }
    size_t size() const { return names_.size(); }

private:
    // The slot holding `name`, else the empty slot where it would go.
    size_t Slot(std::string_view name) const {
        const size_t mask = slots_.size() - 1;
        for (size_t s = std::hash<std::string_view>()(name) & mask;; s = (s + 1) & mask)
            if (!slots_[s] || names_[slots_[s] - 1] == name) return s;
    }
    void Rehash(size_t atLeast) {
        size_t n = 64;
        while (n < atLeast) n *= 2;
        slots_.assign(n, 0);
        for (size_t e = 0; e < names_.size(); ++e) slots_[Slot(names_[e])] = uint32_t(e + 1);
    }

    std::vector<std::string> names_;
    std::vector<size_t> positions_;
    std::vector<uint32_t> slots_;  // entry + 1, 0 for an empty slot; a power of two long
};

}  // namespace fleetsim
