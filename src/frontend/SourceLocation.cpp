#include "frontend/SourceLocation.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

#include "common/Format.h"
#include "frontend/SourceLocationTable.h"

namespace {

using SharedFilename = QZSourceLocation::SharedFilename;
constexpr uint32_t kRecordMark = QZSourceLocation::kRecordMark;

// One kept name, or one name with high parts of a line and column. Never freed.
struct Entry {
    SharedFilename filename;  // null for "no name"
    uint32_t name;            // the name's entry without high parts (its own number for that one)
    uint64_t lineHigh;        // the parts of the line and column above their fields
    uint64_t columnHigh;
};

// A location that found no entry: its name's number and its exact line and column. Never freed.
struct Record {
    uint64_t name;
    uint64_t line;
    uint64_t column;
};

// The deleter of a kept name's shared pointer carries the name's number, so a location made
// from a shared name finds it without the lock. Kept names are never freed.
struct KeptName {
    uint64_t name;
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

// The run's kept names, wide entries and records. The lock is only needed to add or find one:
// reading one through its number needs nothing, since none ever changes nor moves.
struct NameTable {
    std::mutex lock;
    // Below kRecordMark entries (the caller checks entriesFull before appending).
    qz::location::GrowingTable<Entry, 10> entries;
    // Names kept once the entries ran out, numbered from kRecordMark.
    qz::location::GrowingTable<SharedFilename, 10> laterNames;
    qz::location::GrowingTable<Record, 12> records;
    std::unordered_map<std::string_view, uint64_t> byName;  // views the kept names
    std::unordered_map<HighParts, uint32_t, HighPartsHash> byHighParts;

    NameTable() { entries.append(Entry{nullptr, 0, 0, 0}); }

    static NameTable& shared() {
        static auto* const sTable = new NameTable;  // never destroyed: locations outlive statics
        return *sTable;
    }

    // Under the lock. The last entry number stays free as the record mark.
    bool entriesFull() const { return entries.size() == kRecordMark; }

};

const Entry& entryAt(uint32_t number) { return NameTable::shared().entries[number]; }

const SharedFilename& nameAt(uint64_t name) {
    auto& table = NameTable::shared();
    return name < kRecordMark ? table.entries[name].filename
                              : table.laterNames[name - kRecordMark];
}

// The wide entry this thread asked for last: the lexer asks for the same one for every token
// on a line too long for the column field.
thread_local HighParts tLastWideKey{};
thread_local uint32_t tLastWide = 0;  // 0 (the no-name entry) is never wide: nothing cached

}  // namespace

uint64_t QZSourceLocation::nameFor(const std::string& filename) {
    auto& table = NameTable::shared();
    std::lock_guard<std::mutex> hold(table.lock);
    if (const auto found = table.byName.find(filename); found != table.byName.end())
        return found->second;
    const bool later = table.entriesFull();
    const uint64_t number =
        later ? kRecordMark + table.laterNames.size() : uint64_t{table.entries.size()};
    SharedFilename kept(new const std::string(filename), KeptName{number});
    const std::string_view key = *kept;
    if (later)
        table.laterNames.append(std::move(kept));
    else
        table.entries.append(Entry{std::move(kept), static_cast<uint32_t>(number), 0, 0});
    table.byName.emplace(key, number);
    return number;
}

uint64_t QZSourceLocation::nameForShared(const SharedFilename& filename) {
    // An aliasing pointer may share a kept name's owner yet point elsewhere.
    if (const KeptName* kept = std::get_deleter<KeptName>(filename);
        kept && nameAt(kept->name).get() == filename.get())
        return kept->name;
    return nameFor(*filename);
}

QZSourceLocation::SharedFilename QZSourceLocation::shareFilename(const std::string& filename) {
    return nameAt(nameFor(filename));
}

uint64_t QZSourceLocation::wideBits(uint64_t name, uint64_t line, uint64_t column) {
    auto& table = NameTable::shared();
    if (name >= kRecordMark) {
        std::lock_guard<std::mutex> hold(table.lock);
        return recordWord(table.records.append(Record{name, line, column}));
    }
    const HighParts key{static_cast<uint32_t>(name), line & ~kLineMask, column & ~kColumnMask};
    uint32_t number = tLastWide;
    if (number == 0 || key != tLastWideKey) {
        std::lock_guard<std::mutex> hold(table.lock);
        if (const auto found = table.byHighParts.find(key); found != table.byHighParts.end()) {
            number = found->second;
        } else if (table.entriesFull()) {
            return recordWord(table.records.append(Record{name, line, column}));
        } else {
            number = static_cast<uint32_t>(table.entries.append(
                Entry{entryAt(key.name).filename, key.name, key.lineHigh, key.columnHigh}));
            table.byHighParts.emplace(key, number);
        }
        tLastWideKey = key;
        tLastWide = number;
    }
    return kWide | uint64_t{number} << kEntryShift | (line & kLineMask) << kLineShift |
           (column & kColumnMask);
}

// A record's number fits the fields below the entry: 2^42 records would take 96 TiB.
uint64_t QZSourceLocation::recordWord(uint64_t record) {
    return kWide | uint64_t{kRecordMark} << kEntryShift | record;
}

uint64_t QZSourceLocation::record() const { return bits_ & kRecordMask; }

static const Record& recordAt(uint64_t number) { return NameTable::shared().records[number]; }

uint64_t QZSourceLocation::nameOfWide() const {
    return entry() == kRecordMark ? recordAt(record()).name : entryAt(entry()).name;
}

uint64_t QZSourceLocation::wideLine() const {
    if (entry() == kRecordMark) return recordAt(record()).line;
    return entryAt(entry()).lineHigh + ((bits_ >> kLineShift) & kLineMask);
}

uint64_t QZSourceLocation::wideColumn() const {
    if (entry() == kRecordMark) return recordAt(record()).column;
    return entryAt(entry()).columnHigh + (bits_ & kColumnMask);
}

const std::string& QZSourceLocation::filename() const {
    static const std::string sEmpty;
    const SharedFilename& name = sharedFilename();
    return name ? *name : sEmpty;
}

const QZSourceLocation::SharedFilename& QZSourceLocation::sharedFilename() const {
    // Only wide words carry the record mark.
    return entry() == kRecordMark ? nameAt(recordAt(record()).name) : entryAt(entry()).filename;
}

std::string QZSourceLocation::description() const {
    return QZFormat("%@:%lu:%lu", filename(), line(), column());
}
