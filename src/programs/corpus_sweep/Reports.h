// The two Markdown documents of a sweep: the progress report (how many fixtures pass on each
// backend, by failure stage and by fixture-name prefix, with hints on what to extend next) and
// the divergence report (the fixtures on which exactly one backend passes). Both read only the
// result list; the progress report's last line also names a tag and a date, which the caller
// passes in (the sweep takes them from CORPUS_TAG and today's date in UTC).
#pragma once

#include <string>
#include <vector>

#include "programs/corpus_sweep/CorpusResult.h"

// What the last line of the progress report shows.
struct QZReportStamp {
    std::string tag;
    std::string date;  // yyyy-MM-dd

    // CORPUS_TAG (or "(untagged)" when unset) and today's date in UTC.
    static QZReportStamp current();
};

std::string renderReport(const std::vector<QZCorpusResult>& results, const QZReportStamp& stamp);
std::string renderReport(const std::vector<QZCorpusResult>& results);
std::string renderDivergenceReport(const std::vector<QZCorpusResult>& results);

// A message as a divergence cell shows it: absent is "", more than 80 UTF-16 code units become
// the first 77 and "...".
std::string shortenReportMessage(const std::optional<std::string>& message);
