// The protocol name a class may give for what a for-in walks: a class defining enumLength and
// enumAt. Nothing declares it; the analysis checks the two methods instead of a protocol's list,
// and no call is dispatched through it, so it gives a class no vtable of its own.
#pragma once

#include <string_view>

inline constexpr std::string_view QZEnumerableProtocolName = "Enumerable";
