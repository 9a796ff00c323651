/*
 * Checks the IR of a module against numbered rules and reports each violation as text that starts
 * with the rule's number. verifyModule passes every function through the same sequence of checks,
 * which append to one shared message list; the module is valid when that list stays empty. A check
 * does not stop the ones after it, so a later check can meet IR that an earlier one has already
 * reported and has to cope with it. The checks take the function as const and keep no state
 * between calls, and most of their walking goes through forEachInsn.
 */
#include "ir/IRVerifier.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "common/Format.h"

namespace {

// A null or unnamed block reads as "?", so a message can be built even for a broken reference.
std::string nameOf(const QZIRBlock* block) { return block && block->name() ? *block->name() : "?"; }

// Visits phis first, then the body, then the terminator if there is one. Checks built on this
// therefore count what phis and terminators define and use as well.
template <class F>
void forEachInsn(const QZIRBlock& block, F&& f) {
    for (const auto& in : block.phiNodes()) f(*in);
    for (const auto& in : block.instructions()) f(*in);
    if (block.terminator()) f(*block.terminator());
}

// An id the function does not know counts as no memory value.
bool isMemValue(const QZIRFunction& fn, uint32_t id) {
    const QZIRValue* v = fn.borrowedValueForId(id);
    return v && v->type().is(QZIRTypeKind::Mem);
}

// Relies on the opcode numbering: the integer operations must stay contiguous from Add to URem and
// from And to Xor. An opcode inserted into either range becomes subject to the operand type rule.
bool isIntegerArithmetic(uint16_t opcode) {
    return (opcode >= QZIROpcodeNumber(QZIROpcode::Add) && opcode <= QZIROpcodeNumber(QZIROpcode::URem)) ||
           (opcode >= QZIROpcodeNumber(QZIROpcode::And) && opcode <= QZIROpcodeNumber(QZIROpcode::Xor));
}

// The ids that occur more than once, ascending, with their counts. Sorts the list it is given.
std::vector<std::pair<uint32_t, uint64_t>> repeatedIds(std::vector<uint32_t>& ids) {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    std::sort(ids.begin(), ids.end());
    // Sorting has put equal ids next to each other, so each pass takes one run from i to j. For 7,
    // 3, 7, 7 the sorted list is 3, 7, 7, 7; the run of 3 has length 1 and is dropped, the run of
    // 7 gives (7, 3).
    for (size_t i = 0; i < ids.size();) {
        size_t j = i + 1;
        while (j < ids.size() && ids[j] == ids[i]) ++j;
        if (j - i > 1) out.push_back({ids[i], j - i});
        i = j;
    }
    return out;
}

// The positions of a function's blocks in its list, found by address. A block listed twice is
// found at its first position; a block of no position (outside the function) is not found.
class BlockPositions {
public:
    static constexpr size_t kNone = SIZE_MAX;

    explicit BlockPositions(const QZIRFunction& fn) {
        byAddress_.reserve(fn.blocks().size());
        for (size_t b = 0; b < fn.blocks().size(); ++b) byAddress_.emplace_back(fn.blocks()[b].get(), b);
        // Pairs sort by address and then by position, so a block listed twice has its lowest
        // position first.
        std::sort(byAddress_.begin(), byAddress_.end());
    }
    size_t of(const QZIRBlock* block) const {
        // Position 0 is the smallest possible second member, so the search lands on the first
        // entry for this address, or on a greater address if the block is not listed.
        auto found = std::lower_bound(byAddress_.begin(), byAddress_.end(), std::make_pair(block, size_t{0}));
        return found != byAddress_.end() && found->first == block ? found->second : kNone;
    }

private:
    // Raw pointers: the table holds only while the function's block list stays unchanged.
    std::vector<std::pair<const QZIRBlock*, size_t>> byAddress_;
};

}  // namespace

