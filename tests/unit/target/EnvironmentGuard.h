// Sets or clears an environment variable for one test and restores it afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string before set() runs, because setenv or unsetenv may
        // invalidate the pointer that getenv returned. A variable that was unset leaves saved_
        // empty, so the destructor unsets it again.
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~EnvironmentGuard() { set(saved_); }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Held as a bare pointer, so the caller's string must outlive the guard.
    const char* name_;
    std::optional<std::string> saved_;
};
