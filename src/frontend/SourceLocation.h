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
// table. The table's numbers run out after about two million names and wide entries; past
// that, a new name is kept in a table of its own, and a location whose name or high parts found
// no entry keeps a record of its own (name, exact line and column) which its word numbers: the
// run goes on, every value still reads back exactly, and only such locations cost a lock and a
// record each. The cost of never freeing: a process that reads many inputs (the sweep, the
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
        : QZSourceLocation(nameFor(filename), line, column) {}
    QZSourceLocation(const char* filename, uint64_t line, uint64_t column)
        : QZSourceLocation(std::string(filename), line, column) {}
    // A null name reads as "". A name shared from a location takes no lock.
    QZSourceLocation(const SharedFilename& filename, uint64_t line, uint64_t column)
        : QZSourceLocation(filename ? nameForShared(filename) : kNoName, line, column) {}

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
    uint64_t line() const { return isWide() ? wideLine() : (bits_ >> kLineShift) & kLineMask; }
    uint64_t column() const { return isWide() ? wideColumn() : bits_ & kColumnMask; }

    // "file:line:column".
    std::string description() const;

    // The fields of the word: column, line, entry number, and the top bit marking a wide entry.
    static constexpr unsigned kColumnBits = 20;
    static constexpr unsigned kLineBits = 22;
    static constexpr unsigned kEntryBits = 21;
    // Entry numbers (names and wide entries together, and the record mark).
    static constexpr uint32_t kEntryLimit = uint32_t{1} << kEntryBits;
    // The last entry number is never an entry: a wide word carrying it numbers a record of its
    // own in its line and column fields. Names are numbered as their entries, and names kept
    // after the entries ran out from kRecordMark on, so only names below it fit a word.
    static constexpr uint32_t kRecordMark = kEntryLimit - 1;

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
    // A record's number: the bits below the entry field.
    static constexpr uint64_t kRecordMask = (uint64_t{1} << kEntryShift) - 1;

    // `name` is a name's number; (name + 1) >> kEntryBits is 0 exactly for the names below
    // kRecordMark, the ones that fit the entry field.
    QZSourceLocation(uint64_t name, uint64_t line, uint64_t column)
        : bits_(((line >> kLineBits) | (column >> kColumnBits) | ((name + 1) >> kEntryBits)) == 0
                    ? name << kEntryShift | line << kLineShift | column
                    : wideBits(name, line, column)) {}

    bool isWide() const { return (bits_ & kWide) != 0; }
    uint32_t entry() const { return static_cast<uint32_t>((bits_ >> kEntryShift) & kEntryMask); }

    static uint64_t nameFor(const std::string& filename);
    static uint64_t nameForShared(const SharedFilename& filename);
    // The word of a location whose line or column does not fit its field, or whose name does
    // not fit the entry field.
    static uint64_t wideBits(uint64_t name, uint64_t line, uint64_t column);
    static uint64_t recordWord(uint64_t record);
    uint64_t record() const;  // the record's number, in a word carrying the record mark
    uint64_t nameOfWide() const;
    uint64_t wideLine() const;
    uint64_t wideColumn() const;

    uint64_t bits_ = 0;
};

static_assert(sizeof(QZSourceLocation) == 8, "a location is one word");
