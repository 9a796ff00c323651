// One sweep at a time in a tree. Every sweep writes build/corpus (each fixture's directory, the
// arm64 runtime archive, the compiled stubs it empties when it starts) and doc/: a second sweep
// started while one runs would rebuild the archive and empty the stubs under the first one's
// links. The second waits for the first to end instead, and says so.
#pragma once

#include <functional>
#include <string_view>

// The lock file, beside build/corpus rather than in it, so that emptying build/corpus keeps it.
inline constexpr const char* kSweepTreeLockPath = "build/corpus-sweep.lock";

// Takes the tree's sweep lock, waiting for a sweep that holds it to end (printing one line that
// says so before the wait, and one after it); the lock is held until this process ends. False
// when the lock file cannot be opened or locked (the sweep then runs without it, saying so).
bool holdSweepTreeLock(const std::function<void(std::string_view)>& print);
