// QZCommandLineOptions: the stand-alone compiler's command line (qzc). parseArgc turns an
// argument vector into a record of every option, resolving the support home and loading the
// memory layout named by "-m", so a record always holds a usable QZMemoryModel.
//
// All messages go through QZConsoleHooks (standard error by default). "-h" and "-ll" end the
// process with status 0 through the hooks' exitProcess; when that hook returns (in tests),
// parseArgc returns nullptr.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "target/ConsoleHooks.h"
#include "target/MemoryModel.h"

using QZStringList = std::vector<std::string>;
using QZDefineTable = std::map<std::string, std::string>;
using QZSharedMemoryModel = std::shared_ptr<QZMemoryModel>;

// F(type, field, SetterSuffix, initial value)
#define QZ_COMMAND_LINE_FIELDS(F)                                             \
    F(QZStringList, mutableInputFiles, MutableInputFiles, {})                 \
    F(QZStringList, mutableIncludePaths, MutableIncludePaths, {})             \
    F(std::string, targetName, TargetName, "xl")                              \
    F(QZSharedMemoryModel, memoryModel, MemoryModel, QZMemoryModel::defaultModel()) \
    F(std::optional<std::string>, outputPath, OutputPath, std::nullopt)       \
    F(QZDefineTable, mutableDefines, MutableDefines, {})                      \
    F(int64_t, optimisationLevel, OptimisationLevel, 3)                       \
    F(bool, useQzcStack, UseQzcStack, false)                                  \
    F(std::optional<std::string>, preprocessedOutputPath, PreprocessedOutputPath, std::nullopt) \
    F(bool, quiet, Quiet, false)                                              \
    F(bool, verbose, Verbose, false)                                          \
    F(std::optional<std::string>, qzcHome, QzcHome, std::nullopt)             \
    F(int64_t, maxLeafInlineSize, MaxLeafInlineSize, 100)                     \
    F(int64_t, loopUnrollMax, LoopUnrollMax, 0)                               \
    F(bool, loopUnrollMaxExplicit, LoopUnrollMaxExplicit, false)              \
    F(int64_t, fnMinBanked, FnMinBanked, 0)                                   \
    F(bool, assembleOnly, AssembleOnly, false)                                \
    F(bool, dumpLayout, DumpLayout, false)                                    \
    F(bool, dumpPlacement, DumpPlacement, false)                              \
    F(bool, dumpUsage, DumpUsage, false)                                      \
    F(std::string, autoCloakMode, AutoCloakMode, "auto")                      \
    F(bool, quitLoop, QuitLoop, false)                                        \
    F(std::string, allocator, Allocator, "bump")                              \
    F(bool, allocatorExplicit, AllocatorExplicit, false)                      \
    F(bool, arc, Arc, true)                                                   \
    F(bool, dceTrace, DceTrace, false)                                        \
    F(bool, emitIR, EmitIR, false)                                            \
    F(bool, emitIROpt, EmitIROpt, false)                                      \
    F(bool, emitAsmFromIR, EmitAsmFromIR, false)                              \
    F(int64_t, stackSize, StackSize, 0)                                       \
    F(QZStringList, mutableSuppressedWarnings, MutableSuppressedWarnings, {})

class QZCommandLineOptions {
public:
    // A record with the initial values of the field list.
    QZCommandLineOptions() = default;

    // argv[0] is the program name. nullptr after an error (already reported) or after "-h"/"-ll"
    // when the exit hook returned.
    static std::shared_ptr<QZCommandLineOptions> parseArgc(int argc, const char* const argv[]);
    static std::shared_ptr<QZCommandLineOptions> parseArgc(int argc, const char* const argv[],
                                                           const QZConsoleHooks& hooks);

    static void printUsage(const QZConsoleHooks& hooks = QZConsoleHooks::standard());

    // ---- support home and layout lookup (SupportHome.cpp) ----
    // Trims blanks and tabs, drops one pair of surrounding double quotes, turns "\" into "/";
    // nothing for an absent or empty result.
    static std::optional<std::string> sanitiseEnvPath(const std::optional<std::string>& text);
    // The first of: the explicit path, $QZC_HOME, ".", ~/qzc, /usr/local/qzc, /opt/qzc that
    // holds a "support" directory.
    static std::optional<std::string> resolveQzcHome(const std::optional<std::string>& explicitPath);
    // The model name as a path, the name plus ".lnk", then home/support/<platform>/{layouts,internal}/
    // <layout>.lnk. A layout that exists but cannot be read is reported and gives nullptr.
    static std::shared_ptr<QZMemoryModel> tryLoadLinkerScript(
        const std::string& spec, const std::optional<std::string>& home,
        const QZConsoleHooks& hooks = QZConsoleHooks::standard());
    // Writes the layouts of the support tree, by platform, to the hooks' error stream.
    static void listLayouts(const std::optional<std::string>& home,
                            const QZConsoleHooks& hooks = QZConsoleHooks::standard());

    // ---- fields ----
#define QZ_CLO_ACCESSORS(type, field, Suffix, initial)            \
    const type& field() const { return field##_; }                \
    void set##Suffix(type value) { field##_ = std::move(value); }
    QZ_COMMAND_LINE_FIELDS(QZ_CLO_ACCESSORS)
#undef QZ_CLO_ACCESSORS

    QZStringList& mutableInputFiles() { return mutableInputFiles_; }
    QZStringList& mutableIncludePaths() { return mutableIncludePaths_; }
    QZDefineTable& mutableDefines() { return mutableDefines_; }
    QZStringList& mutableSuppressedWarnings() { return mutableSuppressedWarnings_; }

    // Copies, so later changes do not reach a view already taken.
    QZStringList inputFiles() const { return mutableInputFiles_; }
    QZStringList includePaths() const { return mutableIncludePaths_; }
    QZDefineTable defines() const { return mutableDefines_; }
    QZStringList suppressedWarnings() const { return mutableSuppressedWarnings_; }

private:
#define QZ_CLO_STORAGE(type, field, Suffix, initial) type field##_ = initial;
    QZ_COMMAND_LINE_FIELDS(QZ_CLO_STORAGE)
#undef QZ_CLO_STORAGE
};
