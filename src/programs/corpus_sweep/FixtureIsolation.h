// Each fixture runs in a child process of the sweep, so that a fault of the compiler itself on
// one fixture (a crash in the lowering, the code generator...) fails that fixture and no other:
// the sweep reports it with the stage and the signal ("lowering crashed: signal 11") and goes on.
//
// The child runs the fixture as the sweep would and hands its record and the reasons it tallied
// back through a pipe. Each stage announces itself (enterSweepStage) in a page the child shares
// with the sweep, so that the sweep knows where a child that died stood.
#pragma once

#include <functional>
#include <string>

#include "programs/corpus_sweep/CorpusResult.h"
#include "programs/corpus_sweep/ReasonTally.h"

// The stage the current fixture has reached ("preprocessing", "lowering", "6502 code
// generation"...). A test sets QZC_SWEEP_TEST_CRASH_AT to a stage's name to make the sweep crash
// there, as a fault of the compiler would.
void enterSweepStage(const char* stage);

// Runs the fixture in a child process; the record it returns, its tallies merged into the given
// ones. A child that dies (a signal, or an exit without a whole record) gives a record that
// fails on both backends at the stage it stood in, with the message "<stage> crashed: signal N"
// (or "... exited with status N").
QZCorpusResult runFixtureIsolated(const std::string& name, QZReasonTallies& tallies,
                                  const std::function<QZCorpusResult(QZReasonTallies&)>& run);
