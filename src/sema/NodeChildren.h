// QZNodeChildren: the parts of a statement or expression in evaluation order, for the
// analysis walks that look for a kind of node (chain calls, stack uses, inline asm). Each walk
// decides which node kinds it descends into; this lists what lies below one node.
#pragma once

#include "frontend/ASTNode.h"

// Appends the node's parts to `out` in evaluation order. Absent parts are appended as null.
// A variable declaration yields its initialiser, a for-in its collection and body (not the
// loop variable), a switch its subject and then every statement of every case body, a tuple
// assignment its source (not the targets), a method call its receiver and then its arguments,
// a call its arguments. Literals, identifiers, slices, ranges, `new`, `sizeof` and
// declarations other than variables yield nothing.
void QZNodeChildren(const QZASTNode& node, QZNodeList& out);

#include <functional>

// Visits the root and then, below every node whose kind `descendInto` accepts, that node's parts,
// each node before its parts and the parts in evaluation order; absent parts are skipped. Stops
// as soon as `visit` returns true and then returns true. Uses its own work list, so trees of
// any depth are walked without recursion.
bool QZWalkTree(const QZNodePtr& root, bool (*descendInto)(QZNodeKind),
                const std::function<bool(const QZNodePtr&)>& visit);

// The statements that hold further statements: block, if, while, both for loops and switch.
bool QZNodeHoldsStatements(QZNodeKind kind);

#include "frontend/StmtNodes.h"

// The word a delete, retain or release statement is written with.
std::string QZRefStatementWord(QZRefOp op);
