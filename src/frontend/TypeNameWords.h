// The words a message uses for a type's name written where a value stands (`T + 1`, `f(Colour)`,
// `u8 buf[Point]`): what the name is (a typedef of 'u8', an enum, a struct, a class, a protocol)
// and how a value is had from it. The parser (an array's size) and the analysis (every other
// place) say it alike.
#pragma once

#include <string>

#include "frontend/Type.h"

// "'T' is the name of a type (a typedef of 'u8'), not a value: ..." for the name `name` that the
// type table maps to `type`; `isProtocol` when that type is a protocol.
std::string QZTypeNameAsValueMessage(const std::string& name, const QZTypePtr& type, bool isProtocol);
