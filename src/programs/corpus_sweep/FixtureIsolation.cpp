// Each fixture in a child process of the sweep (see FixtureIsolation.h).
#include "programs/corpus_sweep/FixtureIsolation.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "common/Format.h"
#include "common/Files.h"
#include "programs/corpus_sweep/FixtureRunner.h"

namespace {

// Forks once per fixture: the child runs it with tallies of its own and writes the result down a
// pipe as length-prefixed fields, and the parent reads to end of file, reaps the child and
// decodes. A clean exit and a complete record are both needed; otherwise the parent builds a
// failed result from the stage text left in the shared page. wireOf and resultFromWire must name
// the same fields in the same order, since the wire carries no field names.
constexpr size_t kStageBytes = 64;

// The stage text, in a page shared with the children (made before the first one starts).
char* sharedStage() {
    // Mapped once, on the first call. That call has to come from the parent before fork, as in
    // runFixtureIsolated: a page first mapped in a child would be invisible to the parent. Null
    // when the mapping failed, which both callers check.
    static char* const page = [] {
        void* mapped = ::mmap(nullptr, kStageBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
    }();
    return page;
}

// The record's wire form: each field as its length, a line feed and its bytes; an absent
// optional text as "-".
void putText(std::string& wire, const std::string& text) { wire += QZFormat("%lu\n", text.size()) + text; }
void putOptional(std::string& wire, const std::optional<std::string>& text) {
    if (text) putText(wire, text.value());
    else wire += "-\n";
}
void putNumber(std::string& wire, int64_t value) { putText(wire, std::to_string(value)); }

class WireReader {
public:
    explicit WireReader(const std::string& wire) : wire_(wire) {}
    bool ok() const { return ok_; }
    std::optional<std::string> optional() {
        if (!ok_) return std::nullopt;
        // A length holds only digits, so "-" cannot be mistaken for one. An empty text that is
        // present travels as "0\n" and stays distinct from an absent one.
        if (wire_.compare(at_, 2, "-\n") == 0) {
            at_ += 2;
            return std::nullopt;
        }
        return text();
    }
    std::string text() {
        const size_t end = ok_ ? wire_.find('\n', at_) : std::string::npos;
        size_t length = 0;
        // At least one digit, and nothing but digits, must stand before the line feed.
        if (end == std::string::npos || end == at_ ||
            wire_.find_first_not_of("0123456789", at_) != end) return fail();
        length = std::stoul(wire_.substr(at_, end - at_));
        // The bytes left after the line feed bound the length. For "5\nhello", end is 1 and the
        // size 7, so 7 - 1 - 1 = 5 bytes remain, the text just fits and at_ becomes 7.
        if (length > wire_.size() - end - 1) return fail();
        at_ = end + 1 + length;
        return wire_.substr(end + 1, length);
    }
    int64_t number() {
        const std::string digits = text();
        if (!ok_ || digits.empty() || digits.find_first_not_of("-0123456789") != std::string::npos) return fail(), 0;
        return std::stoll(digits);
    }
    bool atEnd() const { return ok_ && at_ == wire_.size(); }

private:
    // Failure is sticky: later reads return empty or zero without moving at_, so callers can read
    // a run of fields and check once at the end.
    std::string fail() {
        ok_ = false;
        return {};
    }
    // Held by reference, so the wire string must outlive the reader.
    const std::string& wire_;
    size_t at_ = 0;
    bool ok_ = true;
};

void putTally(std::string& wire, const QZReasonTally& tally) {
    const auto keys = tally.orderedKeys();
    putNumber(wire, static_cast<int64_t>(keys.size()));
    for (const auto& key : keys) {
        putText(wire, key);
        putNumber(wire, static_cast<int64_t>(tally.countForKey(key)));
        putText(wire, tally.exampleForKey(key));
    }
}

bool readTally(WireReader& reader, QZReasonTally& into) {
    const int64_t keys = reader.number();
    // Checking ok() on each turn ends the loop at the first bad field, whatever key count was
    // sent.
    for (int64_t k = 0; reader.ok() && k < keys; ++k) {
        const std::string key = reader.text();
        const int64_t count = reader.number();
        const std::string example = reader.text();
        if (reader.ok()) into.addCount(key, static_cast<uint64_t>(count), example);
    }
    return reader.ok();
}

std::string wireOf(const QZCorpusResult& result, const QZReasonTallies& tallies) {
    std::string wire;
    putText(wire, result.name);
    putText(wire, result.prefix);
    putNumber(wire, static_cast<int64_t>(result.outcome));
    putOptional(wire, result.message);
    putNumber(wire, static_cast<int64_t>(result.arm64Outcome));
    putOptional(wire, result.arm64Message);
    putNumber(wire, static_cast<int64_t>(result.qz6502Outcome));
    putOptional(wire, result.qz6502Message);
    // Three flags packed in one number: a fixture with an oracle that ran on qz6502 alone sends 1
    // | 4 = 5, which resultFromWire takes apart with the same masks.
    putNumber(wire, (result.oracled ? 1 : 0) | (result.arm64Ran ? 2 : 0) | (result.qz6502Ran ? 4 : 0));
    putTally(wire, tallies.lowering);
    putTally(wire, tallies.qz6502);
    putTally(wire, tallies.arm64);
    return wire;
}

std::optional<QZCorpusResult> resultFromWire(const std::string& wire, QZReasonTallies& tallies) {
    WireReader reader(wire);
    QZCorpusResult result;
    result.name = reader.text();
    result.prefix = reader.text();
    result.outcome = static_cast<QZCorpusOutcome>(reader.number());
    result.message = reader.optional();
    result.arm64Outcome = static_cast<QZCorpusOutcome>(reader.number());
    result.arm64Message = reader.optional();
    result.qz6502Outcome = static_cast<QZCorpusOutcome>(reader.number());
    result.qz6502Message = reader.optional();
    const int64_t flags = reader.number();
    result.oracled = flags & 1;
    result.arm64Ran = flags & 2;
    result.qz6502Ran = flags & 4;
    // Decoded into a separate set first, so a cut-off record leaves the caller's tallies
    // untouched.
    QZReasonTallies sent;
    if (!readTally(reader, sent.lowering) || !readTally(reader, sent.qz6502) || !readTally(reader, sent.arm64) ||
        !reader.atEnd())
        return std::nullopt;
    for (auto [from, into] : {std::pair{&sent.lowering, &tallies.lowering}, std::pair{&sent.qz6502, &tallies.qz6502},
                              std::pair{&sent.arm64, &tallies.arm64}})
        into->merge(*from);
    return result;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        // A pipe may take only part of the bytes, so the next write goes on from here.
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::string readAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file and a read error both end here; a record cut short is caught later by
        // resultFromWire.
        if (got <= 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

// The outcome of the stage a crash stood in: the stage's own where it has one.
QZCorpusOutcome outcomeOfStage(std::string_view stage) {
    static const std::pair<std::string_view, QZCorpusOutcome> stages[] = {
        {"preprocessing", QZCorpusOutcome::Preproc},  {"parsing", QZCorpusOutcome::Parse},
        {"analysis", QZCorpusOutcome::Sema},          {"lowering", QZCorpusOutcome::Lower},
        {"IR verification", QZCorpusOutcome::Verify}, {"6502 code generation", QZCorpusOutcome::Codegen},
        {"arm64 code generation", QZCorpusOutcome::Codegen},
    };
    for (const auto& [name, outcome] : stages)
        if (stage == name) return outcome;
    // Also reached for "the sweep", the text that stands before any stage has announced itself.
    return QZCorpusOutcome::Runtime;
}

QZCorpusResult crashedResult(const std::string& name, const std::string& stage, const std::string& message) {
    QZCorpusResult result;
    result.name = name;
    result.prefix = corpusPrefixForName(name);
    failBothBackends(result, outcomeOfStage(stage));
    result.message = message;
    result.arm64Message = message;
    result.qz6502Message = message;
    const std::string workDir = QZFormat("build/corpus/%@", name);
    // The child may have died before it made the directory.
    QZCreateDirectories(workDir);
    (void)QZWriteFileAtomically(workDir + "/log.txt", message + "\n");
    return result;
}

}  // namespace

void enterSweepStage(const char* stage) {
    if (char* page = sharedStage()) {
        // Copies at most 63 bytes; the last byte is set apart because strncpy adds no terminator
        // to a text that fills its limit.
        std::strncpy(page, stage, kStageBytes - 1);
        page[kStageBytes - 1] = '\0';
    }
    static const std::optional<std::string> crashAt = QZEnvironmentValue("QZC_SWEEP_TEST_CRASH_AT");
    if (crashAt && *crashAt == stage) std::raise(SIGSEGV);
}

QZCorpusResult runFixtureIsolated(const std::string& name, QZReasonTallies& tallies,
                                  const std::function<QZCorpusResult(QZReasonTallies&)>& run) {
    char* stage = sharedStage();
    int channel[2];
    if (!stage || ::pipe(channel) != 0) return run(tallies);  // no isolation to be had: run in place
    // Clears the stage the previous fixture left; done before fork so that it cannot overwrite
    // what the child announces.
    std::strcpy(stage, "the sweep");
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return run(tallies);
    }
    if (child == 0) {
        ::close(channel[0]);
        QZReasonTallies own;
        const QZCorpusResult result = run(own);
        // _exit does not flush stdio buffers, so the child's output would be lost without this.
        std::fflush(nullptr);
        ::_exit(writeAll(channel[1], wireOf(result, own)) ? 0 : 1);
    }
    ::close(channel[1]);
    // Read before waiting: a child whose record overfills the pipe blocks in write until someone
    // reads, and waitpid first would hang both. End of file comes only because the parent has
    // closed its own write end.
    const std::string wire = readAll(channel[0]);
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        if (auto result = resultFromWire(wire, tallies)) return *result;
    // Read after the child is reaped, so the text is the last stage it announced.
    const std::string where(stage);
    if (WIFSIGNALED(status))
        return crashedResult(name, where, QZFormat("%@ crashed: signal %d", where, WTERMSIG(status)));
    return crashedResult(name, where, QZFormat("%@ crashed: exited with status %d", where,
                                               WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}
