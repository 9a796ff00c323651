// Conversion ranks: the cost of passing a value of one type where another is expected, which
// the overload choice of calls, methods, "new" and property setters is made from. Lower is
// better; QZRankImpossible means the value cannot be passed at all.
//
// Two ranks stand for conversions through library classes that the program itself declares:
// autobox (an integer or float into a "Number", a string pointer into a "String") and unbox (a
// "Number" object into a scalar through one of its accessors). Whether such a class exists and
// how classes relate is asked of a QZClassRelations, so the ranking stays a function of types.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "frontend/Type.h"

inline constexpr int64_t QZRankImpossible = std::numeric_limits<int64_t>::max();

// What a variadic candidate adds to its worst rank, so that a fixed signature is preferred.
inline constexpr int64_t QZVariadicPenalty = 10;

// What the ranking needs to know about the program's classes, all by name.
class QZClassRelations {
public:
    virtual ~QZClassRelations() = default;
    virtual bool isDeclaredClass(const std::string& name) const = 0;
    // Both names must name declared classes; false otherwise.
    virtual bool classInheritsFromOrEquals(const std::string& sub, const std::string& base) const = 0;
    // The class or one of its ancestors lists the protocol; false for an undeclared class.
    virtual bool classConformsToProtocol(const std::string& cls, const std::string& protocol) const = 0;
};

// The rank of passing a value of type `from` for a parameter of type `to`. An integer literal
// argument is ranked by whether its value fits the parameter; the literal 0 also passes for any
// pointer, ranked behind every other conversion and behind any variadic candidate's score, so a
// call that had a taker for the 0 before it passed as a null pointer keeps it.
int64_t QZConversionRank(const QZTypePtr& from, const QZTypePtr& to, bool isIntLiteral,
                         int64_t literalValue, const QZClassRelations& classes);

// "Number" or "String" when a value of argType would be boxed to be passed as paramType.
std::optional<std::string> QZAutoboxClassName(const QZTypePtr& argType, const QZTypePtr& paramType,
                                              const QZClassRelations& classes);

// The "Number" accessor that yields a value of the type ("asI8" ... "asFloat"), if any.
std::optional<std::string> QZNumberAccessorForType(const QZTypePtr& type);

// Whether a value of rhsType is a Number object that unboxes into lhsType.
bool QZCanUnboxType(const QZTypePtr& rhsType, const QZTypePtr& lhsType,
                    const QZClassRelations& classes);

// Whether two function types have the same return types, parameter types and variadic flag.
bool QZSameFunctionSignature(const QZType& a, const QZType& b);

// Pointer pairs whose pointees the assignment checks compare with a message of their own
// (class to class, function to function) instead of refusing them outright.
bool QZPointeeCheckedOnAssign(const QZTypePtr& from, const QZTypePtr& to);

// The protocol a class type is constrained to, when it carries a non-empty one.
std::optional<std::string> QZProtocolConstraintOf(const QZTypePtr& type);

// The root class every class descends from. An object behind a protocol pointer is of some
// class, so a protocol pointer converts to a pointer to the root class as a class pointer does.
inline constexpr const char* QZRootClassName = "Object";