// The order of the calls below fixes the order of the messages within a function.
bool QZIRVerifier::verifyModule(const QZIRModule& module, std::vector<std::string>* errors) {
    std::vector<std::string> messages;
    for (const auto& fnPtr : module.functions()) {
        const QZIRFunction& fn = *fnPtr;
        checkSingleDef(fn, messages);
        checkOperandTypes(fn, messages);
        checkTerminators(fn, messages);
        checkPhiPreds(fn, messages);
        checkMemorySingleUse(fn, messages);
        checkMemoryReachesOps(fn, messages);
        checkAddrOf(fn, messages);
        checkSymbolRefs(fn, module, messages);
        checkCallConv(fn, module, messages);
        checkReachability(fn, messages);
        checkFrame(fn, messages);
        checkDominance(fn, messages);
        checkLoadsThroughPointers(fn, messages);
        checkReturnTypes(fn, module, messages);
    }
    bool ok = messages.empty();
    // Replaces what the caller's list held, also on success, when it becomes empty. Callers that
    // only want the verdict may pass null.
    if (errors) *errors = std::move(messages);
    return ok;
}

// Counts over the whole function, so one id defined in two different branches is an error even
// though only one of them runs.
void QZIRVerifier::checkSingleDef(const QZIRFunction& fn, std::vector<std::string>& errors) {
    // Parameters and pinned locals are not counted: only instruction results and memory results.
    std::vector<uint32_t> defs;
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            // One instruction can define two values, a result and a memory token, and both draw on
            // the same id space.
            if (in.result()) defs.push_back(in.result()->valueId());
            if (in.memoryResult()) defs.push_back(in.memoryResult()->valueId());
        });
    }
    for (const auto& [id, count] : repeatedIds(defs))
        errors.push_back(QZFormat("§12.1: value %%%u in function '%@' is defined %lu times", id, fn.name(), count));
}

// Integer arithmetic must have two operands of one type and a result of that type. The result is
// compared with the first operand only, as the other comparison ties the second to it.
void QZIRVerifier::checkOperandTypes(const QZIRFunction& fn, std::vector<std::string>& errors) {
    // Gives null for anything but a use of a known value, so immediates and unknown ids are left
    // out of the comparison.
    auto standsFor = [&](const QZIROperand& op) -> const QZIRValue* {
        return op.kind == QZIROperandKind::Use ? fn.borrowedValueForId(op.valueId) : nullptr;
    };
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            if (!isIntegerArithmetic(in.opcode()) || in.operands().size() < 2) return;
            auto a = standsFor(in.operands()[0]);
            auto c = standsFor(in.operands()[1]);
            if (a && c && !typesMatch(&a->type(), &c->type()))
                errors.push_back(QZFormat("§12.2: %@ in '%@' has operands of different types", mnemonic(in.opcode()),
                                          fn.name()));
            if (in.result() && a && !typesMatch(&a->type(), &in.result()->type()))
                errors.push_back(QZFormat("§12.2: %@ in '%@' result type differs from operand type",
                                          mnemonic(in.opcode()), fn.name()));
        });
    }
}

// A block keeps its terminator apart from its body, so a missing one, an extra one in the body and
// an instruction appended behind it are three separate tests.
void QZIRVerifier::checkTerminators(const QZIRFunction& fn, std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        if (!b->terminator()) {
            errors.push_back(QZFormat("§12.3: block '%@' in '%@' has no terminator", nameOf(b.get()), fn.name()));
            // The other two rules presuppose a terminator, so the block gets just this one
            // message.
            continue;
        }
        bool second = std::any_of(b->instructions().begin(), b->instructions().end(),
                                  [](const QZIRInsnPtr& in) { return in->isTerminator(); });
        if (second)
            errors.push_back(
                QZFormat("§12.3: block '%@' in '%@' contains a second terminator", nameOf(b.get()), fn.name()));
        if (b->hasInstructionAfterTerminator())
            errors.push_back(QZFormat("§12.3: block '%@' in '%@' has an instruction after its terminator",
                                      nameOf(b.get()), fn.name()));
    }
}

