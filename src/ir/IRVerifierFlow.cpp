// The verifier's rules on where values are used and what they are: a use must be dominated by
// its definition, a Load reads through a pointer, and a Return gives what the function returns.
#include <unordered_map>

#include "common/Format.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"

namespace {

std::string blockNameOf(const QZIRBlock* block) { return block && block->name() ? *block->name() : "?"; }

constexpr size_t kNoBlock = SIZE_MAX;

// The dominator tree of a function's blocks reachable from its entry (Cooper, Harvey and
// Kennedy's iteration over reverse postorder), numbered so that one query is two comparisons.
class Dominators {
public:
    explicit Dominators(const QZIRFunction& fn) {
        const auto& blocks = fn.blocks();
        const size_t n = blocks.size();
        for (size_t b = 0; b < n; ++b) position_.emplace(blocks[b].get(), b);
        successors_.resize(n);
        for (size_t b = 0; b < n; ++b) {
            if (!blocks[b]->terminator()) continue;
            for (const auto& op : blocks[b]->terminator()->operands()) {
                if (op.kind != QZIROperandKind::Block) continue;
                const size_t target = positionOf(op.block().get());
                if (target != kNoBlock) successors_[b].push_back(target);
            }
        }
        const size_t entry = positionOf(fn.entryBlock().get());
        if (entry == kNoBlock) return;
        orderFrom(entry);
        computeIdoms(entry);
        numberTree(entry);
    }

    size_t positionOf(const QZIRBlock* block) const {
        auto it = position_.find(block);
        return it == position_.end() ? kNoBlock : it->second;
    }
    bool reachable(size_t block) const { return block < rpoIndex_.size() && rpoIndex_[block] != kNoBlock; }
    bool dominates(size_t a, size_t b) const {
        return reachable(a) && reachable(b) && enter_[a] <= enter_[b] && leave_[b] <= leave_[a];
    }

private:
    void orderFrom(size_t entry) {
        const size_t n = successors_.size();
        rpoIndex_.assign(n, kNoBlock);
        std::vector<char> seen(n, 0);
        std::vector<std::pair<size_t, size_t>> stack{{entry, 0}};
        seen[entry] = 1;
        std::vector<size_t> postorder;
        while (!stack.empty()) {
            auto& [block, next] = stack.back();
            if (next < successors_[block].size()) {
                const size_t target = successors_[block][next++];
                if (!seen[target]) {
                    seen[target] = 1;
                    stack.emplace_back(target, 0);
                }
                continue;
            }
            postorder.push_back(block);
            stack.pop_back();
        }
        rpo_.assign(postorder.rbegin(), postorder.rend());
        for (size_t i = 0; i < rpo_.size(); ++i) rpoIndex_[rpo_[i]] = i;
    }

    void computeIdoms(size_t entry) {
        const size_t n = successors_.size();
        std::vector<std::vector<size_t>> predecessors(n);
        for (size_t b : rpo_)
            for (size_t target : successors_[b]) predecessors[target].push_back(b);
        idom_.assign(n, kNoBlock);
        idom_[entry] = entry;
        auto intersect = [&](size_t a, size_t b) {
            while (a != b) {
                while (rpoIndex_[a] > rpoIndex_[b]) a = idom_[a];
                while (rpoIndex_[b] > rpoIndex_[a]) b = idom_[b];
            }
            return a;
        };
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = 1; i < rpo_.size(); ++i) {
                const size_t b = rpo_[i];
                size_t chosen = kNoBlock;
                for (size_t p : predecessors[b]) {
                    if (idom_[p] == kNoBlock) continue;
                    chosen = chosen == kNoBlock ? p : intersect(p, chosen);
                }
                if (chosen != idom_[b]) {
                    idom_[b] = chosen;
                    changed = true;
                }
            }
        }
    }

    void numberTree(size_t entry) {
        const size_t n = successors_.size();
        std::vector<std::vector<size_t>> children(n);
        for (size_t b : rpo_)
            if (b != entry) children[idom_[b]].push_back(b);
        enter_.assign(n, 0);
        leave_.assign(n, 0);
        size_t clock = 0;
        std::vector<std::pair<size_t, size_t>> stack{{entry, 0}};
        enter_[entry] = clock++;
        while (!stack.empty()) {
            auto& [block, next] = stack.back();
            if (next < children[block].size()) {
                const size_t child = children[block][next++];
                enter_[child] = clock++;
                stack.emplace_back(child, 0);
                continue;
            }
            leave_[block] = clock++;
            stack.pop_back();
        }
    }

    std::unordered_map<const QZIRBlock*, size_t> position_;
    std::vector<std::vector<size_t>> successors_;
    std::vector<size_t> rpo_, rpoIndex_, idom_, enter_, leave_;
};

// Where each value an instruction defines stands: block position and place in the block's walk
// order (phis, instructions, terminator). The first definition counts (§12.1 reports others).
struct DefinitionPlace {
    size_t block;
    size_t order;
};

}  // namespace

