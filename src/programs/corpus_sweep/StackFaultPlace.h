// Where a 6502 run's hardware stack ran out, in the terms of the program. qzs stops such a run
// with one line naming the address of the instruction ("hardware stack overflow at $64A1 in code
// bank 3 (JSR with S=$00)"), which says nothing to the person who wrote the qz program. qza's
// listing of the combined assembly gives every line its address; the labels in it, each placed
// in the code bank its window origin opens (as qza numbers them: the window's origins in order,
// then the named banks), tell which function's code holds the address, and the module tells
// that function's qz name and declaration.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// An instruction of the image: its address and code bank (0 for main memory).
struct QZCodePlace {
    uint16_t address = 0;
    uint64_t bank = 0;
};

// The place of qzs's stack fault line, when the text holds one, and the JSRs whose return
// addresses were on the stack then, innermost first (qzs's "calls on the stack:" line).
struct QZStackFault : QZCodePlace {
    std::string line;  // qzs's whole line
    std::vector<QZCodePlace> calls;
};
std::optional<QZStackFault> stackFaultIn(std::string_view simulatorErrors);
// A stop of the runtime ("qz: 'Shape.area' called on a null pointer"), after which qzs lists the
// calls on the stack: the place is the innermost call (the one into the runtime's routine, made
// by the qz function that stopped), the calls the rest, the line the runtime's.
std::optional<QZStackFault> runtimeStopIn(std::string_view simulatorErrors);

// What a listing says of the program: its global labels and where each line that places bytes
// starts, each with its bank; bank -1 where the listing's addresses cannot be trusted (after
// ".bank" or ".cloaked_segment", which the listing's counter ignores).
struct QZListedLabel {
    std::string name;
    uint16_t address = 0;
    int64_t bank = 0;
};
struct QZListedProgram {
    std::vector<QZListedLabel> labels;
    std::set<std::pair<int64_t, uint16_t>> lineStarts;
};
QZListedProgram readListing(std::string_view listing, uint16_t windowStart, uint16_t windowEnd);

// The function whose code holds the faulting instruction: the last of the labels that
// `isFunction` accepts at or below its address in its bank, when a line of the listing starts
// there. None when no such label lies below it (the runtime's code, which precedes the program's
// in main memory and fills banks of its own) or no listed line starts at the address.
std::optional<std::string> functionLabelHolding(const QZListedProgram& program, const QZCodePlace& fault,
                                                const std::function<bool(const std::string&)>& isFunction);

// The callers of a stopped function, innermost first, as the stop's chain shows them: " called
// from 'f' (x.qz:3) <- 'main' (x.qz:9)". A function or a round of functions that repeats in a row
// is shown once with its count: a recursion "'fib' (fib.qz:3) 12 times", a round of calls among
// several functions outermost first, "round 'isEven' (p.qz:2) -> 'isOdd' (p.qz:6) 30 times"; of
// the rounds that start at a caller, the one that covers the most calls is taken (the shorter
// on a tie). Empty without callers.
std::string callerChainText(const std::vector<std::string>& callers);
