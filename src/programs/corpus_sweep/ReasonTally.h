// QZReasonTally: failure messages of one source (the lowering's abandon notes, or one backend's
// code-generation rejections) sorted into categories and counted. A category is the message
// with its variable parts masked - quoted names become '' or "", digit runs become # - so the
// same kind of failure in different fixtures lands in one category; each category keeps the
// first fixture and message that produced it as its example.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The category key of a message; may be empty.
std::string normalizeReason(std::string_view message);

class QZReasonTally {
public:
    // Counts one occurrence of the message's category; an empty key is not counted.
    void tallyReason(std::string_view message, std::string_view fixtureName);

    // Adds the count to the key's, with the example when the key has none yet.
    void addCount(const std::string& key, uint64_t count, const std::string& example);
    // Adds every key of the other tally (a child process's) to this one.
    void merge(const QZReasonTally& other);
    bool empty() const { return counts_.empty(); }
    uint64_t countForKey(const std::string& key) const;
    // "fixture: message" of the first occurrence, or "" when the key has none.
    std::string exampleForKey(const std::string& key) const;
    // Highest count first; equal counts by key in ascending character order.
    std::vector<std::string> orderedKeys() const;

private:
    std::map<std::string, uint64_t> counts_;
    std::map<std::string, std::string> examples_;
};

// The three tallies of one sweep.
struct QZReasonTallies {
    QZReasonTally lowering;
    QZReasonTally qz6502;
    QZReasonTally arm64;
};

// The text of a reason file: the title, the fixed header, one "count\tkey\texample" line per key.
std::string reasonFileText(std::string_view title, const QZReasonTally& tally);
// Writes that text atomically; a failure is ignored (it never changes the sweep's outcome).
void writeReasonFile(const std::string& path, std::string_view title, const QZReasonTally& tally);
