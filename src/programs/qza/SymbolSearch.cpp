/*
 * Locates symbol files in three steps that share no state: the caller passes the list from
 * candidateHomes to supportHome, and the home found there to symbolFiles. The first existing home
 * settles the search; if it holds no symbol files, later homes are not tried.
 */
#include "programs/qza/SymbolSearch.h"

#include "common/Files.h"
#include "common/Paths.h"

std::vector<std::string> QzaSymbolSearch::candidateHomes(const std::optional<std::string>& qzcHome,
                                                         const std::string& homeDirectory) {
    std::vector<std::string> homes;
    // An empty QZC_HOME counts as unset.
    if (qzcHome && !qzcHome->empty()) homes.push_back(QZPathJoin(*qzcHome, "support"));
    // Relative, so it depends on the directory qza is started in.
    homes.push_back("support");
    homes.push_back(QZPathJoin(QZPathJoin(homeDirectory, "qzc"), "support"));
    homes.push_back("/usr/local/qzc/support");
    homes.push_back("/opt/qzc/support");
    return homes;
}

std::optional<std::string> QzaSymbolSearch::supportHome(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates)
        if (QZFileExists(candidate)) return candidate;
    return std::nullopt;
}

std::optional<std::vector<std::string>> QzaSymbolSearch::symbolFiles(const std::string& supportHome) {
    std::vector<std::string> files;
    for (const char* platform : {"atari", "generic"}) {
        const std::string directory = QZPathJoin(QZPathJoin(supportHome, platform), "symbols");
        auto entries = QZListDirectory(directory);  // sorted by byte order
        // A platform directory that cannot be listed is skipped, and the other can still supply
        // files. With generic/symbols missing and a.sym, b.sym and notes.txt in atari/symbols, the
        // result is atari's a.sym and b.sym.
        if (!entries) continue;
        for (const std::string& name : *entries)
            if (QZPathExtension(name) == "sym") files.push_back(QZPathJoin(directory, name));
    }
    if (files.empty()) return std::nullopt;
    return files;
}
