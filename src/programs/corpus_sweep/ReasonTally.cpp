// Reason normalisation, tallies and the reason files.
//
// The three masking passes are hand-written scans, each equivalent to a global replacement of a
// regular expression with leftmost, non-overlapping matches: '[^']*' by '', "[^"]*" by "" and
// [0-9]+ by #. They run in that order, each on the previous result, so a number or a double-quoted
// stretch inside single quotes goes away with the quoted text.
#include "programs/corpus_sweep/ReasonTally.h"

#include <algorithm>

#include "common/Files.h"
#include "common/Format.h"
#include "programs/corpus_sweep/ReportText.h"

namespace {

constexpr std::string_view kAbandonPrefix = "ABANDON|";

std::string_view withoutAbandonPrefix(std::string_view message) {
    if (message.substr(0, kAbandonPrefix.size()) == kAbandonPrefix) message.remove_prefix(kAbandonPrefix.size());
    return message;
}

// Replaces every stretch quote..quote (the shortest, possibly empty) by two quotes.
std::string maskQuoted(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(quote, i);
        const size_t close = open == std::string_view::npos ? open : text.find(quote, open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        out += quote;
        out += quote;
        i = close + 1;
    }
    return out;
}

std::string maskDigitRuns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] >= '0' && text[i] <= '9') {
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            out += '#';
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string normalizeReason(std::string_view message) {
    std::string key = maskQuoted(withoutAbandonPrefix(message), '\'');
    key = maskQuoted(key, '"');
    key = maskDigitRuns(key);
    return QZTrimWhiteSpace(key);
}

void QZReasonTally::tallyReason(std::string_view message, std::string_view fixtureName) {
    std::string key = normalizeReason(message);
    if (key.empty()) return;
    ++counts_[key];
    if (!examples_.count(key)) examples_[key] = QZFormat("%@: %@", fixtureName, withoutAbandonPrefix(message));
}

void QZReasonTally::addCount(const std::string& key, uint64_t count, const std::string& example) {
    if (key.empty() || count == 0) return;
    counts_[key] += count;
    examples_.emplace(key, example);
}

void QZReasonTally::merge(const QZReasonTally& other) {
    for (const auto& [key, count] : other.counts_) addCount(key, count, other.exampleForKey(key));
}

uint64_t QZReasonTally::countForKey(const std::string& key) const {
    auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second;
}

std::string QZReasonTally::exampleForKey(const std::string& key) const {
    auto it = examples_.find(key);
    return it == examples_.end() ? std::string() : it->second;
}

std::vector<std::string> QZReasonTally::orderedKeys() const {
    std::vector<std::string> keys;
    keys.reserve(counts_.size());
    for (const auto& [key, count] : counts_) keys.push_back(key);
    // The map already holds the keys in ascending order; a stable sort by count keeps it for ties.
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const std::string& a, const std::string& b) { return counts_.at(a) > counts_.at(b); });
    return keys;
}

std::string reasonFileText(std::string_view title, const QZReasonTally& tally) {
    std::string text = QZFormat("# %@\n", title);
    text += "# Rewritten each full `make corpus`. count\\tcategory\\texample\n\n";
    for (const auto& key : tally.orderedKeys())
        text += QZFormat("%5lu\t%@\t%@\n", tally.countForKey(key), QZTabSeparatedField(key),
                         QZTabSeparatedField(tally.exampleForKey(key)));
    return text;
}

void writeReasonFile(const std::string& path, std::string_view title, const QZReasonTally& tally) {
    (void)QZWriteFileAtomically(path, reasonFileText(title, tally));
}
