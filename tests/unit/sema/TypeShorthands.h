// Short ways to write the types and ranks that the sema tests' tables are made of.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/PointerType.h"
#include "frontend/Type.h"
#include "sema/ConversionRanks.h"

// The rank of a conversion that cannot be made, one letter wide for the rank tables.
inline constexpr int64_t X = QZRankImpossible;

// A class type of that name, without a declaration behind it.
inline QZTypePtr classType(const std::string& name) { return std::make_shared<QZType>(QZTypeKind::Class, name); }

inline QZTypePtr ptr(QZTypePtr to, QZPointerPlacement placement = QZPointerPlacement::Main, bool weak = false) {
    return QZPointerType::pointerToType(std::move(to), placement, weak);
}
