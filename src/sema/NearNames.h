// Names near a misspelt one: what a "did you mean" offers.
#pragma once

#include <algorithm>
#include <string_view>
#include <utility>

// Whether a and b are one name in another letter case, as qza matches labels: ASCII letters only.
inline bool QZSameNameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether one insertion, deletion or substitution, or two neighbouring characters swapped
// ('cuont' for 'count'), turn a into b.
inline bool QZOneEditApart(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        size_t first = 0;
        while (first < a.size() && a[first] == b[first]) ++first;
        if (first + 1 < a.size() && a[first] == b[first + 1] && a[first + 1] == b[first] &&
            a.substr(first + 2) == b.substr(first + 2)) {
            return true;
        }
    }
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (i == a.size()) return a.size() != b.size();
    // The rest after the first difference must match, with b's character skipped or replaced.
    const size_t skip = a.size() == b.size() ? 1 : 0;
    return a.substr(i + skip) == b.substr(i + 1);
}
