#include "codegen6502/CallGraph.h"

#include <algorithm>
#include <cctype>

#include "codegen6502/InlineAsm.h"
#include "codegen6502/ProgramLabels.h"
#include "ir/IRModule.h"

namespace {

constexpr std::string_view kDeallocSuffix = "$dealloc";

bool isDealloc(const std::string& name) {
    return name.size() >= kDeallocSuffix.size() &&
           name.compare(name.size() - kDeallocSuffix.size(), kDeallocSuffix.size(), kDeallocSuffix) == 0;
}

bool isDirectCall(const QZIRInsn& insn) {
    return insn.is(QZIROpcode::Call) || insn.is(QZIROpcode::CallCloaked) || insn.is(QZIROpcode::CallBanked);
}

bool isPointerCall(const QZIRInsn& insn) {
    return insn.is(QZIROpcode::CallIndirect) || insn.is(QZIROpcode::CallBankedIndirect);
}

template <class F>
void forEachInsn(const QZIRFunction& fn, F&& visit) {
    for (const auto& block : fn.blocks()) {
        for (const auto& insn : block->instructions()) visit(*insn);
        if (block->terminator()) visit(*block->terminator());
    }
}

// Every name an inline-assembly text could use as a label or operand.
template <class F>
void forEachAsmWord(const std::string& text, F&& visit) {
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    for (size_t k = 0; k < text.size();) {
        if (!wordChar(text[k])) {
            ++k;
            continue;
        }
        size_t end = k;
        while (end < text.size() && wordChar(text[end])) ++end;
        visit(text.substr(k, end - k));
        k = end;
    }
}

}  // namespace

QZ6502CallGraph::QZ6502CallGraph(const QZIRModule& module) : module_(module) {
    for (const auto& fn : module.functions()) {
        if (fn->blocks().empty()) continue;
        defined_.insert(fn->name());
        if (isDealloc(fn->name())) deallocs_.insert(fn->name());
    }
    for (const auto& symbol : module.symbols()) {
        for (size_t slot = 0; slot < symbol->vtableEntryNames.size(); ++slot)
            if (defined_.count(symbol->vtableEntryNames[slot]))
                methodsBySlot_[static_cast<int64_t>(slot)].insert(symbol->vtableEntryNames[slot]);
        for (const auto& name : symbol->initialAddressNames)
            if (defined_.count(name)) addressTaken_.insert(name);
    }
    // A function named anywhere but as the target of a direct call has its address taken.
    for (const auto& fn : module.functions())
        forEachInsn(*fn, [&](const QZIRInsn& insn) {
            if (insn.is(QZIROpcode::Asm)) {
                holdsInlineAssembly_ = true;
                if (!fn->blocks().empty()) holdsAssembly_.insert(fn->name());
            }
            const auto& ops = insn.operands();
            for (size_t k = isDirectCall(insn) ? 1 : 0; k < ops.size(); ++k) {
                if (ops[k].kind != QZIROperandKind::Sym) continue;
                auto symbol = module.symbolForId(ops[k].symbolId);
                if (symbol && defined_.count(symbol->name)) addressTaken_.insert(symbol->name);
            }
        });
    for (const auto& fn : module.functions()) {
        if (fn->blocks().empty()) continue;
        std::set<std::string>& reached = callees_[fn->name()];
        // While a dealloc runs, the runtime puts off the deallocs its releases would start.
        const bool inDealloc = isDealloc(fn->name());
        forEachInsn(*fn, [&](const QZIRInsn& insn) {
            if (inDealloc && insn.is(QZIROpcode::Release)) return;
            const std::set<std::string> callees = calleesOfInsn(insn);
            reached.insert(callees.begin(), callees.end());
        });
    }
    findCycles();
    if (holdsInlineAssembly_) findReachedFromAssembly();
    findRepeatedlyRun();
}

// Inline assembly may JSR to any function it names, and to any whose address the program takes,
// without the caller saving its zero page: those functions, and all they call in turn, run while
// the assembly's function may hold values in zero page.
void QZ6502CallGraph::findReachedFromAssembly() {
    std::map<std::string, std::string> byLabel;
    for (const auto& name : defined_) byLabel[QZ6502ProgramLabel(name, true)] = name;
    std::vector<std::string> work(addressTaken_.begin(), addressTaken_.end());
    for (const auto& fn : module_.functions())
        forEachInsn(*fn, [&](const QZIRInsn& insn) {
            if (!insn.is(QZIROpcode::Asm)) return;
            for (const auto& operand : insn.operands()) {
                if (operand.kind != QZIROperandKind::ConstAgg) continue;
                auto text = QZ6502AsmTextOfConstant(module_, operand.constantId);
                if (!text) continue;
                forEachAsmWord(*text, [&](const std::string& word) {
                    if (auto found = byLabel.find(word); found != byLabel.end()) work.push_back(found->second);
                });
            }
        });
    addWithAllTheyCall(std::move(work), reachedFromAssembly_);
}

std::set<std::string> QZ6502CallGraph::calleesOfInsn(const QZIRInsn& insn) const {
    const auto& ops = insn.operands();
    if (isDirectCall(insn) && !ops.empty() && ops[0].kind == QZIROperandKind::Sym) {
        auto symbol = module_.symbolForId(ops[0].symbolId);
        if (symbol && defined_.count(symbol->name)) return {symbol->name};
        return {};
    }
    if (insn.is(QZIROpcode::VTblDispatch) && ops.size() > 1) {
        auto methods = methodsBySlot_.find(ops[1].intValue);
        return methods == methodsBySlot_.end() ? std::set<std::string>{} : methods->second;
    }
    if (isPointerCall(insn)) return addressTaken_;
    if (insn.is(QZIROpcode::Release)) return deallocs_;
    return {};
}

