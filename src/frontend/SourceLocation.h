// QZSourceLocation: where something sits in a source file. Tokens, diagnostics and syntax-tree
// nodes carry one. Columns count UTF-16 code units from the start of the line (a tab is one);
// line or column 0 means "none" (synthesised declarations use line 0).
#pragma once

#include <cstdint>
#include <string>

class QZSourceLocation {
public:
    QZSourceLocation() = default;
    QZSourceLocation(std::string filename, uint64_t line, uint64_t column)
        : filename_(std::move(filename)), line_(line), column_(column) {}

    static QZSourceLocation locationWithFilename(std::string filename, uint64_t line,
                                                 uint64_t column) {
        return QZSourceLocation(std::move(filename), line, column);
    }

    const std::string& filename() const { return filename_; }
    uint64_t line() const { return line_; }
    uint64_t column() const { return column_; }

    // "file:line:column".
    std::string description() const;

private:
    std::string filename_;
    uint64_t line_ = 0;
    uint64_t column_ = 0;
};
