#include "ir/IRVerifier.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "common/Format.h"

namespace {

std::string nameOf(const QZIRBlock* block) { return block && block->name() ? *block->name() : "?"; }

template <class F>
void forEachInsn(const QZIRBlock& block, F&& f) {
    for (const auto& in : block.phiNodes()) f(*in);
    for (const auto& in : block.instructions()) f(*in);
    if (block.terminator()) f(*block.terminator());
}

bool isMemValue(const QZIRFunction& fn, uint32_t id) {
    auto v = fn.valueForId(id);
    return v && v->type().is(QZIRTypeKind::Mem);
}

bool isIntegerArithmetic(uint16_t opcode) {
    return (opcode >= QZIROpcodeNumber(QZIROpcode::Add) && opcode <= QZIROpcodeNumber(QZIROpcode::URem)) ||
           (opcode >= QZIROpcodeNumber(QZIROpcode::And) && opcode <= QZIROpcodeNumber(QZIROpcode::Xor));
}

// Counts kept in first-seen order, so that messages come out in a fixed order.
class OrderedCounter {
public:
    void add(uint32_t id) {
        auto [it, inserted] = index_.emplace(id, counts_.size());
        if (inserted)
            counts_.push_back({id, 1});
        else
            ++counts_[it->second].second;
    }
    // Ids counted more than once, ascending.
    std::vector<std::pair<uint32_t, uint64_t>> repeated() const {
        std::vector<std::pair<uint32_t, uint64_t>> out;
        for (const auto& c : counts_)
            if (c.second > 1) out.push_back(c);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::unordered_map<uint32_t, size_t> index_;
    std::vector<std::pair<uint32_t, uint64_t>> counts_;
};

}  // namespace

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
    }
    bool ok = messages.empty();
    if (errors) *errors = std::move(messages);
    return ok;
}

void QZIRVerifier::checkSingleDef(const QZIRFunction& fn, std::vector<std::string>& errors) {
    // Parameters and pinned locals are not counted: only instruction results and memory results.
    OrderedCounter defs;
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            if (in.result()) defs.add(in.result()->valueId());
            if (in.memoryResult()) defs.add(in.memoryResult()->valueId());
        });
    }
    for (const auto& [id, count] : defs.repeated())
        errors.push_back(QZFormat("§12.1: value %%%u in function '%@' is defined %lu times", id, fn.name(), count));
}

void QZIRVerifier::checkOperandTypes(const QZIRFunction& fn, std::vector<std::string>& errors) {
    auto standsFor = [&](const QZIROperand& op) -> QZIRValuePtr {
        return op.kind == QZIROperandKind::Use ? fn.valueForId(op.valueId) : nullptr;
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

void QZIRVerifier::checkTerminators(const QZIRFunction& fn, std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        if (!b->terminator()) {
            errors.push_back(QZFormat("§12.3: block '%@' in '%@' has no terminator", nameOf(b.get()), fn.name()));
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

void QZIRVerifier::checkPhiPreds(const QZIRFunction& fn, std::vector<std::string>& errors) {
    // Canonical predecessor order: blocks in function order, then terminator operands in order,
    // without deduplication.
    std::unordered_map<const QZIRBlock*, std::vector<const QZIRBlock*>> preds;
    for (const auto& b : fn.blocks()) {
        if (!b->terminator()) continue;
        for (const auto& op : b->terminator()->operands()) {
            if (op.kind != QZIROperandKind::Block) continue;
            if (auto target = op.block()) preds[target.get()].push_back(b.get());
        }
    }
    static const std::vector<const QZIRBlock*> none;
    for (const auto& b : fn.blocks()) {
        auto it = preds.find(b.get());
        const auto& p = it == preds.end() ? none : it->second;
        for (const auto& phi : b->phiNodes()) {
            if (!phi->is(QZIROpcode::Phi)) continue;
            size_t n = phi->operands().size() / 2;
            if (n != p.size()) {
                errors.push_back(QZFormat("§12.4: phi in '%@/%@' has %lu operand(s) but block has %lu pred(s)",
                                          fn.name(), nameOf(b.get()), n, p.size()));
                continue;
            }
            for (size_t i = 0; i < n; ++i) {
                const auto& op = phi->operands()[2 * i];
                if (op.kind != QZIROperandKind::Block) continue;
                auto ref = op.block();
                if (ref.get() != p[i])
                    errors.push_back(QZFormat("§12.4: phi in '%@/%@' pair %lu refs '%@' but pred %lu is '%@'",
                                              fn.name(), nameOf(b.get()), i, nameOf(ref.get()), i, nameOf(p[i])));
            }
        }
    }
}

void QZIRVerifier::checkMemorySingleUse(const QZIRFunction& fn, std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        OrderedCounter uses;
        forEachInsn(*b, [&](const QZIRInsn& in) {
            for (const auto& op : in.operands())
                if (op.kind == QZIROperandKind::Use && isMemValue(fn, op.valueId)) uses.add(op.valueId);
        });
        for (const auto& [id, count] : uses.repeated())
            errors.push_back(
                QZFormat("§12.5: memory token %%%u in '%@/%@' is consumed %lu times within a single block", id,
                         fn.name(), nameOf(b.get()), count));
    }
}

void QZIRVerifier::checkMemoryReachesOps(const QZIRFunction& fn, std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            if (!opcodeNeedsMemInput(in.opcode())) return;
            bool hasMemInput = std::any_of(in.operands().begin(), in.operands().end(), [&](const QZIROperand& op) {
                return op.kind == QZIROperandKind::Use && isMemValue(fn, op.valueId);
            });
            int opcode = in.opcode();
            if (!hasMemInput)
                errors.push_back(QZFormat("§12.6: %@ in '%@/%@' (op=%d, %lu operands) touches memory but has no Mem input",
                                          mnemonic(in.opcode()), fn.name(), nameOf(b.get()), opcode,
                                          in.operands().size()));
            if (QZIROpcodeTouchesMemory(in.opcode()) && !in.memoryResult())
                errors.push_back(QZFormat("§12.6: %@ in '%@/%@' (op=%d) touches memory but produces no Mem output",
                                          mnemonic(in.opcode()), fn.name(), nameOf(b.get()), opcode));
        });
    }
}

