// The tools of the arm64 host: the C compiler and linker, the archiver and the program runner,
// native on arm64 macOS and cross (clang for aarch64-linux-gnu, qemu-aarch64) elsewhere.
#include <iostream>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "host/Arm64Host.h"

namespace {

QZChildProcessRequest withStreams(QZChildProcessRequest request, const QZHostStreams& streams) {
    request.standardOutput = streams.standardOutput;
    request.standardOutputFile = streams.standardOutputFile;
    request.standardError = streams.standardError;
    request.standardErrorFile = streams.standardErrorFile;
    request.deadlineSeconds = streams.deadlineSeconds;
    request.processorSeconds = streams.processorSeconds;
    return request;
}

// A build the host refuses before any tool runs: the reason goes where the tool's errors would.
QZChildProcessResult refused(const std::string& reason, const QZHostStreams& streams) {
    if (streams.standardError == QZChildErrorOutput::ToFile)
        (void)QZWriteFileAtomically(streams.standardErrorFile, reason);
    else if (streams.standardError == QZChildErrorOutput::Inherit)
        std::cerr << reason;
    QZChildProcessResult result;
    result.launched = false;
    result.exitStatus = QZChildProcessResult::kNotLaunched;
    result.launchError = reason;
    return result;
}

bool isAssemblyPath(const std::string& path) { return QZPathExtension(path) == "s"; }

}  // namespace

bool QZArm64Host::runsNatively() {
#if defined(__APPLE__) && defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

QZChildProcessRequest QZArm64Host::compilerRequest(const std::vector<std::string>& arguments, bool linking) {
    QZChildProcessRequest request;
    request.program = "clang";
    if (runsNatively()) {
        request.arguments = {"-arch", "arm64"};
    } else {
        request.arguments = {"--target=aarch64-linux-gnu", "--sysroot=/usr/aarch64-linux-gnu"};
        // The linker on one thread: a program's link is small, and threads of its own cost more
        // processor time to start and join than they save, on a machine whose cores the sweep
        // keeps busy with other programs. The output is the same byte for byte.
        if (linking)
            request.arguments.insert(request.arguments.end(), {"-fuse-ld=lld", "-static", "-Wl,--threads=1"});
    }
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // The C library of macOS holds the math functions; a Linux C library keeps them apart, and
    // a static link takes them only when named after the inputs that use them.
    if (linking && !runsNatively()) request.arguments.push_back("-lm");
    return request;
}

QZChildProcessResult QZArm64Host::compileObject(const std::string& cSource, const std::string& objectPath,
                                                const QZHostStreams& streams) {
    return QZChildProcess::run(withStreams(compilerRequest({"-O2", "-c", cSource, "-o", objectPath}, false), streams));
}

QZChildProcessResult QZArm64Host::makeArchive(const std::string& archivePath, const std::vector<std::string>& objects,
                                              const QZHostStreams& streams) {
    QZChildProcessRequest request;
    request.program = "ar";
    request.arguments = {"rcs", archivePath};
    request.arguments.insert(request.arguments.end(), objects.begin(), objects.end());
    return QZChildProcess::run(withStreams(request, streams));
}

QZChildProcessResult QZArm64Host::linkExecutable(const std::vector<std::string>& inputs, const std::string& outputPath,
                                                 const QZHostStreams& streams) {
    std::vector<std::string> arguments;
    for (const auto& input : inputs) {
        if (!isAssemblyPath(input)) {
            arguments.push_back(input);
            continue;
        }
        auto text = QZReadFile(input);
        if (!text) return refused(QZFormat("%@: error: %@\n", input, text.error().message), streams);
        const auto untranslated = untranslatedLines(*text);
        if (!untranslated.empty()) {
            std::string reason;
            for (const auto& line : untranslated)
                reason += QZFormat("%@:%@ (the arm64 backend could not translate this instruction)\n", input, line);
            return refused(reason, streams);
        }
        if (runsNatively()) {
            arguments.push_back(input);
            continue;
        }
        const std::string translatedPath =
            QZFormat("%@.%@.gnu.s", outputPath, QZPathDeletingExtension(QZPathLastComponent(input)));
        if (auto error = QZWriteFileAtomically(translatedPath, gnuAssemblyFromApple(*text)))
            return refused(QZFormat("%@: error: %@\n", translatedPath, error->message), streams);
        arguments.push_back(translatedPath);
    }
    arguments.push_back("-o");
    arguments.push_back(outputPath);
    return QZChildProcess::run(withStreams(compilerRequest(arguments, true), streams));
}

QZChildProcessResult QZArm64Host::runExecutable(const std::string& programPath,
                                                const std::vector<std::string>& arguments,
                                                const QZHostStreams& streams) {
    QZChildProcessRequest request;
    if (runsNatively()) {
        // A bare name would be searched in PATH; the built program is a path.
        request.program = programPath.find('/') == std::string::npos ? "./" + programPath : programPath;
        request.arguments = arguments;
    } else {
        request.program = "qemu-aarch64";
        request.arguments = {programPath};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    }
    return QZChildProcess::run(withStreams(request, streams));
}
