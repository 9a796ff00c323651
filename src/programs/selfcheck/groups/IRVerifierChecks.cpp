// IR verifier checks over the fixture directories tests/ir-verifier/positive and .../negative.
// A positive fixture must read, verify and survive print -> read -> print unchanged; a negative
// fixture must read and be rejected with at least one message that cites a verifier rule
// ("§12.N"). A positive fixture must read whole: a reader message fails it (a negative one may
// draw the reader's messages, such as for a symbol declared nowhere, as long as the verifier
// rejects it). A directory without fixtures fails the group. With QZIR_VERBOSE set, a rejected
// positive fixture is dumped as the reader saw it.
#include <string>
#include <vector>

#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "../CheckSupport.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "ir/IRParser.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"

namespace {

struct VerifierCounters {
    int32_t positiveTotal = 0;
    int32_t positiveAccepted = 0;
    int32_t roundTripTotal = 0;
    int32_t roundTripIdentical = 0;
    int32_t negativeTotal = 0;
    int32_t negativePassed = 0;
    int32_t failures = 0;
};

std::string errorText(const QZIRParseResult& read) { return read.error ? read.error->message : std::string(); }

// A fixture that reads only in part is judged on what the reader left out: it fails with the
// reader's messages, one detail line each.
bool readWhole(const QZIRParseResult& read, const std::string& label) {
    if (!read.module || !read.error) return true;
    QZCheckPrintf("  FAIL [%s]: read with errors:\n", label);
    size_t start = 0;
    const std::string& messages = read.error->message;
    while (start <= messages.size()) {
        size_t end = messages.find('\n', start);
        if (end == std::string::npos) end = messages.size();
        QZCheckPrintf("    %s\n", messages.substr(start, end - start));
        start = end + 1;
    }
    return false;
}

void runPositive(const std::string& path, VerifierCounters& n, bool verbose) {
    ++n.positiveTotal;
    ++n.roundTripTotal;
    const std::string name = QZPathLastComponent(path);
    const auto text = QZCheckReadFile(path);
    if (!text) {
        QZCheckPrintf("  FAIL [pos %s]: could not read file\n", name);
        ++n.failures;
        return;
    }
    const auto read = QZIRParser::moduleFromString(*text);
    if (!read.module) {
        QZCheckPrintf("  FAIL [pos %s]: parse failed: %s\n", name, errorText(read));
        ++n.failures;
        return;
    }
    if (!readWhole(read, "pos " + name)) {
        ++n.failures;
        return;
    }
    std::vector<std::string> messages;
    if (!QZIRVerifier::verifyModule(*read.module, &messages)) {
        QZCheckPrintf("  FAIL [pos %s]: verifier rejected:\n", name);
        for (const auto& message : messages) QZCheckPrintf("    %s\n", message);
        if (verbose) QZCheckPrintf("  --- parsed IR ---\n%s---\n", QZIRPrinter::stringFromModule(*read.module));
        ++n.failures;
        return;
    }
    ++n.positiveAccepted;
    const std::string first = QZIRPrinter::stringFromModule(*read.module);
    const auto reread = QZIRParser::moduleFromString(first);
    if (!reread.module) {
        QZCheckPrintf("  FAIL [pos %s]: re-parse failed: %s\n", name, errorText(reread));
        ++n.failures;
        return;
    }
    if (!readWhole(reread, "pos " + name + " reprinted")) {
        ++n.failures;
        return;
    }
    if (QZIRPrinter::stringFromModule(*reread.module) == first) {
        ++n.roundTripIdentical;
    } else {
        QZCheckPrintf("  FAIL [pos %s]: round-trip differs (printer not deterministic or parser drops info)\n", name);
        ++n.failures;
    }
}

void runNegative(const std::string& path, VerifierCounters& n) {
    ++n.negativeTotal;
    const std::string name = QZPathLastComponent(path);
    const auto text = QZCheckReadFile(path);
    if (!text) {
        QZCheckPrintf("  FAIL [neg %s]: could not read file\n", name);
        ++n.failures;
        return;
    }
    const auto read = QZIRParser::moduleFromString(*text);
    if (!read.module) {
        QZCheckPrintf("  FAIL [neg %s]: parse failed (negative fixtures must still parse): %s\n", name,
                      errorText(read));
        ++n.failures;
        return;
    }
    std::vector<std::string> messages;
    if (QZIRVerifier::verifyModule(*read.module, &messages)) {
        QZCheckPrintf("  FAIL [neg %s]: verifier accepted, but fixture is a known violation\n", name);
        ++n.failures;
        return;
    }
    for (const auto& message : messages) {
        if (message.find("§12.") != std::string::npos) {
            ++n.negativePassed;
            return;
        }
    }
    QZCheckPrintf("  FAIL [neg %s]: verifier rejected but no diagnostic cited §12.N\n", name);
    ++n.failures;
}

int32_t runIRVerifierTests() {
    QZCheckPrint("  QZIRVerifierTests\n");
    const bool verbose = QZEnvironmentValue("QZIR_VERBOSE").has_value();
    const auto positives = QZCheckFixturePathsIn("tests/ir-verifier/positive", ".ir");
    const auto negatives = QZCheckFixturePathsIn("tests/ir-verifier/negative", ".ir");
    VerifierCounters n;
    n.failures += QZCheckExpectFixturesIn("tests/ir-verifier/positive", positives.size());
    n.failures += QZCheckExpectFixturesIn("tests/ir-verifier/negative", negatives.size());
    for (const auto& path : positives) runPositive(path, n, verbose);
    for (const auto& path : negatives) runNegative(path, n);
    const int32_t total = n.positiveTotal + n.negativeTotal;
    const int32_t passed = n.positiveAccepted + n.negativePassed;
    QZCheckPrintf(n.failures > 0 ? "  FAIL summary: %d/%d fixtures pass, %d/%d round-trip\n"
                                 : "  PASS (%d/%d fixtures, %d/%d round-trip)\n",
                  passed, total, n.roundTripIdentical, n.roundTripTotal);
    return n.failures;
}

}  // namespace

QZ_CHECK_GROUP(IRVerifier, runIRVerifierTests);
