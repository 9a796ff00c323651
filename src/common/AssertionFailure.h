// QZAssertionFailure: internal misuse of the library (a broken construction rule, an argument
// that must not be empty). Problems in the program being compiled are diagnostics instead; the
// programs catch this exception per stage.
#pragma once

#include <stdexcept>
#include <string>

class QZAssertionFailure : public std::logic_error {
public:
    explicit QZAssertionFailure(const std::string& message) : std::logic_error(message) {}
};

// Throws a QZAssertionFailure carrying the condition's own text when it does not hold.
#define QZ_REQUIRE(condition)                                  \
    do {                                                       \
        if (!(condition)) throw QZAssertionFailure(#condition); \
    } while (0)

// Throws a QZAssertionFailure with a message of its own when the condition does not hold.
#define QZ_REQUIRE_MSG(condition, message)                     \
    do {                                                       \
        if (!(condition)) throw QZAssertionFailure(message);   \
    } while (0)
