// The calls a module's functions can make of one another, as the 6502 code generator sees them
// in the IR: a direct call reaches its callee; a call through a method table reaches every method
// the tables hold in that slot; a call through a function pointer reaches every function whose
// address the program takes; a release may run any dealloc, except in a dealloc, while which the
// runtime puts off the deallocs of further releases. From it: which functions can be
// entered again while they run (recursive, or on a cycle of calls), whose locals one copy per
// call must not cost the hardware stack.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class QZIRInsn;
class QZIRModule;

class QZ6502CallGraph {
public:
    explicit QZ6502CallGraph(const QZIRModule& module);

    // The functions with a body a call in `caller` can reach, each once, in name order.
    const std::set<std::string>& calleesOf(const std::string& caller) const;
    // The functions with a body one instruction can call (none for an instruction that calls
    // nothing).
    std::set<std::string> calleesOfInsn(const QZIRInsn& insn) const;
    bool isReentrant(const std::string& name) const { return reentrant_.count(name) != 0; }
    // Whether the function may run more than once in a run of the program: re-entrant, reached
    // from a call inside a loop or from inline assembly, or called by such a function.
    bool runsRepeatedly(const std::string& name) const { return runsRepeatedly_.count(name) != 0; }
    // Whether two functions lie on one cycle of calls (or are one function).
    bool sameCycle(const std::string& a, const std::string& b) const;
    // Some function holds inline assembly, whose calls (a JSR to any label) the graph does not
    // see: then no function is known to be outside a cycle.
    bool holdsInlineAssembly() const { return holdsInlineAssembly_; }
    // Whether inline assembly may JSR to the function, directly or through the functions it calls.
    bool reachedFromAssembly(const std::string& name) const { return reachedFromAssembly_.count(name) != 0; }

    // Whether inline assembly of another function may JSR to the function, directly or through
    // the functions it calls, while that function's zero page is unsaved.
    bool runsUnderAssembly(const std::string& name) const {
        return reachedFromAssembly_.count(name) != 0 && !holdsAssembly_.count(name);
    }

private:
    void findCycles();
    void findReachedFromAssembly();
    void findRepeatedlyRun();
    // Adds the functions named in `work` to `into`, with every function they may call in turn.
    void addWithAllTheyCall(std::vector<std::string> work, std::set<std::string>& into) const;

    const QZIRModule& module_;
    std::set<std::string> defined_, deallocs_, addressTaken_;
    std::map<int64_t, std::set<std::string>> methodsBySlot_;
    std::map<std::string, std::set<std::string>> callees_;
    std::set<std::string> reentrant_;
    bool holdsInlineAssembly_ = false;
    std::set<std::string> holdsAssembly_, reachedFromAssembly_, runsRepeatedly_;
    std::map<std::string, size_t> component_;
};
