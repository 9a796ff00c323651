// Every fixture the sweep runs, as another editor would save it: once with CR LF line ends and
// once with a UTF-8 byte-order mark. The sweep must read each as the plain file: the same text
// for its flags, its link line and its excerpts, and the same preprocessed text and diagnostics,
// from which every later stage follows. Preprocessing alone is compared, which costs a fraction
// of compiling each fixture twice more. Run from the tree root, as ctest does.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SweepTestSupport.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Preprocessor.h"
#include "programs/corpus_sweep/FixtureFlags.h"
#include "programs/corpus_sweep/FixtureRunner.h"

namespace {

std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The preprocessed text and every diagnostic, as the arm64 front end preprocesses the fixture.
std::string preprocessed(const std::string& text, const std::string& path, const std::string& name) {
    auto engine = std::make_shared<QZDiagnosticEngine>();
    QZPreprocessor preprocessor(engine);
    preprocessor.setIncludePaths(corpusFrontendSettings(QZSweepBackends::Arm64Only, text, path, name).request.includePaths);
    std::string output = preprocessor.preprocessSource(text, path);
    return output + "\n--- diagnostics\n" + engine->renderAll();
}

TEST(CorpusEditors, EveryFixtureReadsTheSameWithCrLfLineEndsOrAByteOrderMark) {
    auto entries = QZListDirectory(kFixtures);
    ASSERT_TRUE(entries.has_value()) << "run from the tree root";
    const std::string scratch = QZTemporaryDirectory() + "/qz-editors-" + std::to_string(getpid());
    ASSERT_TRUE(QZCreateDirectories(scratch));
    size_t compared = 0;
    for (const auto& entry : *entries) {
        if (QZPathExtension(entry) != "qz") continue;
        const std::string path = QZFormat("%@/%@", kFixtures, entry);
        const std::string name = QZPathDeletingExtension(entry);
        const auto plain = readFile(path);
        ASSERT_TRUE(plain.has_value()) << path;
        if (corpusSkipForSource(*plain)) continue;  // the sweep never runs it
        const std::string expected = preprocessed(*plain, path, name);
        const std::pair<const char*, std::string> variants[] = {
            {"CR LF", withCrLf(*plain)},
            {"byte-order mark", "\xEF\xBB\xBF" + *plain},
        };
        for (const auto& [label, written] : variants) {
            // As the sweep reads the file...
            const std::string copy = QZPathJoin(scratch, entry);
            ASSERT_FALSE(QZWriteFileAtomically(copy, written).has_value()) << copy;
            EXPECT_EQ(readFile(copy), plain) << name << " with " << label;
            // ...and as the preprocessor reads it when handed the text as written.
            EXPECT_EQ(preprocessed(written, path, name), expected) << name << " with " << label;
            QZRemoveFile(copy);
        }
        ++compared;
    }
    QZRemoveFile(scratch);
    EXPECT_GT(compared, 0u);
}

}  // namespace
