// QASymbolTable: the assembler's symbols (name, exactly as written, to a signed 64-bit value)
// with hashed exact lookup and a hashed case-insensitive fallback.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/NameIndex.h"

class QASymbolTable {
public:
    void set(const std::string& name, int64_t value);
    std::optional<int64_t> find(std::string_view name) const;
    // A symbol whose name equals the text ignoring ASCII case. Among several such symbols the
    // one defined first wins, so the choice does not depend on hash order.
    std::optional<int64_t> findIgnoringCase(std::string_view name) const;
    // The first two names, in definition order, that equal the text ignoring ASCII case when
    // there are two or more such names (none equal to the text itself); none otherwise.
    std::optional<std::pair<std::string, std::string>> twoSpellingsIgnoringCase(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    struct Hash {
        using is_transparent = void;
        // FNV-1a: symbol names are short, and the general-purpose string hash spends more on
        // its setup than on their few bytes.
        size_t operator()(std::string_view s) const {
            uint64_t h = 14695981039346656037ull;
            for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };

    struct Entry {
        std::string name;
        int64_t value;
    };
    // Every symbol once, in definition order (a later set of a name changes its value in place).
    const std::vector<Entry>& entries() const { return entries_; }

private:
    // A long program looks its labels up hundreds of thousands of times; the index's open
    // addressing touches one slot and one entry per lookup instead of a chain of separately
    // allocated nodes.
    static uint32_t mixedHash(std::string_view name);
    // How the index reads the name of an entry.
    auto names() const {
        return [this](uint32_t entry) { return std::string_view(entries_[entry].name); };
    }

    static constexpr size_t kFirstRoom = 32;
    std::vector<Entry> entries_;
    // Positions in entries_ by name.
    QZNameIndex index_;
    // The first characters of the names present: most failed lookups (numbers, which the
    // evaluator tries as names first) are answered without hashing.
    std::array<bool, 256> firstChars_{};
    // Lower-cased name to the first name (in definition order) that lowers to it. Built on the
    // first case-insensitive lookup, since most programs never need it.
    void addLowerName(const std::string& name) const;
    mutable std::unordered_map<std::string, std::string, Hash, std::equal_to<>> byLowerName_;
    // Lower-cased name to the second name that lowers to it, for the few names defined so.
    mutable std::unordered_map<std::string, std::string, Hash, std::equal_to<>> secondByLowerName_;
    mutable bool lowerIndexBuilt_ = false;
};