// A phi holds pairs of block and value, one per incoming edge, and pair i must name predecessor i.
// Edges are counted, not blocks: if A names J in both arms of its branch and B, listed after A,
// jumps to J, the predecessors of J are A, A, B and its phis need three pairs in that order.
void QZIRVerifier::checkPhiPreds(const QZIRFunction& fn, std::vector<std::string>& errors) {
    // Canonical predecessor order: blocks in function order, then terminator operands in order,
    // without deduplication.
    // Only the phis are checked, so a function without any has nothing to look at.
    if (std::all_of(fn.blocks().begin(), fn.blocks().end(), [](const QZIRBlockPtr& b) { return b->phiNodes().empty(); }))
        return;
    const BlockPositions positions(fn);
    // Indexed by block position. The loops below fill it in canonical order by themselves, so it
    // needs no sorting.
    std::vector<std::vector<const QZIRBlock*>> preds(fn.blocks().size());
    for (const auto& b : fn.blocks()) {
        if (!b->terminator()) continue;
        for (const auto& op : b->terminator()->operands()) {
            if (op.kind != QZIROperandKind::Block) continue;
            auto target = op.block();
            if (!target) continue;
            // An edge to a block outside the function is dropped, as there is no list to put it
            // in.
            if (const size_t position = positions.of(target.get()); position != BlockPositions::kNone)
                preds[position].push_back(b.get());
        }
    }
    for (const auto& b : fn.blocks()) {
        if (b->phiNodes().empty()) continue;
        // The block comes from the function's own list, so its position is always found and the
        // index is valid.
        const auto& p = preds[positions.of(b.get())];
        for (const auto& phi : b->phiNodes()) {
            if (!phi->is(QZIROpcode::Phi)) continue;
            // The block reference of pair i is operand 2*i, so 6 operands make 3 pairs.
            size_t n = phi->operands().size() / 2;
            if (n != p.size()) {
                errors.push_back(QZFormat("§12.4: phi in '%@/%@' has %lu operand(s) but block has %lu pred(s)",
                                          fn.name(), nameOf(b.get()), n, p.size()));
                // The comparison below indexes p by pair and would run past its end if the phi had
                // more pairs than the block has predecessors.
                continue;
            }
            for (size_t i = 0; i < n; ++i) {
                const auto& op = phi->operands()[2 * i];
                if (op.kind != QZIROperandKind::Block) continue;
                auto ref = op.block();
                // A reference whose block is gone is null and differs from every predecessor, so
                // it is reported under the name "?".
                if (ref.get() != p[i])
                    errors.push_back(QZFormat("§12.4: phi in '%@/%@' pair %lu refs '%@' but pred %lu is '%@'",
                                              fn.name(), nameOf(b.get()), i, nameOf(ref.get()), i, nameOf(p[i])));
            }
        }
    }
}

// A memory token stands for one state of memory, so within a block it may be consumed once. The
// count restarts for each block, because different successors may each continue from the same
// token. If two instructions of a block take %5, the list is 5, 5 and the message says 2 times.
void QZIRVerifier::checkMemorySingleUse(const QZIRFunction& fn, std::vector<std::string>& errors) {
    std::vector<uint32_t> uses;
    for (const auto& b : fn.blocks()) {
        uses.clear();
        forEachInsn(*b, [&](const QZIRInsn& in) {
            for (const auto& op : in.operands())
                if (op.kind == QZIROperandKind::Use && isMemValue(fn, op.valueId)) uses.push_back(op.valueId);
        });
        // Fewer than two uses cannot contain a repeat.
        if (uses.size() < 2) continue;
        for (const auto& [id, count] : repeatedIds(uses))
            errors.push_back(
                QZFormat("§12.5: memory token %%%u in '%@/%@' is consumed %lu times within a single block", id,
                         fn.name(), nameOf(b.get()), count));
    }
}

// Keeps memory operations on the token chain: each must take a token and, if it touches memory,
// produce the next one. Without the input, nothing would order the operation after earlier writes.
void QZIRVerifier::checkMemoryReachesOps(const QZIRFunction& fn, std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            if (!opcodeNeedsMemInput(in.opcode())) return;
            bool hasMemInput = std::any_of(in.operands().begin(), in.operands().end(), [&](const QZIROperand& op) {
                return op.kind == QZIROperandKind::Use && isMemValue(fn, op.valueId);
            });
            // Widened to int to match the %d in the messages.
            int opcode = in.opcode();
            if (!hasMemInput)
                errors.push_back(QZFormat("§12.6: %@ in '%@/%@' (op=%d, %lu operands) touches memory but has no Mem input",
                                          mnemonic(in.opcode()), fn.name(), nameOf(b.get()), opcode,
                                          in.operands().size()));
            // Tests the narrower predicate, since Return consumes a token without having to
            // produce one.
            if (QZIROpcodeTouchesMemory(in.opcode()) && !in.memoryResult())
                errors.push_back(QZFormat("§12.6: %@ in '%@/%@' (op=%d) touches memory but produces no Mem output",
                                          mnemonic(in.opcode()), fn.name(), nameOf(b.get()), opcode));
        });
    }
}

