// qzs: runs a 6502 XEX image on the flat or the banked qz machine. What the program writes to
// the console port goes to standard output, and what it writes to the error console port (the
// runtime's reason for stopping a run) to standard error; every problem is one "qzs: " line on standard
// error with a non-zero status (4 when the program would have wrapped S around the stack page
// while the stack check is on, 1 for the other errors of a run, 2 for a wrong command line). The
// status of a normal run is the value written to the exit port, or 0 when the program's start
// routine returns. A run is stopped as an error when it has used up its instruction budget (-l N,
// by default 500,000,000) or when SIGTERM, SIGINT or SIGXCPU asks it to stop (status 128 plus the
// signal's number); -h prints the usage on standard output with status 0.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "qzs/CommandLine.h"
#include "qzs/Simulator.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

// A caller's deadline (SIGTERM), an interrupt or the end of the processor time the caller
// allowed (SIGXCPU) ends the run between two slices of instructions, so that what the program
// printed so far is written out and the stop says where it stood.
void requestStop(int signal) { stopRequested = signal; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto line = QZSCommandLine::parse(arguments);
    if (!line) {
        fprintf(stderr, "qzs: %s\n%s\n", line.error().message.c_str(), QZSCommandLine::kUsage);
        return 2;
    }
    if (line->showUsage) {
        printf("%s\n", QZSCommandLine::kUsage);
        return 0;
    }
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    std::signal(SIGXCPU, requestStop);
    line->options.stopRequest = &stopRequested;
    line->options.outputSink = stdout;
    line->options.errorSink = stderr;
    QZSRunResult result = QZSSimulator::runFile(line->imagePath, line->options);
    fflush(stdout);
    if (result.error) fprintf(stderr, "qzs: %s\n", result.error->c_str());
    if (result.activeCalls) fprintf(stderr, "qzs: %s\n", result.activeCalls->c_str());
    if (line->printCycles && result.loaded) fprintf(stderr, "qzs: cycles: %llu\n", static_cast<unsigned long long>(result.cycles));
    return result.exitStatus;
}
