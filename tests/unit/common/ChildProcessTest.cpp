/*
 * Starts real programs through QZChildProcess::run and checks the result it reports together with
 * the files or streams the child wrote. Each test fills in a request, runs it to the end, and
 * compares the launched, timedOut and exitStatus fields with what the shell command was told to
 * do. The fixture gives a test its own directory for child output, and processEnded looks a
 * process up by pid when the result cannot tell its fate. The tests need a POSIX system with
 * /bin/sh.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/ChildProcess.h"
#include "common/Files.h"

namespace {

class ChildProcessTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep test processes running at the same time
        // out of each other's files.
        dir_ = QZTemporaryDirectory() + "/qz_child_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        // A fatal failure here makes gtest skip the test body, so no child runs without its
        // directory.
        ASSERT_TRUE(QZCreateDirectories(dir_));
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so a test that writes a file under another name
        // must add that name here.
        for (const char* name : {"out.txt", "err.txt", "pid.txt"}) QZRemoveFile(path(name));
        ::rmdir(dir_.c_str());
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string read(const char* name) const {
        auto text = QZReadFile(path(name));
        // The marker keeps a missing file apart from an empty one.
        return text ? *text : "<unreadable>";
    }

    std::string dir_;
};

// Gone, or a zombie waiting for its new parent to reap it.
bool processEnded(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so
    // its state has to be read from /proc.
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself hold a parenthesis, so the last one is
    // sought. The state letter follows one space later: in "42 (sleep) Z 1" the parenthesis is at
    // 9 and the Z at 11.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(ChildProcessTest, OutputsGoToFreshFilesAndStatusIsReported) {
    // The old text is longer than the new output, so a file opened without truncation would show a
    // leftover tail.
    ASSERT_TRUE(QZWriteFileAtomically(path("out.txt"), "old contents that must vanish") ==
                std::nullopt);
    QZChildProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "printf 'a b'; printf 'oops' >&2; exit 3"};
    request.standardOutput = QZChildOutput::ToFile;
    request.standardOutputFile = path("out.txt");
    request.standardError = QZChildErrorOutput::ToFile;
    request.standardErrorFile = path("err.txt");
    const auto result = QZChildProcess::run(request);
    EXPECT_TRUE(result.launched);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(3, result.exitStatus);
    EXPECT_EQ("a b", read("out.txt"));
    EXPECT_EQ("oops", read("err.txt"));
}

TEST_F(ChildProcessTest, ArgumentsAreNeverInterpretedByAShell) {
    QZChildProcessRequest request;
    request.program = "printf";  // found through PATH
    // printf repeats its format for each remaining argument, which gives one "|" after each. A
    // shell would have expanded $HOME and ended the command at the semicolon.
    request.arguments = {"%s|", "$HOME", "a b", "*;"};
    request.standardOutput = QZChildOutput::ToFile;
    request.standardOutputFile = path("out.txt");
    request.standardError = QZChildErrorOutput::ToNullDevice;
    const auto result = QZChildProcess::run(request);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("$HOME|a b|*;|", read("out.txt"));
}

TEST_F(ChildProcessTest, StandardOutputCanGoToTheCallersStandardError) {
    // standardOutput is left unset, so this also pins down the default.
    QZChildProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "echo to-stderr"};
    testing::internal::CaptureStderr();
    const auto result = QZChildProcess::run(request);
    const std::string captured = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("to-stderr\n", captured);
}

TEST_F(ChildProcessTest, MissingProgramIsNotLaunched) {
    // The first name holds a slash and is taken as a path; the second has to be searched for in
    // PATH.
    for (const std::string program : {"/nonexistent/qz-no-such-tool", "qz-no-such-tool-anywhere"}) {
        QZChildProcessRequest request;
        request.program = program;
        request.standardError = QZChildErrorOutput::ToNullDevice;
        const auto result = QZChildProcess::run(request);
        EXPECT_FALSE(result.launched) << program;
        EXPECT_EQ(QZChildProcessResult::kNotLaunched, result.exitStatus);
        EXPECT_FALSE(result.launchError.empty());
    }
    // An output file that cannot be opened, here for want of its directory, must also count as not
    // launched.
    QZChildProcessRequest unwritable;
    unwritable.program = "/bin/true";
    unwritable.standardOutput = QZChildOutput::ToFile;
    unwritable.standardOutputFile = path("no-such-dir/out.txt");
    EXPECT_FALSE(QZChildProcess::run(unwritable).launched);
}

TEST_F(ChildProcessTest, DeadlineEndsTheChildAndItsChildren) {
    QZChildProcessRequest request;
    request.program = "/bin/sh";
    // The argument after the script becomes $0, so the path needs no quoting inside it. $! is the
    // pid of the background sleep, and the second sleep keeps the shell alive past the deadline.
    request.arguments = {"-c", "sleep 30 & echo $! > \"$0\"; sleep 30", path("pid.txt")};
    // Long enough for the shell to start and write the pid on a loaded machine.
    request.deadlineSeconds = 2.0;
    const auto result = QZChildProcess::run(request);

    EXPECT_TRUE(result.launched);
    EXPECT_TRUE(result.timedOut);
    // Ended by the terminate signal, so within the grace period and not by the final kill.
    EXPECT_EQ(128 + SIGTERM, result.exitStatus);

    const std::string pidText = read("pid.txt");
    // Checked before std::stol, which throws on text without a number, such as the "<unreadable>"
    // marker.
    ASSERT_FALSE(pidText.empty() || !std::isdigit(static_cast<unsigned char>(pidText[0])))
        << pidText;
    const pid_t grandchild = static_cast<pid_t>(std::stol(pidText));
    bool ended = processEnded(grandchild);
    // The grandchild may end slightly later than the shell, so it gets up to 50 waits of 20 ms,
    // about one second.
    for (int i = 0; i < 50 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ended = processEnded(grandchild);
    }
    EXPECT_TRUE(ended) << "grandchild " << grandchild << " survived";
}

TEST_F(ChildProcessTest, ChildIgnoringTerminateIsKilledAfterTheGracePeriod) {
    QZChildProcessRequest request;
    request.program = "/bin/sh";
    // An empty trap makes the shell ignore SIGTERM, and the endless loop means it never exits by
    // itself.
    request.arguments = {"-c", "trap '' TERM; while :; do sleep 0.05; done"};
    // The trap must be in place before the terminate signal comes, even on a loaded machine.
    request.deadlineSeconds = 1.0;
    const auto result = QZChildProcess::run(request);
    EXPECT_TRUE(result.timedOut);
    // SIGKILL is 9, so this is 137; a child ended by SIGTERM would give 143.
    EXPECT_EQ(128 + SIGKILL, result.exitStatus);
}

// A caller that ignores SIGCHLD has its children reaped by the system, so their status can
// never be collected: that must not read as a successful run.
TEST_F(ChildProcessTest, UncollectableStatusIsNotSuccess) {
    // The signal disposition belongs to the whole process, so the old one is saved and put back
    // before the checks, or later tests would lose their exit statuses too.
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(0, ::sigaction(SIGCHLD, &ignore, &saved));
    QZChildProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "exit 3"};
    // Run once without a deadline and once with one, since both ways of waiting must report the
    // lost status alike.
    const auto blocking = QZChildProcess::run(request);
    request.deadlineSeconds = 5.0;
    const auto polled = QZChildProcess::run(request);
    ::sigaction(SIGCHLD, &saved, nullptr);

    for (const auto& result : {blocking, polled}) {
        EXPECT_TRUE(result.launched);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(QZChildProcessResult::kStatusUnknown, result.exitStatus);
    }
}

}  // namespace
