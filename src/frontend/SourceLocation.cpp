#include "frontend/SourceLocation.h"

#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "common/Format.h"

namespace {

// The run's kept names. Entries live in a deque, which never moves what it holds; the keys of
// the look-ups view or point at those entries. Taking the lock is only needed to add or find
// an entry: reading one through a location needs nothing, since an entry never changes.
template <class Entry>
struct NameTable {
    std::mutex lock;
    std::deque<Entry> entries;
    std::unordered_map<std::string_view, const Entry*> byName;
    std::map<std::tuple<const Entry*, uint64_t, uint64_t>, const Entry*> byHighParts;

    static NameTable& shared() {
        static auto* const sTable = new NameTable;  // never destroyed: locations outlive statics
        return *sTable;
    }
};

}  // namespace

constinit const QZSourceLocation::Entry QZSourceLocation::kNoName{nullptr, &kNoName, 0, 0};

const QZSourceLocation::Entry* QZSourceLocation::entryFor(const std::string& filename) {
    auto& table = NameTable<Entry>::shared();
    std::lock_guard<std::mutex> hold(table.lock);
    if (const auto found = table.byName.find(filename); found != table.byName.end())
        return found->second;
    Entry& entry = table.entries.emplace_back(
        Entry{std::make_shared<const std::string>(filename), nullptr, 0, 0});
    entry.base = &entry;
    table.byName.emplace(*entry.filename, &entry);
    return &entry;
}

const QZSourceLocation::Entry* QZSourceLocation::wideEntry(const Entry* base, uint64_t line,
                                                           uint64_t column) {
    const uint64_t lineHigh = line & ~kLowMask;
    const uint64_t columnHigh = column & ~kLowMask;
    auto& table = NameTable<Entry>::shared();
    std::lock_guard<std::mutex> hold(table.lock);
    const auto key = std::make_tuple(base, lineHigh, columnHigh);
    if (const auto found = table.byHighParts.find(key); found != table.byHighParts.end())
        return found->second;
    const Entry& entry = table.entries.emplace_back(Entry{base->filename, base, lineHigh, columnHigh});
    table.byHighParts.emplace(key, &entry);
    return &entry;
}

std::string QZSourceLocation::description() const {
    return QZFormat("%@:%lu:%lu", filename(), line(), column());
}

const std::string& QZSourceLocation::emptyFilename() {
    static const std::string sEmpty;
    return sEmpty;
}
