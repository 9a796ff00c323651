#include "frontend/SourceLocation.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "common/Format.h"
#include "frontend/SourceLocationTable.h"

namespace {

using SharedFilename = QZSourceLocation::SharedFilename;

// One kept name, or one name with high parts of a line and column. Never freed.
struct Entry {
    SharedFilename filename;  // null for "no name"
    uint32_t name;            // the name's entry without high parts (its own number for that one)
    uint64_t lineHigh;        // the parts of the line and column above their fields
    uint64_t columnHigh;
};

// The deleter of a kept name's shared pointer carries the name's entry number, so a location
// made from a shared name finds its entry without the lock. Kept names are never freed.
struct KeptName {
    uint32_t entry;
    void operator()(const std::string* name) const { delete name; }
};

struct HighParts {
    uint32_t name;
    uint64_t lineHigh;
    uint64_t columnHigh;
    bool operator==(const HighParts&) const = default;
};

struct HighPartsHash {
    size_t operator()(const HighParts& key) const {
        return std::hash<uint64_t>()(key.lineHigh * 31 + key.columnHigh) ^ key.name;
    }
};

// The run's kept names and wide entries. The lock is only needed to add or find an entry:
// reading one through its number needs nothing, since an entry never changes nor moves.
struct NameTable {
    std::mutex lock;
    qz::location::StableTable<Entry, 1024, QZSourceLocation::kEntryLimit / 1024> entries;
    std::unordered_map<std::string_view, uint32_t> byName;  // views the kept names
    std::unordered_map<HighParts, uint32_t, HighPartsHash> byHighParts;

    NameTable() { entries.append(Entry{nullptr, 0, 0, 0}); }

    static NameTable& shared() {
        static auto* const sTable = new NameTable;  // never destroyed: locations outlive statics
        return *sTable;
    }

    // Under the lock.
    uint32_t append(Entry entry) {
        if (entries.full()) {
            std::fprintf(stderr,
                         "qz: fatal: the run's table of source file names and far-off "
                         "positions is full (%u entries); no more locations can be made\n",
                         QZSourceLocation::kEntryLimit);
            std::abort();
        }
        return entries.append(std::move(entry));
    }
};

const Entry& entryAt(uint32_t number) { return NameTable::shared().entries[number]; }

// The wide entry this thread asked for last: the lexer asks for the same one for every token
// on a line too long for the column field.
thread_local HighParts tLastWideKey{};
thread_local uint32_t tLastWide = 0;  // 0 (the no-name entry) is never wide: nothing cached

}  // namespace

uint32_t QZSourceLocation::entryFor(const std::string& filename) {
    auto& table = NameTable::shared();
    std::lock_guard<std::mutex> hold(table.lock);
    if (const auto found = table.byName.find(filename); found != table.byName.end())
        return found->second;
    const uint32_t number = table.entries.size();
    SharedFilename kept(new const std::string(filename), KeptName{number});
    const std::string_view key = *kept;
    table.append(Entry{std::move(kept), number, 0, 0});
    table.byName.emplace(key, number);
    return number;
}

uint32_t QZSourceLocation::entryForShared(const SharedFilename& filename) {
    // An aliasing pointer may share a kept name's owner yet point elsewhere.
    if (const KeptName* kept = std::get_deleter<KeptName>(filename);
        kept && entryAt(kept->entry).filename.get() == filename.get())
        return kept->entry;
    return entryFor(*filename);
}

QZSourceLocation::SharedFilename QZSourceLocation::shareFilename(const std::string& filename) {
    return entryAt(entryFor(filename)).filename;
}

uint64_t QZSourceLocation::wideBits(uint32_t name, uint64_t line, uint64_t column) {
    const HighParts key{name, line & ~kLineMask, column & ~kColumnMask};
    uint32_t number = tLastWide;
    if (number == 0 || key != tLastWideKey) {
        auto& table = NameTable::shared();
        std::lock_guard<std::mutex> hold(table.lock);
        if (const auto found = table.byHighParts.find(key); found != table.byHighParts.end()) {
            number = found->second;
        } else {
            const Entry wide{entryAt(name).filename, name, key.lineHigh, key.columnHigh};
            number = table.append(wide);
            table.byHighParts.emplace(key, number);
        }
        tLastWideKey = key;
        tLastWide = number;
    }
    return kWide | uint64_t{number} << kEntryShift | (line & kLineMask) << kLineShift |
           (column & kColumnMask);
}

uint32_t QZSourceLocation::nameOfWide() const { return entryAt(entry()).name; }
uint64_t QZSourceLocation::wideLineHigh() const { return entryAt(entry()).lineHigh; }
uint64_t QZSourceLocation::wideColumnHigh() const { return entryAt(entry()).columnHigh; }

const std::string& QZSourceLocation::filename() const {
    static const std::string sEmpty;
    const SharedFilename& name = sharedFilename();
    return name ? *name : sEmpty;
}

const QZSourceLocation::SharedFilename& QZSourceLocation::sharedFilename() const {
    return entryAt(entry()).filename;
}

std::string QZSourceLocation::description() const {
    return QZFormat("%@:%lu:%lu", filename(), line(), column());
}
