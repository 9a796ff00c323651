// A stand-in for semantic analysis, for tests only: it annotates a parsed program just enough
// for the lowering to read it. Identifiers get their variable's declared type, literals the type
// their context expects (i16 otherwise), calls their callee's first return type, conditionals
// and short-circuit operators their obvious types. It checks nothing and resolves no overloads.
#pragma once

#include "frontend/DeclNodes.h"

void annotateForLowering(const QZProgramNode& program);
