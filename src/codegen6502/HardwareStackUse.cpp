// What a program's calls take of the 6502's one-page hardware stack, told before it runs. Every
// frame's size is known once its function is emitted, and so is what each call pushes on top of
// it (saved zero page and arguments) before its JSR adds the return address. Along the call graph
// with the calls inside a cycle left out, the deepest chain from the entry is a sum of those: where
// it needs more than the page holds, a warning names the chain. A recursion's depth is not known
// before the run, so each function on a cycle of calls gets a note of what one trip round the
// cycle takes: one level of the recursion, whether the function calls itself or the cycle runs
// through several functions (expr -> term -> atom -> expr).
#include <algorithm>
#include <optional>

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

// One trip round a cycle of calls: the functions in call order (the last calls the first again)
// and the hardware stack the trip takes.
struct Trip {
    std::vector<std::string> functions;
    uint64_t bytes = 0;
};

// The calls between functions of one cycle, each with what it takes: the caller's frame, the most
// any of its calls that may reach the callee pushes, and the return address.
class CycleSearch {
public:
    CycleSearch(const QZIRModule& module, const QZ6502CallGraph& graph,
                const std::map<std::string, QZ6502FrameUse>& uses) {
        for (const auto& fn : module.functions()) {
            auto use = uses.find(fn->name());
            if (use == uses.end() || !graph.isReentrant(fn->name())) continue;
            number_.emplace(fn->name(), names_.size());
            names_.push_back(fn->name());
        }
        calls_.resize(names_.size());
        for (size_t caller = 0; caller < names_.size(); ++caller) {
            const QZ6502FrameUse& use = uses.at(names_[caller]);
            std::map<size_t, uint64_t> costliest;
            for (const QZ6502CallDepth& call : use.calls)
                for (const std::string& callee : graph.calleesOfInsn(*call.insn)) {
                    auto found = number_.find(callee);
                    if (found == number_.end() || !graph.sameCycle(names_[caller], callee)) continue;
                    uint64_t& bytes = costliest[found->second];
                    bytes = std::max(bytes, use.frame + call.pushed + kReturnAddress);
                }
            calls_[caller].assign(costliest.begin(), costliest.end());
        }
    }

    // The costliest trip found from the function back to itself through functions met once,
    // or none when it calls nothing of its cycle. The trips through a large cycle of many calls
    // can be too many to walk: the search stops after a fixed number of steps with the costliest
    // found by then, which the note names with its true cost.
    std::optional<Trip> costliestThrough(const std::string& name) const {
        auto start = number_.find(name);
        if (start == number_.end()) return std::nullopt;
        struct Step {
            size_t function;
            size_t nextCall;
            uint64_t bytes;  // of the trip up to this function
        };
        std::vector<Step> path{{start->second, 0, 0}};
        std::vector<char> onPath(names_.size(), 0);
        onPath[start->second] = 1;
        std::optional<Trip> best;
        for (uint64_t steps = 0; !path.empty() && steps < kSearchSteps; ++steps) {
            Step& at = path.back();
            if (at.nextCall == calls_[at.function].size()) {
                onPath[at.function] = 0;
                path.pop_back();
                continue;
            }
            const auto [callee, bytes] = calls_[at.function][at.nextCall++];
            const uint64_t total = at.bytes + bytes;
            if (callee == start->second) {
                if (!best || total > best->bytes) {
                    best = Trip{{}, total};
                    for (const Step& step : path) best->functions.push_back(names_[step.function]);
                }
            } else if (!onPath[callee]) {
                onPath[callee] = 1;
                path.push_back({callee, 0, total});
            }
        }
        return best;
    }

private:
    static constexpr uint64_t kSearchSteps = 100000;

    std::vector<std::string> names_;
    std::map<std::string, size_t> number_;
    std::vector<std::vector<std::pair<size_t, uint64_t>>> calls_;
};

std::string tripNote(const Trip& trip) {
    if (trip.functions.size() == 1)
        return QZFormat("each level of '%@' takes %lu bytes of the 256-byte hardware stack",
                        qzNameOf(trip.functions.front()), trip.bytes);
    std::string cycle;
    for (const std::string& name : trip.functions) cycle += qzNameOf(name) + " -> ";
    cycle += qzNameOf(trip.functions.front());
    return QZFormat("each trip round the cycle of calls %@ takes %lu bytes of the 256-byte hardware stack", cycle,
                    trip.bytes);
}

}  // namespace

void QZ6502Backend::noteHardwareStackUse(const QZIRModule& module, const QZ6502CallGraph& callGraph,
                                         const std::map<std::string, QZ6502FrameUse>& frameUses,
                                         QZDiagnosticEngine* diagnostics) {
    if (!diagnostics) return;
    const CycleSearch cycles(module, callGraph, frameUses);
    for (const auto& fn : module.functions())
        if (const std::optional<Trip> trip = cycles.costliestThrough(fn->name()))
            diagnostics->emitNote(tripNote(*trip), locationOf(fn->declaration()));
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
