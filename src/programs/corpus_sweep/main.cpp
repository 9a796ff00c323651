// qzc_corpus_sweep: sweeps the corpus under tests/fixtures through both backends. Takes no
// arguments; run it from the root of the tree.
#include "programs/corpus_sweep/SweepDriver.h"

int main() { return runCorpusSweep(QZSweepSettings::fromEnvironment()); }
