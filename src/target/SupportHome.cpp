// Finding the support tree and its layouts: the home is the first candidate directory that holds
// "support"; "-m" specs are tried as paths first, then as <platform>/<layout> inside the tree
// (platform "atari" when none is named), in "layouts" before "internal".
#include <sys/stat.h>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "target/CommandLineOptions.h"
#include "target/LinkerScriptParser.h"

namespace {

bool isHorizontalSpace(char c) { return c == ' ' || c == '\t'; }

// A candidate is judged by its "support" subdirectory, so an existing directory without one does
// not qualify.
bool qualifiesAsHome(const std::string& home) { return QZIsDirectory(QZPathJoin(home, "support")); }

// Reads the layout; fills the name and, when given, the platform a layout leaves unset.
std::shared_ptr<QZMemoryModel> loadLayout(const std::string& path, const std::string& fallbackName,
                                          const std::optional<std::string>& fallbackPlatform,
                                          const QZConsoleHooks& hooks) {
    auto read = QZLinkerScriptParser::parseFile(path);
    if (!read) {
        // The parser's message already begins with the layout's path for errors of its own, so
        // only the program name is put in front.
        hooks.writeError(QZFormat("qzc: %s\n", read.error().message));
        return nullptr;
    }
    std::shared_ptr<QZMemoryModel> model = read.value();
    // mergeDefaultsFrom does not fill name or platform, so these fallbacks apply after parsing and
    // only where the field is still absent.
    if (!model->name()) model->setName(fallbackName);
    if (fallbackPlatform && !model->platform()) model->setPlatform(*fallbackPlatform);
    return model;
}

// A symbolic link is left out; an entry whose attributes cannot be read stays in.
bool isSymbolicLink(const std::string& path) {
    struct stat info;
    // lstat describes the link itself; stat would follow it and report the target, and the test
    // below could then never be true.
    if (lstat(path.c_str(), &info) != 0) return false;
    return S_ISLNK(info.st_mode);
}

}  // namespace

// Blanks go first so that quotes around the path end up at the edges, then one pair of quotes is
// removed. A value of "C:\qzc" in quotes with blanks around it becomes C:/qzc. Blanks inside the
// quotes are kept.
std::optional<std::string> QZCommandLineOptions::sanitiseEnvPath(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view view = *text;
    while (!view.empty() && isHorizontalSpace(view.front())) view.remove_prefix(1);
    while (!view.empty() && isHorizontalSpace(view.back())) view.remove_suffix(1);
    if (view.size() >= 2 && view.front() == '"' && view.back() == '"') view = view.substr(1, view.size() - 2);
    std::string path(view);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    // Text of nothing but blanks, or just a pair of quotes, is empty only by now, so this second
    // check treats it as unset too.
    if (path.empty()) return std::nullopt;
    return path;
}

// An explicit path is tried first but is not binding: if it lacks "support", the search moves on
// without a message. The winner is returned as written, so "." stays relative to the working
// directory.
std::optional<std::string> QZCommandLineOptions::resolveQzcHome(const std::optional<std::string>& explicitPath) {
    std::vector<std::string> candidates;
    if (explicitPath) candidates.push_back(*explicitPath);
    if (auto fromEnvironment = sanitiseEnvPath(QZEnvironmentValue("QZC_HOME"))) candidates.push_back(*fromEnvironment);
    candidates.push_back(".");
    std::string userHome = QZHomeDirectory();
    if (!userHome.empty()) candidates.push_back(QZPathJoin(userHome, "qzc"));
    candidates.push_back("/usr/local/qzc");
    candidates.push_back("/opt/qzc");
    for (const std::string& candidate : candidates) {
        if (qualifiesAsHome(candidate)) return candidate;
    }
    return std::nullopt;
}

// The first existing file decides. If it fails to parse, its error is written and the result is
// nullptr, with no later place tried. If nothing matches, nullptr comes back without a message.
std::shared_ptr<QZMemoryModel> QZCommandLineOptions::tryLoadLinkerScript(const std::string& spec,
                                                                         const std::optional<std::string>& home,
                                                                         const QZConsoleHooks& hooks) {
    if (spec.empty()) return nullptr;
    if (QZFileExists(spec)) return loadLayout(spec, spec, std::nullopt, hooks);
    std::string withExtension = spec + ".lnk";
    if (QZFileExists(withExtension)) return loadLayout(withExtension, spec, std::nullopt, hooks);
    if (!home) return nullptr;

    // Only the first slash splits the spec: "qz" means platform "atari" and layout "qz", while
    // "atari/sub/qz" looks for "sub/qz.lnk" under the atari directories.
    size_t slash = spec.find('/');
    std::string platform = slash == std::string::npos ? "atari" : spec.substr(0, slash);
    std::string layout = slash == std::string::npos ? spec : spec.substr(slash + 1);
    std::string platformDir = QZPathJoin(QZPathJoin(*home, "support"), platform);
    for (const char* subdirectory : {"layouts", "internal"}) {
        std::string candidate = QZPathJoin(platformDir, QZFormat("%@/%@.lnk", subdirectory, layout));
        if (QZFileExists(candidate)) return loadLayout(candidate, layout, platform, hooks);
    }
    return nullptr;
}

void QZCommandLineOptions::listLayouts(const std::optional<std::string>& home, const QZConsoleHooks& hooks) {
    std::string supportDir = home ? QZPathJoin(*home, "support") : "support";
    std::string out = "Available layouts (use with -m <platform>/<layout>):\n\n";
    bool anyLayout = false;
    for (const std::string& platform : QZListDirectory(supportDir).value_or(std::vector<std::string>{})) {
        // This hides the platform from the listing only; tryLoadLinkerScript applies no such
        // filter. The same holds for layouts under "internal", which are found by name but not
        // listed here.
        if (platform == "generic") continue;
        std::string layoutsDir = QZPathJoin(QZPathJoin(supportDir, platform), "layouts");
        if (!QZIsDirectory(layoutsDir)) continue;
        std::vector<std::string> layouts;
        for (const std::string& entry : QZListDirectory(layoutsDir).value_or(std::vector<std::string>{})) {
            if (QZPathExtension(entry) != "lnk" || isSymbolicLink(QZPathJoin(layoutsDir, entry))) continue;
            layouts.push_back(QZPathDeletingExtension(entry));
        }
        // A platform without layouts gets no heading and does not count, so the closing "no
        // layouts found" line still appears when each platform turns out empty.
        if (layouts.empty()) continue;
        anyLayout = true;
        out += QZFormat("  %s:\n", platform);
        for (const std::string& layout : layouts) out += QZFormat("    -m %s/%s\n", platform, layout);
        out += "\n";
    }
    if (!anyLayout) out += QZFormat("  (no layouts found in %s/)\n", supportDir);
    hooks.writeError(out);
}
