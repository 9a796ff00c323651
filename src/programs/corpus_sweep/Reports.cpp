// The progress and divergence reports.
//
// Every count is a plain pass over the result list; the per-stage and per-prefix tallies are
// ordered maps, so nothing in the text depends on hash order. Text that comes from fixtures or
// messages goes into a table cell through QZMarkdownCell, so a "|" or a line break in a message
// cannot split a row.
#include "programs/corpus_sweep/Reports.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Utf.h"
#include "programs/corpus_sweep/ReportText.h"

namespace {

// Row order of the stage table. The strings must equal what outcomeName and backendStage return: a
// stage that is absent here is still counted, but gets no row.
const char* const kStageOrder[] = {"pass",    "preproc",       "parse",   "sema",    "lower",        "verify",
                                   "codegen", "assemble_link", "runtime", "timeout", "no_functions", "not run"};

// Stands in for a prefix that has no entry in hintTable.
const char* const kDefaultHint = "Mixed bag — open the per-fixture logs under build/corpus/<name>/ to triage.";

// Hints keyed by the exact fixture prefix. The map is built on the first call and returned by
// reference, so an iterator from one call can be compared with end() from another, as
// appendTopCategories does.
const std::map<std::string, std::string>& hintTable() {
    static const std::map<std::string, std::string> hints = {
        {"addrof", "AddrOf — needs the lowering to pin a local at function entry when it sees `&x`."},
        {"arc", "ARC strong-slot semantics — lowering emits Retain / Release at the right sites; the arm64 backend "
                "(task #18) needs to lower those ops."},
        {"asm", "Inline asm — needs the Asm op with binding / clobber lowering."},
        {"banked", "Banking annotations — needs CallBanked emission and the qz code-bank symbol metadata."},
        {"class", "Class declarations + method dispatch — instance layouts, vtable symbols, and Call-shaped method "
                  "dispatch land in task #17; VTblDispatch awaits backend coverage in task #18."},
        {"cloaked", "Cloaked calling convention — needs CallCloaked emission and the $B0-$BF arg-staging ABI."},
        {"delete", "Heap deallocation — depends on `new` plus class-destructor dispatch."},
        {"double", "Double-precision FP — same path as `float`."},
        {"f32", "F32 lowering — see `float`."},
        {"f64", "F64 lowering — see `float`."},
        {"float", "FP arithmetic — lowering rejects floats today; once it lowers FAdd/FSub/FMul/FDiv, the 6502 "
                  "backend lowers them to runtime helper calls per IR-SPEC §6.2a."},
        {"for", "C-style for loop — currently rejected by the lowering's statement dispatch."},
        {"forin", "for-in over arrays — depends on the array type lowering."},
        {"foundation", "Foundation library — depends on class-method dispatch + various unsupported AST kinds."},
        {"gfx", "Graphics library — depends on the class-method dispatch chain."},
        {"heap", "Heap stress tests — depend on `new`/`delete` plus the runtime allocator helpers."},
        {"new", "Heap allocation — `new T()` now routes to a per-class `_qzc_new_<T>` runtime helper; the helper "
                "itself lands in the runtime support task."},
        {"pointer", "Pointer types — needs Ptr(T, window) in the lowering's type mapping (currently rejected)."},
        {"printf", "Strings + variadic calls — needs string literals (Sym(stringlit) ops in the symbol table) and "
                   "variadic-arg handling."},
        {"stdio", "Stdio library calls — depends on `printf` plus class-method dispatch."},
        {"string", "String operations — depends on `printf` plus pointer types."},
        {"switch", "switch / case — needs the Switch terminator and a multi-target lowering."},
        {"tuple", "Multi-return / tuple-assign — needs the lowering to return Agg(L) and the caller to AggExtract."},
    };
    return hints;
}

// An empty result list gives 0.0 instead of a division by zero. The factor 100.0 comes first so
// that the arithmetic is in floating point: 3 of 8 gives 37.5, not 0.
double percentOf(uint64_t count, uint64_t total) { return total == 0 ? 0.0 : 100.0 * count / total; }

using StageCounts = std::map<std::string, uint64_t>;

// Looks up with find because operator[] would insert a missing stage and cannot be used on a const
// map.
uint64_t countOf(const StageCounts& counts, const std::string& stage) {
    auto it = counts.find(stage);
    return it == counts.end() ? 0 : it->second;
}

// Cells of the prefix table: "·" for zero.
std::string countCell(uint64_t count) { return count == 0 ? std::string("·") : QZFormat("%lu", count); }

// The results that share one prefix. The values in stages add up to total, since prefixRows raises
// both once per result; appendPrefixTable relies on this to compute its last column.
struct PrefixRow {
    std::string prefix;
    uint64_t total = 0;
    StageCounts stages;
};

// Prefixes by number of results, highest first; ties by prefix in ascending order.
std::vector<PrefixRow> prefixRows(const std::vector<QZCorpusResult>& results) {
    std::map<std::string, PrefixRow> byPrefix;
    for (const auto& result : results) {
        auto& row = byPrefix[result.prefix];
        // The row carries its own copy of the prefix because the map key is left behind when the
        // rows move into the vector.
        row.prefix = result.prefix;
        ++row.total;
        // Counts the combined outcome, so a fixture appears under one stage here even when its two
        // backends stopped at different ones.
        ++row.stages[outcomeName(result.outcome)];
    }
    std::vector<PrefixRow> rows;
    for (auto& [prefix, row] : byPrefix) rows.push_back(std::move(row));
    // The rows arrive in ascending prefix order from the map, and the stable sort keeps that order
    // among equal totals. A plain sort could reorder ties.
    std::stable_sort(rows.begin(), rows.end(), [](const PrefixRow& a, const PrefixRow& b) { return a.total > b.total; });
    return rows;
}

void appendPreamble(std::string& text) {
    text += "# new-IR progress\n\n";
    text += "Dual-backend measurement of how far the new-IR pipeline\n";
    text += "gets on the legacy fixture corpus at `tests/fixtures/`.\n";
    text += "Each fixture lowers + verifies once, then runs through\n";
    text += "both backend pipelines: arm64 (clang assemble + execute)\n";
    text += "and qz6502 (qza + qzs). Pass = both backends complete\n";
    text += "cleanly AND — when a stdout oracle exists at\n";
    text += "`tests/fixtures/<name>.expected.out` — both produce\n";
    text += "matching stdout. Oracles come from the legacy AST\n";
    text += "codegen pipeline; the generator script is at\n";
    text += "`tests/corpus/generate-oracles.sh`.\n\n";
    text += "Divergences between the two backends are tracked in\n";
    text += "`doc/backend-divergence.md` — they're the leading\n";
    text += "indicator of arm-isms baking into the lowering.\n\n";
}

// A backend's result as the reports count it: a backend the fixture left out neither passes nor
// fails.
bool armPassed(const QZCorpusResult& r) { return r.arm64Ran && r.arm64Outcome == QZCorpusOutcome::Pass; }
// Not the negation of armPassed: when the backend did not run, both are false. Replacing one with
// the negated other would count scoped fixtures as failures or passes.
bool armFailed(const QZCorpusResult& r) { return r.arm64Ran && r.arm64Outcome != QZCorpusOutcome::Pass; }
bool qzPassed(const QZCorpusResult& r) { return r.qz6502Ran && r.qz6502Outcome == QZCorpusOutcome::Pass; }
bool qzFailed(const QZCorpusResult& r) { return r.qz6502Ran && r.qz6502Outcome != QZCorpusOutcome::Pass; }

// The stage a backend's result counts under: "not run" for a backend the fixture left out.
std::string backendStage(bool ran, QZCorpusOutcome outcome) { return ran ? outcomeName(outcome) : "not run"; }

// Tallies the results in one pass, adding each condition as 0 or 1. The counters overlap, so they
// are not meant to add up to the total: an arm64 pass with a qz6502 failure raises both arm and
// armOnly.
void appendSummary(std::string& text, const std::vector<QZCorpusResult>& results) {
    uint64_t both = 0, arm = 0, qz = 0, armOnly = 0, qzOnly = 0, neither = 0, oracled = 0, oracledPass = 0,
             unoracledPass = 0, armNotRun = 0, qzNotRun = 0;
    for (const auto& r : results) {
        const bool pass = r.outcome == QZCorpusOutcome::Pass;
        // The combined outcome alone is not enough here; the two Ran flags keep fixtures scoped to
        // one backend out of this count.
        both += pass && r.arm64Ran && r.qz6502Ran;
        arm += armPassed(r);
        qz += qzPassed(r);
        // Needs a real failure on the other side. A fixture that passes on arm64 and leaves out
        // qz6502 raises arm and qzNotRun, but not armOnly, qzOnly or neither.
        armOnly += armPassed(r) && qzFailed(r);
        qzOnly += qzPassed(r) && armFailed(r);
        neither += armFailed(r) && qzFailed(r);
        armNotRun += !r.arm64Ran;
        qzNotRun += !r.qz6502Ran;
        oracled += r.oracled;
        oracledPass += r.oracled && pass;
        unoracledPass += !r.oracled && pass;
    }
    const uint64_t total = results.size();
    text += "## Summary\n\n";
    text += QZFormat("- Total fixtures: **%lu**\n", total);
    text += QZFormat("- Both backends passing: **%lu** (%.1f%%)\n", both, percentOf(both, total));
    // The percentages of the single backends are also taken over all fixtures, including those the
    // backend did not run. With 10 fixtures, 2 of them not run on arm64 and 8 passing there, this
    // prints 80.0%.
    text += QZFormat("- arm64 passing: **%lu** (%.1f%%)\n", arm, percentOf(arm, total));
    text += QZFormat("- qz6502 passing: **%lu** (%.1f%%)\n", qz, percentOf(qz, total));
    text += QZFormat("- arm64-only passing: **%lu** (qz6502 fails)\n", armOnly);
    text += QZFormat("- qz6502-only passing: **%lu** (arm64 fails)\n", qzOnly);
    text += QZFormat("- Both failing: **%lu**\n", neither);
    text += QZFormat("- Scoped to qz6502 (arm64 not run): **%lu**; scoped to arm64 (qz6502 not run): **%lu**\n",
                     armNotRun, qzNotRun);
    text += QZFormat("- Oracled: **%lu** of %lu (%lu passing both backends)\n", oracled, total, oracledPass);
    // The subtraction cannot wrap below zero, because a result raises oracled at most once.
    text += QZFormat("- Un-oracled: **%lu** (%lu passing on rc==0 alone)\n\n", total - oracled, unoracledPass);
}

// A fixture is counted once in each of the three columns, possibly in three different rows. The
// example names follow the combined stage only.
void appendStageTable(std::string& text, const std::vector<QZCorpusResult>& results) {
    StageCounts combined, arm, qz;
    std::map<std::string, std::vector<std::string>> examples;
    for (const auto& r : results) {
        const std::string stage = outcomeName(r.outcome);
        ++combined[stage];
        ++arm[backendStage(r.arm64Ran, r.arm64Outcome)];
        ++qz[backendStage(r.qz6502Ran, r.qz6502Outcome)];
        auto& names = examples[stage];
        // Keeps the first three names in result order, so the examples are stable as long as the
        // list order is.
        if (names.size() < 3) names.push_back(r.name);
    }
    text += "## By failure stage\n\n";
    text += "| Stage | Combined | arm64 | qz6502 | Examples |\n";
    text += "|-------|---------:|------:|-------:|----------|\n";
    for (const char* stage : kStageOrder) {
        const uint64_t c = countOf(combined, stage), a = countOf(arm, stage), q = countOf(qz, stage);
        // A row is dropped only when all three columns are zero. A stage reached by a single
        // backend alone still gets its row, with an empty Examples cell because no combined
        // outcome supplied a name.
        if (c == 0 && a == 0 && q == 0) continue;
        std::string cell;
        for (const auto& name : examples[stage]) {
            if (!cell.empty()) cell += ", ";
            // Names are escaped one by one, before the row is put together, so that the column
            // bars of the row itself stay unescaped.
            cell += QZMarkdownCell(name);
        }
        text += QZFormat("| %@ | %lu | %lu | %lu | %@ |\n", stage, c, a, q, cell);
    }
    text += "\n";
}

void appendPrefixTable(std::string& text, const std::vector<PrefixRow>& rows) {
    text += "## By fixture-name prefix\n\n";
    text += "Fixture-name prefix is a coarse proxy for which language\n";
    text += "feature the fixture exercises. The columns name the most\n";
    text += "common fail-stages — empty cells mean zero fixtures with\n";
    text += "that prefix landed in that stage.\n\n";
    text += "| Prefix | Total | pass | lower | verify | codegen | runtime | other |\n";
    text += "|--------|------:|-----:|------:|-------:|--------:|--------:|------:|\n";
    for (const auto& row : rows) {
        // Must stay in the order of the header's columns from "pass" to "runtime"; the cells are
        // matched to the header by position alone.
        const char* const named[] = {"pass", "lower", "verify", "codegen", "runtime"};
        std::string cells;
        uint64_t namedTotal = 0;
        for (const char* stage : named) {
            const uint64_t count = countOf(row.stages, stage);
            namedTotal += count;
            cells += countCell(count) + " | ";
        }
        // Whatever has no column of its own lands in "other". A prefix with 12 results, of which 5
        // pass, 4 stop in lower, 2 in sema and 1 in timeout, has namedTotal 9 and shows 3 here.
        // This last cell has no trailing bar because the row format adds it.
        cells += countCell(row.total - namedTotal);
        text += QZFormat("| %@ | %lu | %@ |\n", QZMarkdownCell(row.prefix), row.total, cells);
    }
    text += "\n";
}

// Takes the first three rows as given, so the caller must pass them sorted by prefixRows. The
// ranking is by number of fixtures, not of failures: a large prefix that passes completely is
// still listed. Fewer than three rows give a shorter list.
void appendTopCategories(std::string& text, const std::vector<PrefixRow>& rows) {
    text += "## Top categories to extend next\n\n";
    for (size_t i = 0; i < rows.size() && i < 3; ++i) {
        const auto& row = rows[i];
        auto hint = hintTable().find(row.prefix);
        text += QZFormat("- **`%@_*` (%lu fixtures, %lu passing).** %@\n", QZMarkdownCell(row.prefix), row.total,
                         countOf(row.stages, "pass"), hint == hintTable().end() ? kDefaultHint : hint->second);
    }
    text += "\n";
}

void appendNotes(std::string& text, const QZReportStamp& stamp) {
    text += "## Notes\n\n";
    text += "- Per-fixture artefacts (asm, stub, binary, captured\n";
    text += "  stdout/stderr, failure log) land in `build/corpus/<name>/`\n";
    text += "  for individual-failure triage. The `log.txt` in each\n";
    text += "  directory has the first error message the pipeline\n";
    text += "  emitted, which is usually enough to recognise the\n";
    text += "  category.\n";
    text += "- The sweep stub generates a trivial C `main` that calls\n";
    text += "  the fixture's first function-with-body with zero args.\n";
    text += "  A fixture whose entry expects specific argument values\n";
    text += "  may still hit a `runtime` failure even after the\n";
    text += "  lowering supports the relevant constructs — counting\n";
    text += "  it as a pass requires the oracle work tracked above.\n";
    text += "- Tag = the most recent `phase-NNN` commit that\n";
    text += "  represents the toolchain state at this sweep.\n\n";
    // The one line of the report that uses the stamp. Two sweeps with equal results therefore
    // differ only here.
    text += QZFormat("Last sweep: %@ — %@\n", stamp.tag, stamp.date);
}

// Writes one direction of the disagreement, with armPasses naming the backend that passed.
// Fixtures that one backend did not run are in neither direction, because the failing side must
// have run.
void appendDivergenceSection(std::string& text, const std::vector<QZCorpusResult>& results, bool armPasses) {
    // Pointers into the caller's list avoid copying the results; they stay valid because that list
    // outlives this call and is not changed.
    std::vector<const QZCorpusResult*> rows;
    for (const auto& r : results)
        if (armPasses ? (armPassed(r) && qzFailed(r)) : (qzPassed(r) && armFailed(r))) rows.push_back(&r);
    text += armPasses ? QZFormat("## arm64 passes, qz6502 fails (%lu)\n\n", rows.size())
                      : QZFormat("## qz6502 passes, arm64 fails (%lu)\n\n", rows.size());
    // Returns before the table header, so an empty section reads "None." under its heading instead
    // of showing a table without rows.
    if (rows.empty()) {
        text += "None.\n\n";
        return;
    }
    if (armPasses) {
        text += "| Fixture | qz6502 outcome | qz6502 message |\n";
        text += "|---------|----------------|----------------|\n";
    } else {
        text += "| Fixture | arm64 outcome | arm64 message |\n";
        text += "|---------|---------------|---------------|\n";
    }
    for (const auto* r : rows) {
        // Outcome and message both come from the backend that failed, the opposite of the one
        // armPasses names.
        const auto outcome = armPasses ? r->qz6502Outcome : r->arm64Outcome;
        const auto& message = armPasses ? r->qz6502Message : r->arm64Message;
        // Shortens first and escapes afterwards. In the other order the cut could fall inside an
        // escape such as "\|", and escapes would use up the length limit. The finished cell may
        // thus be longer than 80 units.
        text += QZFormat("| %@ | %@ | %@ |\n", QZMarkdownCell(r->name), outcomeName(outcome),
                         QZMarkdownCell(shortenReportMessage(message)));
    }
    text += "\n";
}

}  // namespace

