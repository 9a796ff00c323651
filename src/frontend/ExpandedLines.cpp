#include "frontend/ExpandedLines.h"

void QZExpandedLines::record(const std::string& filename, uint64_t line, std::vector<Piece> pieces) {
    lines_[{filename, line}] = std::move(pieces);
}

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
    const uint64_t into = column >= holder->expandedColumn ? column - holder->expandedColumn : 0;
    return Placed{location.movedTo(location.line(), holder->sourceColumn + into), {}, {}};
}
