// Starts a program with an argument list (no shell), optionally in another working directory
// and with extra environment settings, and collects its status and both output streams.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Files.h"
#include "common/Paths.h"

extern char** environ;

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program could not start or did not exit
    std::string out;
    std::string err;
};

// A fresh directory under the temporary directory, removed with its files by the destructor.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = QZPathJoin(QZTemporaryDirectory(), "qza-test-XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) path_ = name.data();
    }
    ~ScratchDirectory() {
        if (!path_.empty()) removeTree(path_);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return QZPathJoin(path_, name); }
    std::string write(const std::string& name, const std::string& content) const {
        std::string full = file(name);
        QZCreateDirectories(QZPathDeletingLastComponent(full));
        QZWriteFileAtomically(full, content);
        return full;
    }

private:
    static void removeTree(const std::string& path) {
        if (QZIsDirectory(path)) {
            if (auto entries = QZListDirectory(path))
                for (const std::string& entry : *entries) removeTree(QZPathJoin(path, entry));
            ::rmdir(path.c_str());
        } else {
            QZRemoveFile(path);
        }
    }
    std::string path_;
};

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::optional<std::string>& workingDirectory = std::nullopt,
                             const std::map<std::string, std::optional<std::string>>& environment = {}) {
    ProgramRun run;
    ScratchDirectory capture;
    const std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");

    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!environment.count(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        if (value) envStrings.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory->c_str());
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return run;
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR) return run;
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (auto out = QZReadFile(outPath)) run.out = *out;
    if (auto err = QZReadFile(errPath)) run.err = *err;
    return run;
}

// The absolute path of a file given relative to the repository root (the tests' working directory).
inline std::string repositoryPath(const std::string& relative) {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return relative;
    return QZPathJoin(buffer, relative);
}

// The assembler program, relative to the tree root.
inline const std::string kQza = "bin/osx/qza";

// The bytes as a string, to compare with an image read from a file.
inline std::string bytes(std::initializer_list<uint8_t> list) { return std::string(list.begin(), list.end()); }
