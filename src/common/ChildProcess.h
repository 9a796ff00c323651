// QZChildProcess: starts an external program (the simulator, the assembler, the C compiler)
// and waits for it. The program gets its arguments as a list - never through a shell - and
// runs in a process group of its own, so that a deadline ends it together with everything it
// started: terminate first, a short grace period, then kill.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class QZChildOutput {
    ToFile,                // the file, created empty before the child starts
    ToCallerStandardError, // the caller's standard error
};

enum class QZChildErrorOutput {
    ToFile,      // the file, created empty before the child starts
    ToNullDevice,
    Inherit,     // the caller's standard error
};

struct QZChildProcessRequest {
    // A path; a name without "/" is looked up in PATH.
    std::string program;
    // The arguments after the program name (argv[1] on).
    std::vector<std::string> arguments;
    QZChildOutput standardOutput = QZChildOutput::ToCallerStandardError;
    std::string standardOutputFile;
    QZChildErrorOutput standardError = QZChildErrorOutput::Inherit;
    std::string standardErrorFile;
    // Seconds from the start after which the child's process group is ended; none waits
    // for as long as the child runs.
    std::optional<double> deadlineSeconds;
    // Seconds of processor time the child may use (rounded up to whole seconds): past them the
    // system sends it SIGXCPU, a second later SIGKILL. Unlike the deadline it does not count the
    // time the child waits for a processor, so a busy machine does not end a run early.
    std::optional<double> processorSeconds;
};

struct QZChildProcessResult {
    static constexpr int kNotLaunched = -1;
    // The child ran but its status could not be collected (the caller ignores SIGCHLD, so the
    // system reaped it): never to be mistaken for success.
    static constexpr int kStatusUnknown = -2;

    // False when the program could not be started (missing, not executable, or an output file
    // could not be created); exitStatus is then kNotLaunched and launchError says why.
    bool launched = false;
    // The exit status; 128 plus the signal number when the child ended by a signal;
    // kStatusUnknown when it could not be collected.
    int exitStatus = kNotLaunched;
    // The deadline passed and the child was ended.
    bool timedOut = false;
    std::string launchError;
};

class QZChildProcess {
public:
    // Runs the program to its end (or its deadline). Never throws for a failed launch.
    static QZChildProcessResult run(const QZChildProcessRequest& request);

    // How often a deadline is checked, and how long a terminated child may take to go.
    static constexpr double kPollInterval = 0.02;
    static constexpr double kTerminateGrace = 0.5;
};