bool QZ6502CallGraph::sameCycle(const std::string& a, const std::string& b) const {
    if (a == b) return true;
    auto first = component_.find(a), second = component_.find(b);
    return first != component_.end() && second != component_.end() && first->second == second->second &&
           reentrant_.count(a);
}

const std::set<std::string>& QZ6502CallGraph::calleesOf(const std::string& caller) const {
    static const std::set<std::string> none;
    auto found = callees_.find(caller);
    return found == callees_.end() ? none : found->second;
}

namespace {

// Tarjan's strongly connected components of a graph given as edge lists, with an explicit stack
// so that a long chain costs no native stack. Returns, per node, the number of its component (the
// root's) and whether it lies on a cycle: a component of more than one node, or an edge to itself.
struct Components {
    std::vector<size_t> component;
    std::vector<char> onCycle;
};

Components stronglyConnected(const std::vector<std::vector<size_t>>& edges) {
    const size_t count = edges.size();
    Components found{std::vector<size_t>(count, 0), std::vector<char>(count, 0)};
    constexpr size_t kUnvisited = SIZE_MAX;
    std::vector<size_t> index(count, kUnvisited), low(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<size_t> stack;
    size_t counter = 0;
    struct Frame {
        size_t v;
        size_t next;
    };
    for (size_t root = 0; root < count; ++root) {
        if (index[root] != kUnvisited) continue;
        std::vector<Frame> frames{{root, 0}};
        index[root] = low[root] = counter++;
        stack.push_back(root);
        onStack[root] = 1;
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const size_t v = frame.v;
            if (frame.next < edges[v].size()) {
                const size_t w = edges[v][frame.next++];
                if (index[w] == kUnvisited) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = 1;
                    frames.push_back({w, 0});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            if (low[v] == index[v]) {
                std::vector<size_t> members;
                size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = 0;
                    members.push_back(w);
                } while (w != v);
                const bool selfEdge = std::find(edges[v].begin(), edges[v].end(), v) != edges[v].end();
                for (size_t member : members) {
                    found.component[member] = v;
                    found.onCycle[member] = members.size() > 1 || selfEdge;
                }
            }
            frames.pop_back();
            if (!frames.empty()) low[frames.back().v] = std::min(low[frames.back().v], low[v]);
        }
    }
    return found;
}

// The blocks of a function that lie on a loop of its control flow.
std::vector<char> blocksInLoops(const QZIRFunction& fn) {
    const auto& blocks = fn.blocks();
    std::map<const QZIRBlock*, size_t> position;
    for (size_t b = 0; b < blocks.size(); ++b) position[blocks[b].get()] = b;
    std::vector<std::vector<size_t>> edges(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto& term = blocks[b]->terminator();
        if (!term) continue;
        for (const auto& operand : term->operands()) {
            if (operand.kind != QZIROperandKind::Block || !operand.block()) continue;
            if (auto found = position.find(operand.block().get()); found != position.end())
                edges[b].push_back(found->second);
        }
    }
    return stronglyConnected(edges).onCycle;
}

}  // namespace

// A function is re-entrant when it lies on a cycle of calls: its component holds another
// function too, or it calls itself.
void QZ6502CallGraph::findCycles() {
    std::vector<const std::string*> names;
    std::map<std::string, size_t> number;
    for (const auto& [name, reached] : callees_) {
        number[name] = names.size();
        names.push_back(&name);
    }
    std::vector<std::vector<size_t>> edges(names.size());
    for (size_t v = 0; v < names.size(); ++v)
        for (const auto& callee : callees_.at(*names[v]))
            if (auto found = number.find(callee); found != number.end()) edges[v].push_back(found->second);
    const Components found = stronglyConnected(edges);
    for (size_t v = 0; v < names.size(); ++v) {
        component_[*names[v]] = found.component[v];
        if (found.onCycle[v]) reentrant_.insert(*names[v]);
    }
}

// A function runs more than once per run of the program when it is re-entrant, when a call in a
// loop reaches it, when inline assembly may call it (perhaps in a loop of its own), or when a
// function that runs more than once calls it.
void QZ6502CallGraph::findRepeatedlyRun() {
    std::vector<std::string> work(reentrant_.begin(), reentrant_.end());
    work.insert(work.end(), reachedFromAssembly_.begin(), reachedFromAssembly_.end());
    for (const auto& fn : module_.functions()) {
        if (fn->blocks().empty()) continue;
        const std::vector<char> inLoop = blocksInLoops(*fn);
        const bool inDealloc = isDealloc(fn->name());
        for (size_t b = 0; b < fn->blocks().size(); ++b) {
            if (!inLoop[b]) continue;
            const QZIRBlock& block = *fn->blocks()[b];
            auto visit = [&](const QZIRInsn& insn) {
                if (inDealloc && insn.is(QZIROpcode::Release)) return;
                for (const std::string& callee : calleesOfInsn(insn)) work.push_back(callee);
            };
            for (const auto& insn : block.instructions()) visit(*insn);
            if (block.terminator()) visit(*block.terminator());
        }
    }
    addWithAllTheyCall(std::move(work), runsRepeatedly_);
}

void QZ6502CallGraph::addWithAllTheyCall(std::vector<std::string> work, std::set<std::string>& into) const {
    while (!work.empty()) {
        const std::string name = std::move(work.back());
        work.pop_back();
        if (!into.insert(name).second) continue;
        const auto& reached = calleesOf(name);
        work.insert(work.end(), reached.begin(), reached.end());
    }
}
