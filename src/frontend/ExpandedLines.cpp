/*
 * Keeps two tables keyed by file name and line: the pieces of each expanded line, which place()
 * uses to turn an expanded column into a written one, and the macro names an expansion left
 * behind.
 */
#include "frontend/ExpandedLines.h"

void QZExpandedLines::record(const std::string& filename, uint64_t line, std::vector<Piece> pieces) {
    lines_[{filename, line}] = std::move(pieces);
}

// Pieces must be in ascending expandedColumn order, since the search stops at the first one past
// the column. If copied text starts at expanded column 14 and source column 12, column 16 maps to
// 12 + 2 = 14.
std::optional<QZExpandedLines::Placed> QZExpandedLines::place(const QZSourceLocation& location) const {
    auto found = lines_.find({location.filename(), location.line()});
    if (found == lines_.end() || found->second.empty()) return std::nullopt;
    const uint64_t column = location.column();
    const Piece* holder = &found->second.front();
    for (const Piece& piece : found->second) {
        if (piece.expandedColumn > column) break;
        holder = &piece;
    }
    if (!holder->macro.empty()) {
        return Placed{location.movedTo(location.line(), holder->sourceColumn), holder->macro, holder->replacement};
    }
    // A column before the first piece falls back to that piece's start.
    const uint64_t into = column >= holder->expandedColumn ? column - holder->expandedColumn : 0;
    return Placed{location.movedTo(location.line(), holder->sourceColumn + into), {}, {}};
}

void QZExpandedLines::recordLeftoverMacro(const std::string& filename, uint64_t line, const std::string& name,
                                          std::string explanation) {
    // The first reason found on a line stands: it is the one the line's writer meets first.
    leftovers_[{filename, line}].try_emplace(name, Leftover{std::move(explanation)});
}

// Points into the table, so setting told through it is remembered.
QZExpandedLines::Leftover* QZExpandedLines::leftoverMacro(const QZSourceLocation& location, const std::string& name) {
    auto line = leftovers_.find({location.filename(), location.line()});
    if (line == leftovers_.end()) return nullptr;
    auto found = line->second.find(name);
    return found == line->second.end() ? nullptr : &found->second;
}

bool QZExpandedLines::hasLeftoverMacro(const std::string& filename, uint64_t line, const std::string& name) const {
    auto found = leftovers_.find({filename, line});
    return found != leftovers_.end() && found->second.contains(name);
}
