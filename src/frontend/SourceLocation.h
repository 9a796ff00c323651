// QZSourceLocation: where something sits in a source file. Tokens, diagnostics and syntax-tree
// nodes carry one. Columns count UTF-16 code units from the start of the line (a tab is one);
// line or column 0 means "none" (synthesised declarations use line 0).
//
// There is about one location per token and several per source line in the syntax tree, so a
// location is two words: a pointer to the file's entry in a run-wide table of names, and the
// line and column as 32-bit numbers. Names are kept once per run and never freed, so copying a
// location copies no string and counts no reference, and since nobody can change a kept name,
// a location stays as independent of its source as a copy of the name would be. Lines and
// columns past 32 bits (only a "#line" marker can ask for them) keep their high part in an
// entry of their own, so every value reads back exactly. The cost of never freeing: a process
// that reads many inputs (the sweep, the self-check, a fuzzer) keeps every distinct name, and
// every "#line" name, it ever met; and making a location from a name's text takes a lock and a
// lookup, so makers of many locations keep the shared name and make them from that.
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
    // A null name reads as "".
    QZSourceLocation(const SharedFilename& filename, uint64_t line, uint64_t column)
        : QZSourceLocation(filename ? entryFor(*filename) : &kNoName, line, column) {}

    static QZSourceLocation locationWithFilename(const std::string& filename, uint64_t line,
                                                 uint64_t column) {
        return QZSourceLocation(filename, line, column);
    }

    // The run's one copy of a name, for callers that keep a name to make locations from.
    static SharedFilename shareFilename(const std::string& filename) {
        return entryFor(filename)->filename;
    }

    // The same file at another line and column; no look-up of the name.
    QZSourceLocation movedTo(uint64_t line, uint64_t column) const {
        return QZSourceLocation(entry_->base, line, column);
    }

    const std::string& filename() const {
        return entry_->filename ? *entry_->filename : emptyFilename();
    }
    // The kept name itself (null in a default location).
    const SharedFilename& sharedFilename() const { return entry_->filename; }
    uint64_t line() const { return entry_->lineHigh + line_; }
    uint64_t column() const { return entry_->columnHigh + column_; }

    // "file:line:column".
    std::string description() const;

private:
    // One kept name, or one name with high parts of a line and column. Never freed.
    struct Entry {
        SharedFilename filename;  // null for "no name"
        const Entry* base;        // the name's entry without high parts (itself for that one)
        uint64_t lineHigh;        // multiples of 2^32
        uint64_t columnHigh;
    };
    static constexpr uint64_t kLowMask = 0xFFFFFFFFu;

    QZSourceLocation(const Entry* base, uint64_t line, uint64_t column)
        : entry_(((line | column) & ~kLowMask) == 0 ? base : wideEntry(base, line, column)),
          line_(static_cast<uint32_t>(line & kLowMask)),
          column_(static_cast<uint32_t>(column & kLowMask)) {}

    static const Entry* entryFor(const std::string& filename);
    static const Entry* wideEntry(const Entry* base, uint64_t line, uint64_t column);
    static const std::string& emptyFilename();

    static const Entry kNoName;

    const Entry* entry_ = &kNoName;
    uint32_t line_ = 0;
    uint32_t column_ = 0;
};
