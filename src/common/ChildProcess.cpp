#include "common/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int createEmpty(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// The child's wait status, or nothing when it could not be collected.
using WaitStatus = std::optional<int>;

int statusFromWait(const WaitStatus& waitStatus) {
    if (!waitStatus) return QZChildProcessResult::kStatusUnknown;
    if (WIFEXITED(*waitStatus)) return WEXITSTATUS(*waitStatus);
    if (WIFSIGNALED(*waitStatus)) return 128 + WTERMSIG(*waitStatus);
    return QZChildProcessResult::kStatusUnknown;
}

// Waits for the child without blocking for longer than until; true when it has ended.
bool waitUntil(pid_t pid, Clock::time_point until, WaitStatus& waitStatus) {
    const auto interval = std::chrono::duration<double>(QZChildProcess::kPollInterval);
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            waitStatus = status;
            return true;
        }
        if (done < 0 && errno != EINTR) {
            waitStatus.reset();  // already reaped by the system: the status is lost
            return true;
        }
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(interval);
    }
}

void waitBlocking(pid_t pid, WaitStatus& waitStatus) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            waitStatus.reset();
            return;
        }
    }
    waitStatus = status;
}

QZChildProcessResult notLaunched(std::string why) {
    QZChildProcessResult result;
    result.launchError = std::move(why);
    return result;
}

// Owns the spawn attributes and file actions for one launch.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

QZChildProcessResult QZChildProcess::run(const QZChildProcessRequest& request) {
    if (request.program.empty()) return notLaunched("no program given");

    FileDescriptor out(request.standardOutput == QZChildOutput::ToFile
                           ? createEmpty(request.standardOutputFile)
                           : -1);
    if (request.standardOutput == QZChildOutput::ToFile && out.get() < 0)
        return notLaunched("cannot create " + request.standardOutputFile + ": " +
                           std::strerror(errno));
    FileDescriptor err(request.standardError == QZChildErrorOutput::ToFile
                           ? createEmpty(request.standardErrorFile)
                           : -1);
    if (request.standardError == QZChildErrorOutput::ToFile && err.get() < 0)
        return notLaunched("cannot create " + request.standardErrorFile + ": " +
                           std::strerror(errno));

    SpawnSetup setup;
    if (out.get() >= 0) posix_spawn_file_actions_adddup2(&setup.actions_, out.get(), 1);
    else posix_spawn_file_actions_adddup2(&setup.actions_, 2, 1);
    if (err.get() >= 0) posix_spawn_file_actions_adddup2(&setup.actions_, err.get(), 2);
    else if (request.standardError == QZChildErrorOutput::ToNullDevice)
        posix_spawn_file_actions_addopen(&setup.actions_, 2, "/dev/null", O_WRONLY, 0);

    // A process group of its own (group id = the child's pid), with default signal handling.
    posix_spawnattr_setpgroup(&setup.attributes_, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    // A child run under a file-size limit must be stopped by it even when we were started
    // with SIGXFSZ ignored; otherwise it only sees write errors and runs on to its deadline.
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&setup.attributes_, &defaults);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigmask(&setup.attributes_, &noMask);
    posix_spawnattr_setflags(&setup.attributes_,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const auto started = Clock::now();
    pid_t pid = 0;
    const bool searchPath = request.program.find('/') == std::string::npos;
    const int spawnError =
        searchPath ? posix_spawnp(&pid, request.program.c_str(), &setup.actions_,
                                  &setup.attributes_, argv.data(), environ)
                   : posix_spawn(&pid, request.program.c_str(), &setup.actions_,
                                 &setup.attributes_, argv.data(), environ);
    if (spawnError != 0)
        return notLaunched("cannot start " + request.program + ": " + std::strerror(spawnError));

    if (request.processorSeconds) {
        // Set from outside before the child has run long enough to matter: posix_spawn has no
        // step between fork and exec, and the sweep must not limit its own processor time.
        const auto seconds = static_cast<rlim_t>(std::ceil(std::max(1.0, *request.processorSeconds)));
        const rlimit limit{seconds, seconds + 1};
        (void)::prlimit(pid, RLIMIT_CPU, &limit, nullptr);
    }
    QZChildProcessResult result;
    result.launched = true;
    WaitStatus waitStatus;
    if (!request.deadlineSeconds) {
        waitBlocking(pid, waitStatus);
    } else {
        const auto deadline =
            started + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(std::max(0.0, *request.deadlineSeconds)));
        if (!waitUntil(pid, deadline, waitStatus)) {
            result.timedOut = true;
            ::kill(-pid, SIGTERM);
            const auto grace = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(kTerminateGrace));
            const bool ended = waitUntil(pid, Clock::now() + grace, waitStatus);
            // Whatever of the group survived the grace period (or ignores SIGTERM) goes now.
            ::kill(-pid, SIGKILL);
            if (!ended) waitBlocking(pid, waitStatus);
        }
    }
    result.exitStatus = statusFromWait(waitStatus);
    return result;
}
