// QZSourceLocation: where something sits in a source file. Tokens, diagnostics and syntax-tree
// nodes carry one. Columns count UTF-16 code units from the start of the line (a tab is one);
// line or column 0 means "none" (synthesised declarations use line 0).
//
// There is about one location per token and several per source line in the syntax tree, so a
// location is one word: the number of the file's entry in a run-wide table of names, the line
// and the column. Names are kept once per run and never freed, so copying a location copies no
// string and counts no reference, and since nobody can change a kept name, a location stays as
// independent of its source as a copy of the name would be. A line or column too large for its
// field keeps its high part in a "wide" entry of its own (one per name and pair of high parts),
// so every value reads back exactly; only then does reading the line or column look at the
// table. The cost of never freeing: a process that reads many inputs (the sweep, the
// self-check, a fuzzer) keeps every distinct name, and every "#line" name, it ever met; and
// making a location from a name's text takes a lock and a lookup, so makers of many locations
// keep one and make the others from it with movedTo (or from its shared name).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QZSourceLocation {
public:
    using SharedFilename = std::shared_ptr<const std::string>;

    QZSourceLocation() = default;
    QZSourceLocation(const std::string& filename, uint64_t line, uint64_t column)
        : QZSourceLocation(entryFor(filename), line, column) {}
    QZSourceLocation(const char* filename, uint64_t line, uint64_t column)
        : QZSourceLocation(std::string(filename), line, column) {}
    // A null name reads as "". A name shared from a location takes no lock.
    QZSourceLocation(const SharedFilename& filename, uint64_t line, uint64_t column)
        : QZSourceLocation(filename ? entryForShared(filename) : kNoName, line, column) {}

    static QZSourceLocation locationWithFilename(const std::string& filename, uint64_t line,
                                                 uint64_t column) {
        return QZSourceLocation(filename, line, column);
    }

    // The run's one copy of a name, for callers that keep a name to make locations from.
    static SharedFilename shareFilename(const std::string& filename);

    // The same file at another line and column; no look-up of the name.
    QZSourceLocation movedTo(uint64_t line, uint64_t column) const {
        return QZSourceLocation(isWide() ? nameOfWide() : entry(), line, column);
    }

    const std::string& filename() const;
    // The kept name itself (null in a default location).
    const SharedFilename& sharedFilename() const;
    uint64_t line() const {
        const uint64_t low = (bits_ >> kLineShift) & kLineMask;
        return isWide() ? wideLineHigh() + low : low;
    }
    uint64_t column() const {
        const uint64_t low = bits_ & kColumnMask;
        return isWide() ? wideColumnHigh() + low : low;
    }

    // "file:line:column".
    std::string description() const;

    // The fields of the word: column, line, entry number, and the top bit marking a wide entry.
    static constexpr unsigned kColumnBits = 20;
    static constexpr unsigned kLineBits = 22;
    static constexpr unsigned kEntryBits = 21;
    // Entries the run can keep (names and wide entries together).
    static constexpr uint32_t kEntryLimit = uint32_t{1} << kEntryBits;

private:
    static constexpr unsigned kLineShift = kColumnBits;
    static constexpr unsigned kEntryShift = kColumnBits + kLineBits;
    static constexpr uint64_t kColumnMask = (uint64_t{1} << kColumnBits) - 1;
    static constexpr uint64_t kLineMask = (uint64_t{1} << kLineBits) - 1;
    static constexpr uint64_t kEntryMask = kEntryLimit - 1;
    static constexpr uint64_t kWide = uint64_t{1} << 63;
    static_assert(kEntryShift + kEntryBits == 63, "the fields and the wide mark fill one word");
    // The entry of "no name", made with the table.
    static constexpr uint32_t kNoName = 0;

    QZSourceLocation(uint32_t name, uint64_t line, uint64_t column)
        : bits_(((line >> kLineBits) | (column >> kColumnBits)) == 0
                    ? uint64_t{name} << kEntryShift | line << kLineShift | column
                    : wideBits(name, line, column)) {}

    bool isWide() const { return (bits_ & kWide) != 0; }
    uint32_t entry() const { return static_cast<uint32_t>((bits_ >> kEntryShift) & kEntryMask); }

    static uint32_t entryFor(const std::string& filename);
    static uint32_t entryForShared(const SharedFilename& filename);
    // The word of a location whose line or column does not fit its field.
    static uint64_t wideBits(uint32_t name, uint64_t line, uint64_t column);
    uint32_t nameOfWide() const;
    uint64_t wideLineHigh() const;
    uint64_t wideColumnHigh() const;

    uint64_t bits_ = 0;
};

static_assert(sizeof(QZSourceLocation) == 8, "a location is one word");