void QZIRVerifier::checkAddrOf(const QZIRFunction& fn, std::vector<std::string>& errors) {
    std::unordered_set<uint32_t> pinned;
    for (const auto& local : fn.frameInfo().pinnedLocals) pinned.insert(local->valueId());
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            if (!in.is(QZIROpcode::AddrOf) || in.operands().empty()) return;
            const auto& op = in.operands()[0];
            if (op.kind == QZIROperandKind::Sym) return;
            if (op.kind == QZIROperandKind::Use) {
                if (pinned.count(op.valueId)) return;
                auto v = fn.valueForId(op.valueId);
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

void QZIRVerifier::checkCallConv(const QZIRFunction& fn, const QZIRModule& module, std::vector<std::string>& errors) {
    for (const auto& b : fn.blocks()) {
        forEachInsn(*b, [&](const QZIRInsn& in) {
            bool call = in.is(QZIROpcode::Call), cloakedCall = in.is(QZIROpcode::CallCloaked),
                 bankedCall = in.is(QZIROpcode::CallBanked) || in.is(QZIROpcode::CallBankedIndirect);
            if (!(call || cloakedCall || bankedCall) || in.operands().empty()) return;
            const auto& callee = in.operands()[0];
            if (callee.kind != QZIROperandKind::Sym) return;
            auto sym = module.symbolForId(callee.symbolId);
            if (!sym) return;
            bool cloaked = sym->attribute("cloaked"), banked = sym->attribute("banked");
            if (cloakedCall && !cloaked)
                errors.push_back(QZFormat("§12.9: CallCloaked in '%@' targets '%@' whose attributes say cloaked: false",
                                          fn.name(), sym->name));
            if (bankedCall && !banked)
                errors.push_back(QZFormat("§12.9: CallBanked in '%@' targets '%@' whose attributes say banked: false",
                                          fn.name(), sym->name));
            if (call && (cloaked || banked))
                errors.push_back(QZFormat("§12.9: plain Call in '%@' targets '%@' which is %@", fn.name(), sym->name,
                                          cloaked ? "cloaked" : "banked"));
        });
    }
}

void QZIRVerifier::checkReachability(const QZIRFunction& fn, std::vector<std::string>& errors) {
    std::unordered_set<const QZIRBlock*> visited;
    std::deque<const QZIRBlock*> queue;
    visited.insert(fn.entryBlock().get());
    queue.push_back(fn.entryBlock().get());
    while (!queue.empty()) {
        const QZIRBlock* b = queue.front();
        queue.pop_front();
        for (const auto& s : successorsOfBlock(*b))
            if (visited.insert(s.get()).second) queue.push_back(s.get());
    }
    for (const auto& b : fn.blocks())
        if (b != fn.entryBlock() && !visited.count(b.get()))
            errors.push_back(
                QZFormat("§12.10: block '%@' in '%@' is unreachable from entry", nameOf(b.get()), fn.name()));
}

void QZIRVerifier::checkFrame(const QZIRFunction& fn, std::vector<std::string>& errors) {
    uint32_t sum = 0;
    for (const auto& local : fn.frameInfo().pinnedLocals) sum += local->type().byteWidth();
    if (sum != fn.frameInfo().pinnedLocalSize)
        errors.push_back(QZFormat("§12.11: function '%@' declares frame size %u but pinned locals sum to %u",
                                  fn.name(), fn.frameInfo().pinnedLocalSize, sum));
}

std::vector<QZIRInsnPtr> QZIRVerifier::allInsnsInBlock(const QZIRBlock& block) {
    std::vector<QZIRInsnPtr> all(block.phiNodes());
    all.insert(all.end(), block.instructions().begin(), block.instructions().end());
    if (block.terminator()) all.push_back(block.terminator());
    return all;
}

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

bool QZIRVerifier::typesMatch(const QZIRType* a, const QZIRType* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->kind() != b->kind()) return false;
    if (a->is(QZIRTypeKind::Ptr))
        return a->windowId() == b->windowId() && typesMatch(a->pointeeType().get(), b->pointeeType().get());
    if (a->is(QZIRTypeKind::Agg)) return a->layout() == b->layout();
    return true;
}

std::string QZIRVerifier::mnemonic(uint16_t opcode) {
    if (isIntegerArithmetic(opcode)) return std::string(QZIROpcodeMnemonic(opcode));
    return "Op";
}

bool QZIRVerifier::opcodeNeedsMemInput(uint16_t opcode) {
    return QZIROpcodeTouchesMemory(opcode) || opcode == QZIROpcodeNumber(QZIROpcode::Return);
}
