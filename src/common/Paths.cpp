/*
 * Takes paths apart by searching for the last slash or dot. Trailing slashes are dropped first,
 * down to a lone "/", which stays as the root. The extension comes from the last component, so a
 * dot in a directory name doesn't count, and removing an extension relies on that same answer.
 */
#include "Paths.h"

namespace {

std::string_view stripTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string QZPathJoin(std::string_view dir, std::string_view component) {
    if (dir.empty()) return std::string(component);
    if (component.empty()) return std::string(dir);
    std::string out(dir);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    // The root already ends in its slash: "/" and "b" give "/b", not "//b".
    if (out != "/") out.push_back('/');
    size_t start = 0;
    while (start < component.size() && component[start] == '/') ++start;
    out.append(component.substr(start));
    return out;
}

std::string QZPathLastComponent(std::string_view path) {
    path = stripTrailingSlashes(path);
    if (path == "/") return "/";
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string QZPathDeletingLastComponent(std::string_view path) {
    path = stripTrailingSlashes(path);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    // Strips again because slashes may be doubled: "a//b" is cut to "a/", then to "a".
    return std::string(stripTrailingSlashes(path.substr(0, slash)));
}

std::string QZPathExtension(std::string_view path) {
    std::string last = QZPathLastComponent(path);
    size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

std::string QZPathDeletingExtension(std::string_view path) {
    std::string ext = QZPathExtension(path);
    std::string_view trimmed = stripTrailingSlashes(path);
    // Also taken by a name ending in a dot, so "a." keeps its dot.
    if (ext.empty()) return std::string(trimmed);
    return std::string(trimmed.substr(0, trimmed.size() - ext.size() - 1));
}

std::string QZPathAppendingExtension(std::string_view path, std::string_view extension) {
    std::string out(stripTrailingSlashes(path));
    if (extension.empty()) return out;
    out.push_back('.');
    out.append(extension);
    return out;
}
