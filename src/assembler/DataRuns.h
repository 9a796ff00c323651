// QADataRun: a run of data lines that must stay together when the code regions fill. A table
// is read from its label onward, so a bridge into the next region put between its lines, or
// between its label and its first line, would make the reads past it find the bridge's bytes.
// A run is the label lines standing alone before it, then a data line (.byte, .word, .long,
// .string, .space) and the data lines after it that carry no label of their own or a "." or ">"
// label (a named place inside the same table). Between them a run keeps the lines that place
// no bytes and leave where bytes go as it is (blank and comment lines, assignments) and "." and
// ">" labels standing alone before more of its data; a ".part" line, which starts another piece
// of the program, ends it (between the labels and the first data line it stays in the run).
// Data under no label of its own right after a JSR is the JSR's arguments, read through its
// return address: the JSR starts the run, so that the two are never parted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/ParsedLine.h"

struct QADataRun {
    // Whether the lines from the start make a data run; when not, `end` still tells how far
    // the look went (label lines followed by code), so that those lines need no second look.
    bool isData = false;
    // Whether every line's size is known: a .space whose size names a label not yet placed
    // has a size that is only a guess, which places the run but cannot judge that it fits nowhere.
    bool sizeKnown = true;
    // Whether the run starts with a JSR whose arguments it holds: the flow comes back after them.
    bool isCallWithArguments = false;
    // The index past the run's last data line.
    size_t end = 0;
    // The bytes of all its lines.
    uint64_t bytes = 0;
    // The first label of the run (nullptr for data under no label of its own).
    const std::string* label = nullptr;
};

bool qaIsDataLine(const QAParsedLine& line);

// A line a data run may start at: a label line, a data line, or a JSR before its arguments.
bool qaMayStartDataRun(const QAParsedLine& line);

// The run that starts at `start`, a line qaMayStartDataRun accepts: one walk over its lines.
QADataRun qaDataRunAt(const std::vector<QAParsedLine>& lines, size_t start);
