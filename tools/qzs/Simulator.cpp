/*
 * Chooses the machine type once per run and gives the segments to a new session, so no memory,
 * registers or counters carry over between runs. runFile() puts reading and parsing in front and
 * returns early if either fails.
 */
#include "qzs/Simulator.h"

#include "common/Files.h"
#include "common/Format.h"
#include "qzs/BankedMachine.h"
#include "qzs/FlatMachine.h"
#include "qzs/Session.h"

QZSRunResult QZSSimulator::run(const std::vector<QZSXexSegment>& segments, const QZSRunOptions& options) {
    if (options.machine == QZSMachineKind::Qz) return QZSSession<QZSBankedMachine>(options).run(segments);
    return QZSSession<QZSFlatMachine>(options).run(segments);
}

QZSRunResult QZSSimulator::runFile(const std::string& path, const QZSRunOptions& options) {
    QZSRunResult failed;
    failed.exitStatus = kErrorStatus;
    auto bytes = QZReadFile(path);
    if (!bytes) {
        // The system's reason (no such file, a directory, no permission) tells what to mend.
        failed.error = bytes.error().message;
        return failed;
    }
    auto segments = QZSXexImage::parse(*bytes, path);
    if (!segments) {
        failed.error = segments.error().message;
        return failed;
    }
    QZSRunResult result = run(*segments, options);
    // Also set when the run itself failed, as its cycle count still means something.
    result.loaded = true;
    return result;
}
