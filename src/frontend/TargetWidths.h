// QZTargetWidths: the bytes a backend lays a pointer, a float and a double out in, where they
// may differ from the widths the front end's types carry (the 6502's: a float of 5 bytes, a
// pointer of 3). A constant expression that takes a sizeof is folded with the widths of the
// backend it is compiled for, so that an array sized `[sizeof(S)]` holds the sizeof(S) bytes the
// program counts at run time on that backend.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frontend/Type.h"

class QZTargetWidths {
public:
    // The front end's own widths, which the 6502 lays values out with.
    QZTargetWidths() = default;
    QZTargetWidths(uint64_t pointerBytes, uint64_t floatBytes, uint64_t doubleBytes)
        : scalars_(Scalars{pointerBytes, floatBytes, doubleBytes}) {}

    // The bytes a value of the type takes as the backend lays it out, the step between two
    // elements of an array of it: a struct's fields lie one after another, an array's elements
    // too, with nothing between them on either backend.
    uint64_t sizeOf(const QZType& type) const;
    // The bytes of a pointer where the backend sets them; none where the front end's own hold.
    std::optional<uint64_t> pointerBytes() const {
        return scalars_ ? std::optional<uint64_t>(scalars_->pointer) : std::nullopt;
    }

private:
    struct Scalars {
        uint64_t pointer;
        uint64_t floating;
        uint64_t doubleFloating;
    };
    uint64_t measure(const QZType& type, std::vector<const QZType*>& measuring) const;

    std::optional<Scalars> scalars_;
};
