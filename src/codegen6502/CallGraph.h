// The calls a module's functions can make of one another, as the 6502 code generator sees them
// in the IR: a direct call reaches its callee; a call through a method table reaches every method
// the tables hold in that slot; a call through a function pointer reaches every function whose
// address the program takes; a release may run any dealloc. From it: which functions can be
// entered again while they run (recursive, or on a cycle of calls), whose locals one copy per
// call must not cost the hardware stack.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class QZIRModule;

class QZ6502CallGraph {
public:
    explicit QZ6502CallGraph(const QZIRModule& module);

    // The functions with a body a call in `caller` can reach, each once, in name order.
    const std::set<std::string>& calleesOf(const std::string& caller) const;
    bool isReentrant(const std::string& name) const { return reentrant_.count(name) != 0; }

private:
    void findCycles();

    std::map<std::string, std::set<std::string>> callees_;
    std::set<std::string> reentrant_;
};
