// The compiled C stubs of one sweep. A program's stub (buildStubCForFunction) is the same text for
// most programs, so each text is compiled once per run into build/corpus/.arm64-stubs/ and its
// object linked in place of the source. Each fixture runs in a child process of its own, so the
// objects are kept on disk; the first build of a run's runtime archive empties the directory, so
// that no object outlives the compiler and flags of the run that made it.
#pragma once

#include <optional>
#include <string>

// The object compiled from the stub text, built now when this run has not built it yet; none when
// it cannot be built (the caller then links the source, whose errors the link reports).
std::optional<std::string> arm64StubObject(const std::string& stubText);

// Empties the directory of compiled stubs (at the start of a run).
void forgetArm64StubObjects();
