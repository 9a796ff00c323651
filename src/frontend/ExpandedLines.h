// QZExpandedLines: for each source line on which the preprocessor replaced a macro, which columns
// of the expanded text (the text the lexer counts columns in) came from where on the written
// line. A diagnostic is then placed where its token stands in the user's line: text the macro
// use left alone keeps its own column, and a token of a macro's replacement stands at the
// macro's name, with the macro named so the fault in its replacement can be found.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/SourceLocation.h"

class QZExpandedLines {
public:
    // One run of the expanded line: from `expandedColumn` on, up to the next piece. A piece
    // without a macro is text copied as written, starting at `sourceColumn`; a macro's piece is
    // its replacement, standing at the macro's name.
    struct Piece {
        uint64_t expandedColumn;
        uint64_t sourceColumn;
        std::string macro;
        std::string replacement;
    };

    // Where a location on an expanded line stands in the source, and the macro whose
    // replacement holds it (empty for text written on the line).
    struct Placed {
        QZSourceLocation location;
        std::string macro;
        std::string replacement;
    };

    bool empty() const { return lines_.empty(); }
    void record(const std::string& filename, uint64_t line, std::vector<Piece> pieces);
    std::optional<Placed> place(const QZSourceLocation& location) const;

    // A function-like macro's name that the expansion of a line left as written although a '('
    // follows it, with why and what to write: a call of that name that finds no function is this
    // mistake, not a misspelt function.
    void recordLeftoverMacro(const std::string& filename, uint64_t line, const std::string& name,
                             std::string explanation);
    struct Leftover {
        std::string explanation;
        bool told = false;  // said already: a macro may put the name in place more than once
    };
    // The leftover name on the location's line; null when none was left.
    Leftover* leftoverMacro(const QZSourceLocation& location, const std::string& name);
    bool hasLeftoverMacro(const std::string& filename, uint64_t line, const std::string& name) const;

private:
    std::map<std::pair<std::string, uint64_t>, std::vector<Piece>> lines_;
    std::map<std::pair<std::string, uint64_t>, std::map<std::string, Leftover, std::less<>>> leftovers_;
};
