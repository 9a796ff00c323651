// Every routine the qz library declares without a body (Stdio's _putc and printers, Math's _qm_
// functions, System's _qz_exit) is defined by the runtime each backend links a program with: a
// label of the 6502 harness or of the runtime files it includes, and a C function of the arm64
// harness that a program naming the routine gets. A routine the library calls and one backend
// lacks would otherwise stop only the programs that reach it, at their link. The analysis's table
// of the runtime's routines (RuntimeRoutines) is held to the same files both ways: it lists every
// routine the library declares, since a call of one it lacks is refused, and each routine it
// lists is defined by both runtimes.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SweepTestSupport.h"
#include "common/Files.h"
#include "ir/IRModule.h"
#include "ir/IRSymbol.h"
#include "programs/corpus_sweep/Arm64Pipeline.h"
#include "programs/corpus_sweep/Qz6502Pipeline.h"
#include "sema/RuntimeRoutines.h"

namespace {

const std::string kLibraryDirectory = "support/generic/lib";

// The routines the library's files declare at the top level without a body, by name.
std::vector<std::string> declaredRoutines() {
    static const std::regex prototype(R"(^[A-Za-z_][A-Za-z0-9_@ ]*[ @](_[A-Za-z0-9_]+)\([^)]*\);\s*$)");
    std::vector<std::string> names;
    const auto files = QZListDirectory(kLibraryDirectory);
    for (const auto& file : files.value_or(std::vector<std::string>{})) {
        if (!file.ends_with(".qz")) continue;
        const std::string text = readWholeFile(kLibraryDirectory + "/" + file);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::smatch match;
            const std::string line = text.substr(start, end - start);
            if (std::regex_match(line, match, prototype)) names.push_back(match[1]);
            start = end + 1;
        }
    }
    return names;
}

// The 6502 runtime a program links with, its `.include`d files put in place.
// The runtime of a program that calls each of the routines: parts of it (the float printer, the
// float runtime) come only with a program that calls them.
std::string the6502Runtime(const QZIRModule& module, const std::vector<std::string>& routines) {
    static const std::regex include(R"re(^\s*\.include\s+"([^"]+)")re");
    std::string calls;
    for (const auto& name : routines) calls += "    JSR _" + name + "\n";
    std::string pending = buildQz6502Stub(module, calls), text;
    std::set<std::string> read;
    while (!pending.empty()) {
        const size_t end = pending.find('\n');
        const std::string line = pending.substr(0, end);
        pending = end == std::string::npos ? "" : pending.substr(end + 1);
        std::smatch match;
        if (std::regex_search(line, match, include) && read.insert(match[1]).second)
            pending = readHarnessTemplate(match[1]) + "\n" + pending;
        else
            text += line + "\n";
    }
    return text;
}

bool definesLabel(const std::string& assembly, const std::string& label) {
    return std::regex_search(assembly, std::regex("(^|\\n)" + label + ":"));
}

bool definesCFunction(const std::string& c, const std::string& name) {
    return std::regex_search(c, std::regex("\\b" + name + "\\s*\\([^;{)]*\\)\\s*\\{"));
}

TEST(LibraryRoutines, EveryDeclaredOrTabledRoutineIsDefinedByBothRuntimes) {
    const std::vector<std::string> declared = declaredRoutines();
    // The library's printers, at least, are among them: the scan reads the files.
    for (const char* expected : {"_putc", "_qzc_pf", "_qzc_pd", "_qzc_pd6", "_qm_sqrtf", "_qz_exit"})
        EXPECT_NE(std::find(declared.begin(), declared.end(), expected), declared.end()) << expected;
    for (const auto& name : declared)
        EXPECT_TRUE(QZRuntimeDefinesRoutine(name)) << name << " is declared by the library but not in the table";

    std::vector<std::string> routines = declared;
    for (std::string_view name : QZRuntimeRoutines())
        if (std::find(routines.begin(), routines.end(), name) == routines.end()) routines.emplace_back(name);
    auto module = QZIRModule::initWithName("m");
    for (const auto& name : routines) module->addSymbol(QZIRSymbol::runtimeHelperWithName(name, nullptr, true, false));
    const std::string runtime6502 = the6502Runtime(*module, routines);
    const std::string arm64 = buildStubCForFunction(nullptr, "qz_main", *module) + harnessRuntimeC() +
                              readWholeFile("support/arm64/runtime/libqz.c");
    for (const auto& name : routines) {
        EXPECT_TRUE(definesLabel(runtime6502, "_" + name)) << name << " on the 6502";
        EXPECT_TRUE(definesCFunction(arm64, name)) << name << " on arm64";
    }
}

}  // namespace
