/*
 * Tallies bytes per part as the text is read and turns the tallies into a report. begin picks the
 * part that add then credits; a name seen before picks its old tally again. Bytes lost at region
 * ends are kept apart from the parts and join them only in the summary's total.
 */
#include "assembler/RegionParts.h"

#include <algorithm>

#include "common/Format.h"

namespace {

constexpr std::string_view kUnnamedPart = "(text before the first .part)";

}  // namespace

void QARegionParts::clear() {
    parts_.clear();
    indexByName_.clear();
    current_ = 0;
    unused_ = 0;
    started_ = false;
    named_ = false;
}

void QARegionParts::begin(std::string_view name) {
    named_ = true;
    started_ = true;
    // The size is read before the append, so a new name maps to the slot that the append fills.
    // Positions stay valid when the vector grows.
    const auto [it, inserted] = indexByName_.try_emplace(std::string(name), parts_.size());
    if (inserted) parts_.emplace_back(std::string(name), 0);
    current_ = it->second;
}

void QARegionParts::add(uint64_t bytes) {
    if (!started_) {
        // Bytes before the first ".part" make a part of their own, which names nothing yet.
        const bool named = named_;
        // begin sets named_, so its earlier value is put back and bytes without a part line don't
        // make hasNamedParts true.
        begin(kUnnamedPart);
        named_ = named;
    }
    parts_[current_].second += bytes;
}

std::vector<std::pair<std::string, uint64_t>> QARegionParts::largestFirst() const {
    std::vector<std::pair<std::string, uint64_t>> sorted;
    for (const auto& part : parts_)
        if (part.second != 0) sorted.push_back(part);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

std::string QARegionParts::summary(const std::vector<QAAddressRange>& regions) const {
    uint64_t room = 0;
    std::string list;
    for (const auto& region : regions) {
        // Both ends belong to the region: $2000-$2FFF has room for 4096 bytes.
        room += uint64_t{region.end} - region.start + 1;
        list += QZFormat("%s$%04X-$%04X", list.empty() ? "" : ", ", region.start, region.end);
    }
    const auto sorted = largestFirst();
    uint64_t placed = 0;
    for (const auto& part : sorted) placed += part.second;
    placed += unused_;
    std::string text =
        QZFormat("what the code regions (%@: %lu bytes) are given, largest first (%lu bytes in all):", list, room, placed);
    uint64_t restBytes = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i < kNamedInSummary)
            text += QZFormat("\n  %6lu  %@", sorted[i].second, sorted[i].first);
        else
            restBytes += sorted[i].second;
    }
    // Ten parts with bytes give eight lines and then "2 more parts".
    if (sorted.size() > kNamedInSummary) {
        const uint64_t rest = sorted.size() - kNamedInSummary;
        text += QZFormat("\n  %6lu  %lu more part%s", restBytes, rest, rest == 1 ? "" : "s");
    }
    if (unused_ != 0) text += QZFormat("\n  %6lu  left unused at the end of a region, where a table moved on whole", unused_);
    return text;
}