void QZIRVerifier::checkDominance(const QZIRFunction& fn, std::vector<std::string>& errors) {
    const Dominators dominators(fn);
    // Memory tokens are not looked at: the lowering carries the token of a loop body or of a
    // branch arm past the join without a phi, and the backends order memory operations by their
    // place in the code, not by the token.
    std::unordered_map<uint32_t, DefinitionPlace> definitions;
    for (size_t b = 0; b < fn.blocks().size(); ++b) {
        const auto all = allInsnsInBlock(*fn.blocks()[b]);
        for (size_t k = 0; k < all.size(); ++k)
            if (all[k]->result() && !all[k]->result()->type().is(QZIRTypeKind::Mem))
                definitions.try_emplace(all[k]->result()->valueId(), DefinitionPlace{b, k});
    }
    auto report = [&](uint32_t id, const QZIRBlock& block, const DefinitionPlace& place) {
        errors.push_back(QZFormat("§12.12: %%%u in '%@/%@' is used where its definition in '%@' does not dominate the "
                                  "use",
                                  id, fn.name(), blockNameOf(&block), blockNameOf(fn.blocks()[place.block].get())));
    };
    for (size_t b = 0; b < fn.blocks().size(); ++b) {
        // A block the entry does not reach is reported by §12.10; its uses are not looked at.
        if (!dominators.reachable(b)) continue;
        const QZIRBlock& block = *fn.blocks()[b];
        const auto all = allInsnsInBlock(block);
        for (size_t k = 0; k < all.size(); ++k) {
            const QZIRInsn& in = *all[k];
            const auto& operands = in.operands();
            if (in.is(QZIROpcode::Phi)) {
                // A phi's value comes along the edge from its pair's block: the definition must
                // dominate the end of that block.
                for (size_t i = 0; i + 1 < operands.size(); i += 2) {
                    if (operands[i].kind != QZIROperandKind::Block || !operands[i + 1].isUse()) continue;
                    auto def = definitions.find(operands[i + 1].valueId);
                    if (def == definitions.end()) continue;
                    const size_t from = dominators.positionOf(operands[i].block().get());
                    if (from == kNoBlock || !dominators.reachable(from)) continue;
                    if (!dominators.dominates(def->second.block, from)) report(operands[i + 1].valueId, block, def->second);
                }
                continue;
            }
            for (const auto& op : operands) {
                if (!op.isUse()) continue;
                auto def = definitions.find(op.valueId);
                if (def == definitions.end()) continue;  // a parameter or pinned local
                const bool dominated = def->second.block == b ? def->second.order < k
                                                              : dominators.dominates(def->second.block, b);
                if (!dominated) report(op.valueId, block, def->second);
            }
        }
    }
}

void QZIRVerifier::checkLoadsThroughPointers(const QZIRFunction& fn, std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        for (const auto& in : allInsnsInBlock(*b)) {
            if (!in->is(QZIROpcode::Load) && !in->is(QZIROpcode::LoadVolatile)) continue;
            if (in->operands().empty() || !in->operands()[0].isUse()) continue;
            const QZIRValue* address = fn.borrowedValueForId(in->operands()[0].valueId);
            if (address && !address->type().is(QZIRTypeKind::Ptr))
                errors.push_back(QZFormat("§12.13: Load in '%@/%@' reads through %%%u, which is not a pointer",
                                          fn.name(), blockNameOf(b.get()), in->operands()[0].valueId));
        }
    }
}

void QZIRVerifier::checkReturnTypes(const QZIRFunction& fn, const QZIRModule& module,
                                    std::vector<std::string>& errors) {
    const QZIRType& expected = fn.returnType();
    const bool returnsValue = !expected.is(QZIRTypeKind::Void) && !expected.is(QZIRTypeKind::Mem);
    for (const auto& b : fn.blocks()) {
        const auto& in = b->terminator();
        if (!in || !in->is(QZIROpcode::Return)) continue;
        // The value is the operand that is not the memory token.
        std::optional<QZIRType> given;
        for (const auto& op : in->operands()) {
            if (op.isUse()) {
                const QZIRValue* value = fn.borrowedValueForId(op.valueId);
                if (!value) continue;
                if (value->type().is(QZIRTypeKind::Mem)) continue;
                given = value->type();
            } else if (op.type) {
                given = *op.type;
            } else {
                continue;
            }
            break;
        }
        // A pointer returns as any pointer of its window: an object of a subclass is returned
        // where the function's result is its base class, and the lowering casts no pointee.
        const bool pointerIntoPointer = given && given->is(QZIRTypeKind::Ptr) && expected.is(QZIRTypeKind::Ptr) &&
                                        given->windowId() == expected.windowId();
        if (given && returnsValue && (pointerIntoPointer || typesMatch(&*given, &expected))) continue;
        if (!given && !returnsValue) continue;
        errors.push_back(QZFormat("§12.14: Return in '%@/%@' gives %@ but the function returns %@", fn.name(),
                                  blockNameOf(b.get()), given ? QZIRPrinter::stringFromType(given, module) : "nothing",
                                  returnsValue ? QZIRPrinter::stringFromType(expected, module) : "nothing"));
    }
}
