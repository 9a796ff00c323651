// Helpers of the sweep tests: a scratch tree that the test works in (the sweep resolves every
// path against the working directory), and file helpers.
#pragma once

#include <string>

// Makes a fresh directory under the temporary directory and makes it the working directory;
// the destructor goes back and removes the scratch tree.
class QZScratchTree {
public:
    QZScratchTree();
    ~QZScratchTree();
    QZScratchTree(const QZScratchTree&) = delete;
    QZScratchTree& operator=(const QZScratchTree&) = delete;

    // The tree the test started in (the source tree's root).
    const std::string& originalDirectory() const { return original_; }
    const std::string& path() const { return path_; }
    // Writes a file (creating its directories), relative to the scratch tree.
    void write(const std::string& relativePath, const std::string& content, bool executable = false) const;
    // A symbolic link in the scratch tree to the path in the original tree.
    void linkFromOriginal(const std::string& relativePath) const;

private:
    std::string original_;
    std::string path_;
};

std::string readWholeFile(const std::string& path);

// The corpus fixtures' directory, relative to the tree root.
inline const std::string kFixtures = "tests/fixtures";