// An address can be taken only of something with a place in memory: a symbol, a pinned local or a
// parameter. Only the first operand is looked at.
void QZIRVerifier::checkAddrOf(const QZIRFunction& fn, std::vector<std::string>& errors) {
    // Built at the first AddrOf of a value: most functions take no address.
    std::optional<std::unordered_set<uint32_t>> pinned;
    auto isPinned = [&](uint32_t id) {
        // The optional tells a set not yet built from one that is empty, so a function without
        // pinned locals does not rebuild it on each query.
        if (!pinned) {
            pinned.emplace();
            for (const auto& local : fn.frameInfo().pinnedLocals) pinned->insert(local->valueId());
        }
        return pinned->count(id) != 0;
    };
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            if (!in.is(QZIROpcode::AddrOf) || in.operands().empty()) return;
            const auto& op = in.operands()[0];
            // Any symbol passes here; whether its id resolves is left to checkSymbolRefs.
            if (op.kind == QZIROperandKind::Sym) return;
            if (op.kind == QZIROperandKind::Use) {
                if (isPinned(op.valueId)) return;
                const QZIRValue* v = fn.borrowedValueForId(op.valueId);
                // A def site without a live block counts as a parameter, which is how parameters
                // get through although they are not in the pinned list.
                if (v && v->defSite()->isParameter()) return;
                errors.push_back(QZFormat("§12.7: AddrOf in '%@/%@' targets %%%u which is not a Sym or pinned local",
                                          fn.name(), nameOf(b.get()), op.valueId));
                return;
            }
            errors.push_back(
                QZFormat("§12.7: AddrOf in '%@/%@' has non-Sym non-Use operand", fn.name(), nameOf(b.get())));
        });
    }
}

// Looks at the operands of every instruction, not just calls, so that a symbol id is known to
// resolve wherever it occurs.
void QZIRVerifier::checkSymbolRefs(const QZIRFunction& fn, const QZIRModule& module,
                                   std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            for (const auto& op : in.operands())
                if (op.kind == QZIROperandKind::Sym && !module.symbolForId(op.symbolId))
                    errors.push_back(QZFormat("§12.8: instruction in '%@/%@' references unresolved symbol id %lu",
                                              fn.name(), nameOf(b.get()), op.symbolId));
        });
    }
}

// The call opcode must agree with the attributes of the symbol it calls. A missing attribute reads
// as false, so a symbol without attributes accepts only a plain Call.
void QZIRVerifier::checkCallConv(const QZIRFunction& fn, const QZIRModule& module, std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            bool call = in.is(QZIROpcode::Call), cloakedCall = in.is(QZIROpcode::CallCloaked),
                 bankedCall = in.is(QZIROpcode::CallBanked) || in.is(QZIROpcode::CallBankedIndirect);
            if (!(call || cloakedCall || bankedCall) || in.operands().empty()) return;
            const auto& callee = in.operands()[0];
            // A callee that is computed has no symbol, and so no attributes to compare with.
            if (callee.kind != QZIROperandKind::Sym) return;
            auto sym = module.symbolForId(callee.symbolId);
            // checkSymbolRefs already reports an unresolved id.
            if (!sym) return;
            bool cloaked = sym->attribute("cloaked"), banked = sym->attribute("banked");
            if (cloakedCall && !cloaked)
                errors.push_back(QZFormat("§12.9: CallCloaked in '%@' targets '%@' whose attributes say cloaked: false",
                                          fn.name(), sym->name));
            if (bankedCall && !banked)
                errors.push_back(QZFormat("§12.9: CallBanked in '%@' targets '%@' whose attributes say banked: false",
                                          fn.name(), sym->name));
            // A symbol with both attributes is reported as cloaked, since that is tested first.
            if (call && (cloaked || banked))
                errors.push_back(QZFormat("§12.9: plain Call in '%@' targets '%@' which is %@", fn.name(), sym->name,
                                          cloaked ? "cloaked" : "banked"));
        });
    }
}

