/*
 * Gives a sweep test a working directory of its own and puts the process back afterwards. The
 * constructor saves the old directory, creates the scratch one and enters it; write and
 * linkFromOriginal then fill it. The working directory belongs to the whole process, so nested
 * trees must be destroyed in reverse order of creation.
 */
#include "SweepTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/Files.h"
#include "common/Paths.h"

QZScratchTree::QZScratchTree() {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) throw std::runtime_error("getcwd failed");
    original_ = buffer;
    std::string pattern = QZTemporaryDirectory() + "/qz-sweep-test-XXXXXX";
    // mkdtemp replaces the X's in place, so path_ can be copied only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

QZScratchTree::~QZScratchTree() {
    (void)chdir(original_.c_str());
    std::error_code ignored;
    // Removes the links themselves, not their targets in the original tree.
    std::filesystem::remove_all(path_, ignored);
}

void QZScratchTree::write(const std::string& relativePath, const std::string& content, bool executable) const {
    const std::string full = QZPathJoin(path_, relativePath);
    QZCreateDirectories(QZPathDeletingLastComponent(full));
    if (QZWriteFileAtomically(full, content)) throw std::runtime_error("cannot write " + full);
    if (executable) chmod(full.c_str(), 0755);
}

void QZScratchTree::linkFromOriginal(const std::string& relativePath) const {
    const std::string full = QZPathJoin(path_, relativePath);
    QZCreateDirectories(QZPathDeletingLastComponent(full));
    if (symlink(QZPathJoin(original_, relativePath).c_str(), full.c_str()) != 0)
        throw std::runtime_error("cannot link " + full);
}

std::string readWholeFile(const std::string& path) {
    auto content = QZReadFile(path);
    return content ? *content : std::string("<unreadable>");
}
