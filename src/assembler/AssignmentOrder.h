// The order in which to evaluate "name = value" lines so that each is evaluated after the
// assignments it uses, whatever order the text gives them, or the circle that makes such an
// order impossible.
#pragma once

#include <cstddef>
#include <vector>

#include "assembler/ParsedLine.h"

struct QAAssignmentOrder {
    // Indexes into the parsed lines, each assignment after those it depends on.
    std::vector<size_t> order;
    // When the assignments depend on one another in a circle: its records, the first repeated
    // at the end (empty otherwise).
    std::vector<size_t> circle;
};

// `assignments` are the indexes of the assignment lines, in text order. A name assigned more
// than once is used after the assignment the sweeps give it there where that makes no circle;
// it closes none.
QAAssignmentOrder qaOrderAssignments(const std::vector<QAParsedLine>& lines, const std::vector<size_t>& assignments);
