// What a program's calls take of the 6502's one-page hardware stack, told before it runs. Every
// frame's size is known once its function is emitted, and so is what each call pushes on top of
// it (saved zero page and arguments) before its JSR adds the return address. Along the call graph
// with the calls inside a cycle left out, the deepest chain from the entry is a sum of those: where
// it needs more than the page holds, a warning names the chain. A recursion's depth is not known
// before the run, so each recursive function gets a note of what one level of it takes.
#include <algorithm>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"

namespace {

constexpr uint64_t kReturnAddress = 2;
// S starts at $FF, and a push at S = $00 would wrap it: 255 bytes can be pushed.
constexpr uint64_t kPushableBytes = 255;

std::string qzNameOf(const std::string& name) {
    std::string shown = name;  // a method is lowered as "Class$method"
    std::replace(shown.begin(), shown.end(), '$', '.');
    return shown;
}

// The deepest chain below each function, calls inside a cycle left out: its bytes (the function's
// own frame included) and the callee it goes on to.
struct Deepest {
    uint64_t bytes = 0;
    std::string next;
};

class ChainSearch {
public:
    ChainSearch(const QZ6502CallGraph& graph, const std::map<std::string, QZ6502FrameUse>& uses)
        : graph_(graph), uses_(uses) {}

    // Walks with a stack of its own, so a long chain costs no native stack; the edges left form
    // no cycle, so every function is finished once.
    const Deepest& below(const std::string& start) {
        if (auto known = done_.find(start); known != done_.end()) return known->second;
        std::vector<std::string> path{start};
        while (!path.empty()) {
            const std::string name = path.back();
            if (done_.count(name)) {
                path.pop_back();
                continue;
            }
            bool waiting = false;
            forEachCallee(name, [&](uint64_t, const std::string& callee) {
                if (!done_.count(callee)) {
                    path.push_back(callee);
                    waiting = true;
                }
            });
            if (waiting) continue;
            Deepest deepest{uses_.at(name).frame, ""};
            forEachCallee(name, [&](uint64_t pushed, const std::string& callee) {
                const uint64_t bytes = uses_.at(name).frame + pushed + kReturnAddress + done_.at(callee).bytes;
                if (bytes > deepest.bytes) deepest = {bytes, callee};
            });
            done_[name] = deepest;
            path.pop_back();
        }
        return done_.at(start);
    }

private:
    template <class F>
    void forEachCallee(const std::string& caller, F&& visit) const {
        for (const QZ6502CallDepth& call : uses_.at(caller).calls)
            for (const std::string& callee : graph_.calleesOfInsn(*call.insn))
                if (uses_.count(callee) && !graph_.sameCycle(caller, callee)) visit(call.pushed, callee);
    }

    const QZ6502CallGraph& graph_;
    const std::map<std::string, QZ6502FrameUse>& uses_;
    std::map<std::string, Deepest> done_;
};

}  // namespace

void QZ6502Backend::noteHardwareStackUse(const QZIRModule& module, const QZ6502CallGraph& callGraph,
                                         const std::map<std::string, QZ6502FrameUse>& frameUses,
                                         QZDiagnosticEngine* diagnostics) {
    if (!diagnostics) return;
    for (const auto& fn : module.functions()) {
        auto use = frameUses.find(fn->name());
        if (use == frameUses.end() || !callGraph.isReentrant(fn->name())) continue;
        uint64_t level = 0;
        for (const QZ6502CallDepth& call : use->second.calls)
            for (const std::string& callee : callGraph.calleesOfInsn(*call.insn))
                if (callGraph.sameCycle(fn->name(), callee))
                    level = std::max(level, use->second.frame + call.pushed + kReturnAddress);
        if (level == 0) continue;
        diagnostics->emitNote(QZFormat("each level of '%@' takes %lu bytes of the 256-byte hardware stack",
                                       qzNameOf(fn->name()), level),
                              locationOf(fn->declaration()));
    }
    const QZIRFunctionPtr entry = entryFunctionOf(module);
    if (!entry || !frameUses.count(entry->name())) return;
    ChainSearch search(callGraph, frameUses);
    const uint64_t needed = kReturnAddress + search.below(entry->name()).bytes;
    if (needed <= kPushableBytes) return;
    std::string chain = qzNameOf(entry->name());
    for (std::string at = search.below(entry->name()).next; !at.empty(); at = search.below(at).next)
        chain += " -> " + qzNameOf(at);
    diagnostics->emitWarning(QZFormat("the calls %@ need about %lu of the 256 bytes of hardware stack", chain, needed),
                             locationOf(entry->declaration()));
}
