// Builds 6502 test programs around the support tree's runtime, assembles them with bin/osx/qza
// and runs them under bin/osx/qzs, from the tree root (the tests' working directory).
//
// A corpus program is put together the way the corpus sweep does it: the harness template, the
// allocation routines, the heap configuration, bank-qz.asm, heap.asm and retain.asm with their
// placeholders filled, then the test's own text, which defines _qz_main. It runs on the banked
// qz machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QZMemoryModel;

struct RuntimeRun {
    int assemblerStatus = -1;
    std::string assemblerErrors;  // qza's standard error
    int status = -1;              // qzs's exit status
    std::string out;              // what the program printed
    std::string err;              // qzs's standard error without its list of the calls on the stack
    std::string calls;            // that list ("qzs: calls on the stack: ..."), after a stop
    uint64_t cycles = 0;          // the cycles the run took, when counted
};

// The heap configuration the corpus sweep writes into every combined program.
extern const char* const kCorpusHeapConfig;

// Reads a file of the tree (relative to the working directory); fails the test when absent.
std::string treeFile(const std::string& path);

// The corpus combination: template + allocation text + heap config + heap runtime + body; with
// `weakPlaces`, the weak-reference routines that keep each object's weak places (else the
// untracked routines).
std::string corpusProgram(const std::string& allocationText, const std::string& body, bool weakPlaces = false);

// The corpus sweep's memory model for generated code (the qz layout with the main region the
// harness declares, $2400-$5FFF and $D800-$FFF9, and the zero-page variables $A0-$AF,
// $C0-$FF), or null when the layout is missing.
std::shared_ptr<QZMemoryModel> corpusMemoryModel();

// Generated text with the entry function's label _main renamed to _qz_main, as the sweep does.
std::string withCorpusEntry(const std::string& generated);

// Assembles the text (with -I . and the qz layout) and runs the image on the banked machine.
RuntimeRun runBanked(const std::string& text);

// runBanked with qzs counting the cycles the run takes.
RuntimeRun runBankedCountingCycles(const std::string& text);

// Assembles without a layout and runs the image on the flat machine.
RuntimeRun runFlat(const std::string& text);

// Runs `main` as the body of _qz_main (its RTS added) in a corpus program on the banked machine,
// with `allocationText` as the corpus's allocation routines and `afterMain` (routines, data) after
// the RTS; the program must assemble.
RuntimeRun runBankedMain(const std::string& main, const std::string& allocationText = "",
                         const std::string& afterMain = "");

// Writes the text to the given path (relative to the tree root, directories made as needed),
// assembles it there the way the self-check program does (qza -o image path, plus -L qz.lnk
// when banked) and runs the image (qzs -d, plus -m qz when banked).
RuntimeRun runFixtureFile(const std::string& path, const std::string& text, bool banked);

// Test-side helpers put before a body: qzt_hex prints A as two upper-case hex digits,
// qzt_newline a line feed, qzt_space a blank (these keep X and Y); qzt_pointer prints the
// pointer in A/X/Y as "bank:address " and keeps it there and in $C4/$C5/$C6.
extern const char* const kPrintHelpers;

// The allocation routine of a class as the corpus writes it, asking _heap_alloc_object for the
// block: with a dealloc, the descriptor names _<class>$dealloc in bank __dbank_<class>$dealloc;
// without, the descriptor is zero.
std::string classAllocationRoutine(const std::string& className, bool withDealloc);

// The same routine exactly as the corpus sweep writes it: the fixed 64-byte request through
// _heap_alloc16, and the two arguments stored into bytes 56 to 59 when there is a dealloc.
std::string sweepClassAllocationRoutine(const std::string& className, bool withDealloc);
