// QZArm64Host: builds and runs the arm64 backend's programs on this machine.
//
// The backend writes Apple-syntax arm64 assembly. On an arm64 macOS host that text is linked with
// `clang -arch arm64` and the program runs as it is. On any other host the text is first
// translated to GNU ELF syntax, linked statically with clang for aarch64-linux-gnu against the
// Debian arm64 sysroot, and the program runs under qemu-aarch64. Every tool gets its arguments as
// a list, never through a shell.
//
// A build refuses generated assembly that still holds a line for code the backend could not
// translate, so a program never passes by silently skipping an instruction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ChildProcess.h"

// Where a tool's output goes, and how long it may run.
struct QZHostStreams {
    QZChildOutput standardOutput = QZChildOutput::ToCallerStandardError;
    std::string standardOutputFile;
    QZChildErrorOutput standardError = QZChildErrorOutput::Inherit;
    std::string standardErrorFile;
    std::optional<double> deadlineSeconds;
    std::optional<double> processorSeconds;
};

class QZArm64Host {
public:
    // True on an arm64 macOS host, where the Apple text and the programs run as they are.
    static bool runsNatively();

    // The Apple-syntax text in GNU ELF syntax: one leading underscore dropped from every symbol,
    // `x@PAGE` -> `x`, `x@PAGEOFF` -> `:lo12:x`, `.section __DATA,__data` -> `.data`, the `.comm`
    // alignment as a byte count and `.align` as `.p2align`. Comment lines stay as they are.
    // The symbols the text defines are named by programSymbol, so that a program's `putchar`,
    // `memcpy` or `sp` meets neither the C library nor a register; the symbols it only uses (the
    // C library's, the harness's) keep their names.
    static std::string gnuAssemblyFromApple(std::string_view appleText);

    // The linker's name of a symbol that the generated program defines, for a C declaration that
    // reaches it (`__asm__("...")`). On arm64 macOS that is the IR name behind one underscore;
    // elsewhere the IR name behind kProgramNamespace, except for the names the harnesses reach as
    // they are: "main" (a function; a data global of that name is namespaced like any other),
    // "atari_mem" and names holding "$".
    static std::string programSymbol(std::string_view irName);
    // A prefix that no C identifier and no register name can carry.
    static constexpr std::string_view kProgramNamespace = "qz.";

    // The lines ("%lu: %@", 1-based number and the line) that stand for code the backend could not
    // translate. Inline assembly (left out on purpose) and debug-value markers do not count.
    static std::vector<std::string> untranslatedLines(std::string_view assemblyText);

    // Compiles one C file into an object ("-O2 -c").
    static QZChildProcessResult compileObject(const std::string& cSource, const std::string& objectPath,
                                              const QZHostStreams& streams);
    // Makes a static archive of the objects ("ar rcs").
    static QZChildProcessResult makeArchive(const std::string& archivePath, const std::vector<std::string>& objects,
                                            const QZHostStreams& streams);
    // Links C sources, assembly files (".s", generated text: checked and, off arm64 macOS,
    // translated into "<output>.<name>.gnu.s"), objects and archives into an executable. A refused
    // or untranslatable input gives a result that was not launched, with its reason in
    // launchError and in the standard-error file (or on the caller's standard error).
    static QZChildProcessResult linkExecutable(const std::vector<std::string>& inputs, const std::string& outputPath,
                                               const QZHostStreams& streams);
    // Runs a built program with its arguments.
    static QZChildProcessResult runExecutable(const std::string& programPath, const std::vector<std::string>& arguments,
                                              const QZHostStreams& streams);

    // The C compiler request for this host with the given arguments after the target flags.
    static QZChildProcessRequest compilerRequest(const std::vector<std::string>& arguments, bool linking);
};
