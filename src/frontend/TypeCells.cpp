/*
 * Makes the type-cell table of an arena and attaches it there.
 */
#include "frontend/TypeCells.h"

QZTypeCells& QZTypeCells::attachTo(QZArena& arena) {
    auto made = std::make_unique<QZTypeCells>();
    // Taken first, because the move leaves `made` null.
    QZTypeCells& cells = *made;
    arena.attach(std::move(made));
    return cells;
}
