// One sweep at a time in a tree (see SweepTreeLock.h).
#include "programs/corpus_sweep/SweepTreeLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/Format.h"
#include "programs/corpus_sweep/FixtureRunner.h"

namespace {

// flock, resumed after a signal the sweep catches.
int lockRetrying(int fd, int operation) {
    int status;
    do status = ::flock(fd, operation);
    while (status != 0 && errno == EINTR);
    return status;
}

}  // namespace

bool holdSweepTreeLock(const std::function<void(std::string_view)>& print) {
    auto withoutLock = [&](const char* failed) {
        print(QZFormat("qzc_corpus_sweep: cannot %s %s (%s): running without waiting for another sweep\n", failed,
                       kSweepTreeLockPath, std::strerror(errno)));
        return false;
    };
    ensureDir("build");
    // Never closed: the lock lives as long as the sweep. Closed on exec, so that no tool the sweep
    // starts (a program that outlives its deadline) keeps it; the fixtures' children, forked
    // without exec, end with the sweep.
    const int fd = ::open(kSweepTreeLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return withoutLock("open");
    if (lockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return withoutLock("lock");
    print("qzc_corpus_sweep: another sweep is running in this tree; waiting for it to end (two sweeps would "
          "rebuild build/corpus under each other)\n");
    if (lockRetrying(fd, LOCK_EX) != 0) return withoutLock("lock");
    print("qzc_corpus_sweep: the other sweep has ended; sweeping\n");
    return true;
}