// Walks from the entry along the block operands of terminators, with an explicit work list so that
// a long chain of blocks costs no call depth.
void QZIRVerifier::checkReachability(const QZIRFunction& fn, std::vector<std::string>& errors) {
    // The function's own blocks are marked by position; a jump out of the function (malformed)
    // is followed all the same, through a set of such blocks.
    const BlockPositions positions(fn);
    std::vector<char> visited(fn.blocks().size(), 0);
    std::unordered_set<const QZIRBlock*> visitedOutside;
    std::vector<const QZIRBlock*> work;
    auto visit = [&](const QZIRBlock* block) {
        const size_t position = positions.of(block);
        // exchange returns the old mark, so first is true on the first visit only. Blocks are
        // marked when queued rather than when taken out, so each enters the work list at most once
        // and loops in the control flow end.
        const bool first = position != BlockPositions::kNone ? !std::exchange(visited[position], 1)
                                                             : visitedOutside.insert(block).second;
        if (first) work.push_back(block);
    };
    visit(fn.entryBlock().get());
    while (!work.empty()) {
        const QZIRBlock* b = work.back();
        work.pop_back();
        // A block without a terminator leads nowhere, so the walk simply ends there.
        if (!b->terminator()) continue;
        for (const auto& op : b->terminator()->operands()) {
            if (op.kind != QZIROperandKind::Block) continue;
            if (auto target = op.block()) visit(target.get());
        }
    }
    for (const auto& b : fn.blocks())
        if (b != fn.entryBlock() && !visited[positions.of(b.get())])
            errors.push_back(
                QZFormat("§12.10: block '%@' in '%@' is unreachable from entry", nameOf(b.get()), fn.name()));
}

// The declared size must be the plain sum of the pinned locals' widths, without padding for
// alignment: an I32 and a U8 need a declared size of 5, not 8.
void QZIRVerifier::checkFrame(const QZIRFunction& fn, std::vector<std::string>& errors) {
    uint32_t sum = 0;
    for (const auto& local : fn.frameInfo().pinnedLocals) sum += local->type().byteWidth();
    if (sum != fn.frameInfo().pinnedLocalSize)
        errors.push_back(QZFormat("§12.11: function '%@' declares frame size %u but pinned locals sum to %u",
                                  fn.name(), fn.frameInfo().pinnedLocalSize, sum));
}

// Same order as forEachInsn, but returns shared pointers that keep the instructions alive after
// the block changes.
std::vector<QZIRInsnPtr> QZIRVerifier::allInsnsInBlock(const QZIRBlock& block) {
    std::vector<QZIRInsnPtr> all(block.phiNodes());
    all.insert(all.end(), block.instructions().begin(), block.instructions().end());
    if (block.terminator()) all.push_back(block.terminator());
    return all;
}

// Lists each target once, in the order the terminator first names it. Phi pairs follow edges with
// their repeats, so this list cannot stand in for the predecessor lists of checkPhiPreds.
std::vector<QZIRBlockPtr> QZIRVerifier::successorsOfBlock(const QZIRBlock& block) {
    std::vector<QZIRBlockPtr> out;
    if (!block.terminator()) return out;
    std::unordered_set<const QZIRBlock*> seen;  // a wide terminator must not cost its square
    for (const auto& op : block.terminator()->operands()) {
        if (op.kind != QZIROperandKind::Block) continue;
        auto target = op.block();
        if (target && seen.insert(target.get()).second) out.push_back(target);
    }
    return out;
}

// Null stands for an absent type and matches only null. A pointer without a pointee therefore
// differs from a pointer whose pointee is Void, although both may read as Void elsewhere.
bool QZIRVerifier::typesMatch(const QZIRType* a, const QZIRType* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->kind() != b->kind()) return false;
    if (a->is(QZIRTypeKind::Ptr))
        return a->windowId() == b->windowId() && typesMatch(a->pointeeType().get(), b->pointeeType().get());
    // Stricter than operator==, which also accepts separate layout objects with equal contents;
    // here the object itself must be shared.
    if (a->is(QZIRTypeKind::Agg)) return a->layout() == b->layout();
    return true;
}

// Every opcode outside integer arithmetic reads as "Op", so the memory messages print the opcode's
// number beside it.
std::string QZIRVerifier::mnemonic(uint16_t opcode) {
    if (isIntegerArithmetic(opcode)) return std::string(QZIROpcodeMnemonic(opcode));
    return "Op";
}

// Return is included so that the last memory state of a function has a consumer and the writes
// leading to it stay on the chain.
bool QZIRVerifier::opcodeNeedsMemInput(uint16_t opcode) {
    return QZIROpcodeTouchesMemory(opcode) || opcode == QZIROpcodeNumber(QZIROpcode::Return);
}