// Reads the environment and the clock, so the result can differ from call to call. Without
// CORPUS_TAG the tag is "(untagged)".
QZReportStamp QZReportStamp::current() {
    QZReportStamp stamp;
    stamp.tag = QZEnvironmentValue("CORPUS_TAG").value_or("(untagged)");
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // Fills the local struct instead of the shared one gmtime uses. The date is in UTC, so it does
    // not depend on the machine's time zone.
    gmtime_r(&now, &utc);
    // A date such as 2000-01-31 takes 10 characters and the terminating zero, which fits in 16.
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
    stamp.date = date;
    return stamp;
}

// Limits a message to 80 UTF-16 units; an absent message gives an empty cell.
std::string shortenReportMessage(const std::optional<std::string>& message) {
    if (!message) return "";
    // Measured in UTF-16 units rather than bytes, so an accented letter that takes two bytes in
    // UTF-8 counts as one.
    const std::u16string units = QZUtf8ToUtf16(*message);
    if (units.size() <= 80) return *message;
    // 77 units plus the three dots make exactly 80: a message of 80 units is returned whole, one
    // of 81 loses its last four.
    return QZUtf16ToUtf8(std::u16string_view(units).substr(0, 77)) + "...";
}

// Builds the report from its arguments without reading the clock or the environment, so a caller
// that passes a fixed stamp gets repeatable text.
std::string renderReport(const std::vector<QZCorpusResult>& results, const QZReportStamp& stamp) {
    std::string text;
    appendPreamble(text);
    appendSummary(text, results);
    appendStageTable(text, results);
    // Computed once and shared by the next two sections, which both depend on its order.
    const auto rows = prefixRows(results);
    appendPrefixTable(text, rows);
    appendTopCategories(text, rows);
    appendNotes(text, stamp);
    return text;
}

// Convenience form that stamps the report with the current tag and date.
std::string renderReport(const std::vector<QZCorpusResult>& results) {
    return renderReport(results, QZReportStamp::current());
}

// A fixture appears in at most one of the two sections, since one backend has to pass and the
// other fail. Fixtures that fail on both are left out, even when they fail at different stages.
std::string renderDivergenceReport(const std::vector<QZCorpusResult>& results) {
    std::string text;
    text += "# Backend divergence\n\n";
    text += "Fixtures where the two backends disagree on outcome.\n";
    text += "Each row is a fixture whose arm64 binary passes but\n";
    text += "qz6502's doesn't (or vice versa) — a signal that an\n";
    text += "arm-ism may be baking into the lowering, or that one\n";
    text += "backend has a coverage gap the other doesn't.\n\n";
    text += "This file is **regenerated by every `make corpus`** —\n";
    text += "don't edit by hand; trace causes via the per-fixture\n";
    text += "artefacts under `build/corpus/<name>/`.\n\n";
    appendDivergenceSection(text, results, true);
    appendDivergenceSection(text, results, false);
    return text;
}
