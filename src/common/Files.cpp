/*
 * Wraps the POSIX file calls so that a failure comes back as a QZError, an empty optional or false
 * instead of being left in errno. Reading and writing loop over partial transfers and start again
 * when a signal interrupts them. The home directory comes from the environment or, failing that,
 * from the password file, which is loaded with the same whole-file read and then parsed as plain
 * text. The functions keep no data of their own between calls.
 */
#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Paths.h"

QZResult<std::string> QZReadFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QZError{QZFileErrorDomain, 1, "cannot open '" + path + "': " + std::strerror(errno)};
    struct stat st {};
    // Opening a directory for reading succeeds, so it is turned away here with the text for EISDIR
    // instead of failing later in read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return QZError{QZFileErrorDomain, 1, "cannot open '" + path + "': " + std::strerror(EISDIR)};
    }
    // Read straight into the text, in one call where the size is known, with one byte to spare
    // so that a caller ending the text with a line feed does not move it (a file that grows
    // while it is read takes more rounds).
    std::string content(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : size_t{65536}, '\0');
    size_t used = 0;
    for (;;) {
        // A full buffer has to grow first: a read into no room returns 0, which would pass for the
        // end of the file. A 10-byte file gets 11 bytes, so its second read still has room and
        // ends the loop without growing.
        if (used == content.size()) content.resize(content.size() * 2);
        ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept before close, which may set errno itself.
            int err = errno;
            ::close(fd);
            return QZError{QZFileErrorDomain, 2, "cannot read '" + path + "': " + std::strerror(err)};
        }
        used += static_cast<size_t>(n);
    }
    content.resize(used);
    ::close(fd);
    return content;
}

// The target is touched only by the final rename; every error return before it leaves an existing
// file as it was and removes the temporary one.
QZStatus QZWriteFileAtomically(const std::string& path, std::string_view content) {
    std::string dir = QZPathDeletingLastComponent(path);
    // The temporary file lies beside the target because rename cannot cross file systems.
    std::string pattern = QZPathJoin(dir.empty() ? "." : dir, "." + QZPathLastComponent(path) + ".XXXXXX");
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return QZError{QZFileErrorDomain, 3, "cannot create '" + path + "': " + std::strerror(errno)};
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(name.data());
            return QZError{QZFileErrorDomain, 4, "cannot write '" + path + "': " + std::strerror(err)};
        }
        // write may take fewer bytes than asked; the rest goes out in the next round.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // mkstemp creates 0600; give the file the permissions a plain create would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // close can report a write error that was held back, so it has to succeed before the rename
    // puts the file in place.
    if (::close(fd) != 0 || ::rename(name.data(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(name.data());
        return QZError{QZFileErrorDomain, 4, "cannot write '" + path + "': " + std::strerror(err)};
    }
    return std::nullopt;
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool QZFileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool QZIsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool QZIsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::vector<std::string>> QZListDirectory(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool QZCreateDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (QZIsDirectory(path)) return true;
    std::string parent = QZPathDeletingLastComponent(path);
    // The parent's result is not needed, since the mkdir below fails if the parent is still
    // absent. Comparing parent with path stops the recursion where a path is its own parent.
    if (!parent.empty() && parent != path && !QZIsDirectory(parent)) QZCreateDirectories(parent);
    // The second test accepts a directory that someone else created between the first check and
    // mkdir.
    return ::mkdir(path.c_str(), 0777) == 0 || QZIsDirectory(path);
}

bool QZRemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string QZPasswordFileHome(std::string_view passwordText, unsigned uid) {
    const std::string wanted = std::to_string(uid);
    while (!passwordText.empty()) {
        const size_t end = passwordText.find('\n');
        std::string_view line = passwordText.substr(0, end);
        // The last line may lack a line feed; npos + 1 would wrap to 0 and start the text over
        // without end.
        passwordText = end == std::string_view::npos ? std::string_view() : passwordText.substr(end + 1);
        // name:password:uid:gid:comment:home:shell
        std::vector<std::string_view> parts;
        // Splits at each colon and keeps empty fields, so positions stay fixed:
        // "root:x:0:0::/root:/bin/sh" gives "0" as parts[2] and "/root" as parts[5].
        for (size_t start = 0;;) {
            const size_t colon = line.find(':', start);
            parts.push_back(line.substr(start, colon == std::string_view::npos ? colon : colon - start));
            if (colon == std::string_view::npos) break;
            start = colon + 1;
        }
        // The id is compared as text, and lines with fewer than six fields are passed over.
        if (parts.size() >= 6 && parts[2] == wanted) return std::string(parts[5]);
    }
    return "";
}

std::string QZHomeDirectory() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The password file is read as text: the C library's lookup loads its name-service modules
    // at run time, which a program linked whole (qza) cannot count on finding.
    auto passwords = QZReadFile("/etc/passwd");
    return passwords ? QZPasswordFileHome(*passwords, ::getuid()) : "";
}

std::string QZTemporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset too. The loop below turns "/tmp//" into "/tmp" but leaves a
    // lone "/" alone.
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// A variable that is set but empty gives an empty string, not nullopt.
std::optional<std::string> QZEnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}
