// The chain calls of an init or a dealloc (`super.init(...)`, an init's delegation to another
// init of its class, `super.dealloc()`) counted along every path through the body: once on each
// path is right; what a path does otherwise is a finding at the line that shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/ASTNode.h"

struct QZChainFinding {
    enum class Kind {
        Twice,         // a call on a path that has made one already (`earlier`)
        InLoop,        // a call inside a loop, which runs it once per pass
        NoneAtReturn,  // a return on a path without a call
        NoneAtEnd,     // the end reached on a path without a call; `way` says which path
    };
    Kind kind;
    QZSourceLocation location;  // the second call, the call in the loop, the return, the branch
    QZSourceLocation earlier;
    std::string way;
    const QZASTNode* call = nullptr;     // the second call, or the call in the loop
    const QZASTNode* earlierCall = nullptr;  // the call a path made before a second one
};

struct QZChainPaths {
    uint64_t calls = 0;  // chain calls written anywhere in the body, dead code and loops included
    std::vector<const QZASTNode*> callNodes;  // each of them, in the order written
    std::vector<QZChainFinding> findings;
};

// Follows the body's statements; `isChainCall` tells a chain call among the nodes of its
// expressions. A switch arm is one way through the switch, and the way past it when it has no
// default; a loop's body may run no time, so a call inside it is a finding of its own.
QZChainPaths QZFollowChainCalls(const QZNodePtr& body, const std::function<bool(const QZASTNode&)>& isChainCall);
