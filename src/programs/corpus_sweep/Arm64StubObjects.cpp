// Compiled C stubs, one per distinct text and run (see Arm64StubObjects.h).
#include "programs/corpus_sweep/Arm64StubObjects.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "host/Arm64Host.h"
#include "programs/corpus_sweep/RunLimits.h"
#include "programs/corpus_sweep/SweepProcess.h"

namespace {

constexpr const char* kStubObjectDir = "build/corpus/.arm64-stubs";

// FNV-1a over the text: it names the directory; the text kept beside the object decides.
uint64_t stubTextDigest(const std::string& text) {
    uint64_t digest = 14695981039346656037ull;
    for (unsigned char c : text) digest = (digest ^ c) * 1099511628211ull;
    return digest;
}

}  // namespace

std::optional<std::string> arm64StubObject(const std::string& stubText) {
    // Named stub.c in a directory of its own, as in the fixture's work directory, so that the
    // object is the one the link would have compiled from the fixture's stub.c.
    const std::string dir = QZPathJoin(kStubObjectDir, QZFormat("%016lx", stubTextDigest(stubText)));
    const std::string source = QZPathJoin(dir, "stub.c");
    const std::string object = QZPathJoin(dir, "stub.o");
    if (const auto kept = QZReadFile(source); kept && *kept == stubText && QZIsRegularFile(object)) return object;
    // An object left beside another text goes before this text is kept there: should this text
    // not compile, the other's object would otherwise stand for it at the next call.
    std::error_code error;
    std::filesystem::remove(object, error);
    if (error || !QZCreateDirectories(dir) || QZWriteFileAtomically(source, stubText)) return std::nullopt;
    // Compiled beside and renamed into place once whole: an object cut off by the tool's deadline
    // is never linked.
    const std::string partial = QZFormat("%@.%d.partial", object, static_cast<int>(::getpid()));
    const QZSweepStreams streams{std::nullopt, std::nullopt, QZRunLimits::kToolSeconds};
    const auto compiled = sweepProcessResult(QZChildProcess::run(
        streams.applyTo(QZArm64Host::compilerRequest({"-c", source, "-o", partial}, false))));
    if (!compiled.launched || compiled.status != 0) {
        std::filesystem::remove(partial, error);
        return std::nullopt;
    }
    std::filesystem::rename(partial, object, error);
    if (error) return std::nullopt;
    return object;
}

void forgetArm64StubObjects() {
    std::error_code error;
    std::filesystem::remove_all(kStubObjectDir, error);
}
