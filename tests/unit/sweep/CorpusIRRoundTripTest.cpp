// The IR text reader reads back everything the printer writes for the corpus's own modules:
// every fixture under tests/fixtures, lowered as each backend's front end lowers it, prints to
// a text that reads without a message, verifies, and prints again byte for byte. Run from the
// tree root, as ctest does.
#include <gtest/gtest.h>

#include <string>

#include "SweepTestSupport.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "ir/IRParser.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"
#include "programs/corpus_sweep/FixtureFlags.h"
#include "programs/corpus_sweep/FixtureRunner.h"

namespace {

// Prints, reads, verifies and prints again; reports what differs under the label.
void expectFixedPoint(const QZIRModule& module, const std::string& label) {
    const std::string first = QZIRPrinter::stringFromModule(module);
    const auto read = QZIRParser::moduleFromString(first);
    ASSERT_TRUE(read.module) << label;
    EXPECT_FALSE(read.error) << label << ": " << read.error->message;
    std::vector<std::string> messages;
    EXPECT_TRUE(QZIRVerifier::verifyModule(*read.module, &messages))
        << label << ": " << (messages.empty() ? "" : messages.front());
    const std::string second = QZIRPrinter::stringFromModule(*read.module);
    if (second == first) return;
    // Name the first line that differs rather than two whole modules.
    size_t at = 0, line = 1;
    while (at < first.size() && at < second.size() && first[at] == second[at]) line += first[at++] == '\n';
    auto lineAround = [&](const std::string& text) {
        size_t begin = text.rfind('\n', at ? at - 1 : 0);
        begin = begin == std::string::npos || at == 0 ? 0 : begin + 1;
        return text.substr(begin, text.find('\n', at) - begin);
    };
    ADD_FAILURE() << label << ": the reprint differs at line " << line << "\n  printed: " << lineAround(first)
                  << "\n  reprint: " << lineAround(second);
}

TEST(CorpusIRRoundTrip, EveryFixtureModulePrintsReadsAndPrintsTheSame) {
    auto entries = QZListDirectory(kFixtures);
    ASSERT_TRUE(entries.has_value()) << "run from the tree root";
    size_t modules = 0;
    for (const auto& entry : *entries) {
        if (QZPathExtension(entry) != "qz") continue;
        const std::string name = QZPathDeletingExtension(entry);
        const std::string path = QZFormat("%@/%@", kFixtures, entry);
        const auto source = readFile(path);
        ASSERT_TRUE(source.has_value()) << path;
        if (corpusSkipForSource(*source) || corpusExpectsSemaError(*source) || corpusExpectsLoweringError(*source))
            continue;
        std::string error;
        const auto text = corpusProgramText(*source, error);
        ASSERT_TRUE(text.has_value()) << name << ": " << error;
        for (auto backend : {QZSweepBackends::Arm64Only, QZSweepBackends::Qz6502Only}) {
            const auto settings = corpusFrontendSettings(backend, *text, path, name);
            const std::string label =
                QZFormat("%@ (%@)", name, backend == QZSweepBackends::Arm64Only ? "arm64" : "qz6502");
            QZPointerType::setHeapPointerWidth(settings.heapPointerWidth);
            QZReasonTally tally;
            const auto lowered = corpusFrontend(settings.request, tally);
            if (!lowered.succeeded) {
                ADD_FAILURE() << label << ": the front end failed: " << lowered.failure.message.value_or("");
                continue;
            }
            expectFixedPoint(*lowered.module, label);
            ++modules;
        }
    }
    EXPECT_GT(modules, 0u);
}

}  // namespace
