// File-system access: whole-file reads, atomic whole-file writes (a temporary file in the same
// directory renamed over the target, so a reader never sees half a file), existence tests,
// directory listing and creation, and the user's home and temporary directories.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Error.h"

// Error domain of the helpers below.
inline constexpr const char* QZFileErrorDomain = "QZFile";

// The file's bytes (UTF-8 text is kept as it is). Error code 1: cannot open; 2: read failed.
QZResult<std::string> QZReadFile(const std::string& path);
// Writes the whole content atomically. Error code 3: cannot create; 4: write or rename failed.
QZStatus QZWriteFileAtomically(const std::string& path, std::string_view content);

bool QZFileExists(const std::string& path);       // any kind of entry
bool QZIsDirectory(const std::string& path);
bool QZIsRegularFile(const std::string& path);
// Names of the entries (without "." and ".."), sorted by byte order; nullopt when unlistable.
std::optional<std::vector<std::string>> QZListDirectory(const std::string& path);
// Creates the directory and its missing parents; true when it exists afterwards.
bool QZCreateDirectories(const std::string& path);
bool QZRemoveFile(const std::string& path);
// $HOME, else the user's entry in the password file, else "".
std::string QZHomeDirectory();
// The home directory of the password file's first entry for the user id, else "".
std::string QZPasswordFileHome(std::string_view passwordText, unsigned uid);
// $TMPDIR without a trailing slash, else "/tmp".
std::string QZTemporaryDirectory();
// The environment variable's value, or nullopt when unset.
std::optional<std::string> QZEnvironmentValue(const char* name);
