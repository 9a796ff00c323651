// QZSourceLocation: where something sits in a source file. Tokens, diagnostics and syntax-tree
// nodes carry one. Columns count UTF-16 code units from the start of the line (a tab is one);
// line or column 0 means "none" (synthesised declarations use line 0).
//
// There is about one location per token, and tokens are copied, so the file name is held as a
// shared immutable string: copying a location never copies the name, and the lexer makes one
// name per file (and per "#line" marker) that all tokens of that stretch share. Since nobody can
// change a shared name, sharing keeps a location as independent of its source as a copy would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QZSourceLocation {
public:
    using SharedFilename = std::shared_ptr<const std::string>;

    QZSourceLocation() = default;
    QZSourceLocation(std::string filename, uint64_t line, uint64_t column)
        : filename_(shareFilename(std::move(filename))), line_(line), column_(column) {}
    // For makers of many locations in one file: all of them share the one name. A null name
    // reads as "".
    QZSourceLocation(SharedFilename filename, uint64_t line, uint64_t column)
        : filename_(std::move(filename)), line_(line), column_(column) {}

    static QZSourceLocation locationWithFilename(std::string filename, uint64_t line,
                                                 uint64_t column) {
        return QZSourceLocation(std::move(filename), line, column);
    }

    // A name to share among many locations: a private, immutable copy of the caller's string.
    static SharedFilename shareFilename(std::string filename) {
        return std::make_shared<const std::string>(std::move(filename));
    }

    const std::string& filename() const { return filename_ ? *filename_ : emptyFilename(); }
    // The shared name itself, so that further locations in the same file can share it too.
    const SharedFilename& sharedFilename() const { return filename_; }
    uint64_t line() const { return line_; }
    uint64_t column() const { return column_; }

    // "file:line:column".
    std::string description() const;

private:
    static const std::string& emptyFilename();

    SharedFilename filename_;  // null in a default location
    uint64_t line_ = 0;
    uint64_t column_ = 0;
};
