// QZDiagnostic: one reported problem in the program being compiled - a level, a message and
// the location it refers to. Immutable once made.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/SourceLocation.h"

// There is no separate fatal level: a fatal error is recorded as an error.
enum class QZDiagnosticLevel : int64_t { Note = 0, Warning = 1, Error = 2 };

class QZDiagnostic {
public:
    QZDiagnostic(QZDiagnosticLevel level, std::string message, QZSourceLocation location)
        : level_(level), message_(std::move(message)), location_(std::move(location)) {}

    QZDiagnosticLevel level() const { return level_; }
    const std::string& message() const { return message_; }
    const QZSourceLocation& location() const { return location_; }

private:
    QZDiagnosticLevel level_;
    std::string message_;
    QZSourceLocation location_;
};
