// Helpers shared by the assembler tests: assemble a source with a fresh assembler and look at
// the bytes, errors and warnings.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assembler/Assembler.h"
#include "common/Files.h"

struct AssemblyOutcome {
    std::optional<std::vector<QASegment>> segments;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

    // The first error, for a failed expectation's message; empty without one (a message that
    // indexed the errors of a run that gave none would crash the test instead of reporting).
    std::string firstError() const { return errors.empty() ? std::string() : errors.front(); }
    // Every error, one a line, for a message about how many there were.
    std::string allErrors() const {
        std::string all;
        for (const std::string& error : errors) all += error + "\n";
        return all;
    }
    // Bytes of the first segment; empty when nothing was produced.
    std::vector<uint8_t> firstBytes() const {
        if (!segments || segments->empty()) return {};
        return (*segments)[0].data;
    }
    bool errorContains(const std::string& needle) const {
        for (const auto& e : errors)
            if (e.find(needle) != std::string::npos) return true;
        return false;
    }
    bool warningContains(const std::string& needle) const {
        for (const auto& w : warnings)
            if (w.find(needle) != std::string::npos) return true;
        return false;
    }
};

inline AssemblyOutcome assembleWith(QAAssembler& assembler, const std::string& source,
                                    const std::string& filename = "test.asm") {
    AssemblyOutcome outcome;
    outcome.segments = assembler.assembleSource(source, filename);
    outcome.errors = assembler.errors();
    outcome.warnings = assembler.warnings();
    return outcome;
}

inline AssemblyOutcome assemble(const std::string& source, const std::string& filename = "test.asm") {
    QAAssembler assembler;
    return assembleWith(assembler, source, filename);
}

inline std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// A scratch directory of the test's own for files that includes read.
class ScratchFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = QZTemporaryDirectory() + "/qa_files_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        ASSERT_FALSE(QZWriteFileAtomically(dir + "/" + name, text).has_value());
    }
    std::string dir;
};
