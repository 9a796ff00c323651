// QZError and QZResult: readers of files and texts return either their result or an error value
// with a domain ("QZLinkerScript", "QZIRParserErrorDomain", ...), a code and a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "AssertionFailure.h"

struct QZError {
    std::string domain;
    int64_t code = 0;
    std::string message;

    bool operator==(const QZError&) const = default;
};

// Either a value or a QZError; a tiny stand-in for std::expected.
template <class T>
class QZResult {
public:
    QZResult(T value) : state_(std::move(value)) {}
    QZResult(QZError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() {
        QZ_REQUIRE_MSG(ok(), "QZResult holds an error: " + std::get<1>(state_).message);
        return std::get<0>(state_);
    }
    const T& value() const {
        QZ_REQUIRE_MSG(ok(), "QZResult holds an error: " + std::get<1>(state_).message);
        return std::get<0>(state_);
    }
    const QZError& error() const {
        QZ_REQUIRE_MSG(!ok(), "QZResult holds a value, not an error");
        return std::get<1>(state_);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

private:
    std::variant<T, QZError> state_;
};

// For operations that produce nothing but may fail.
using QZStatus = std::optional<QZError>;
