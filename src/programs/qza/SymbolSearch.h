// Where qza finds the platform symbol files when -s is not given: the first support home that
// exists ($QZC_HOME/support, support, ~/qzc/support, /usr/local/qzc/support, /opt/qzc/support),
// then the ".sym" files of its atari/symbols and generic/symbols directories, in that order.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QzaSymbolSearch {
public:
    // The candidate support homes in search order; `qzcHome` is $QZC_HOME (unset: nullopt).
    static std::vector<std::string> candidateHomes(const std::optional<std::string>& qzcHome,
                                                   const std::string& homeDirectory);
    // The first candidate that exists.
    static std::optional<std::string> supportHome(const std::vector<std::string>& candidates);
    // The symbol files of the support home, atari's first, each group sorted by name; nullopt
    // when there are none.
    static std::optional<std::vector<std::string>> symbolFiles(const std::string& supportHome);
};
