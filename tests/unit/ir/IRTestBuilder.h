// A terse hand builder for IR functions in tests: it follows the construction rules the way the
// lowering does (parameters first, memory token threaded through every memory operation).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ir/IRModule.h"

struct IRTestFunction {
    QZIRModulePtr module;
    QZIRFunctionPtr fn;
    QZIRBlockPtr entry;
    uint32_t mem = 0;  // the current memory token

    IRTestFunction(QZIRModulePtr m, const std::string& name, QZIRType ret, std::vector<QZIRType> params,
                   bool withSymbol = false)
        : module(std::move(m)) {
        params.push_back(QZIRType::memoryType());
        entry = QZIRBlock::named("bb_entry");
        fn = QZIRFunction::initWithName(name, ret, params, entry);
        auto site = QZIRDefSite::parameterDef();
        for (const auto& t : params) fn->registerValue(QZIRValue::initWithValueId(fn->allocateValueId(), t, site));
        mem = static_cast<uint32_t>(params.size() - 1);
        module->addFunction(fn);
        if (withSymbol) module->addSymbol(QZIRSymbol::functionWithName(name, fn));
    }

    QZIRBlockPtr block(const std::string& name) {
        auto b = QZIRBlock::named(name);
        fn->blocks().push_back(b);
        return b;
    }

    QZIRValuePtr value(const QZIRType& t, const QZIRBlockPtr& b) {
        auto v = QZIRValue::initWithValueId(fn->allocateValueId(), t, QZIRDefSite::initWithBlock(b, 0));
        fn->registerValue(v);
        return v;
    }

    // Builds and places one instruction: phis in the phi list, terminators as terminator. A
    // memory instruction gets the current token appended and yields the next one.
    QZIRInsnPtr emit(const QZIRBlockPtr& b, QZIROpcode op, std::optional<QZIRType> resultType,
                     std::vector<QZIROperand> ops, std::optional<QZIRCallConv> cc = std::nullopt,
                     uint8_t predicate = 0) {
        bool memory = QZIROpcodeTouchesMemory(QZIROpcodeNumber(op)) || op == QZIROpcode::Return;
        if (memory) ops.push_back(QZIROperand::useWithValueId(mem));
        QZIRValuePtr result = resultType ? value(*resultType, b) : nullptr;
        auto insn = QZIRInsn::make(op, result, ops, predicate);
        if (cc) insn->setCallConv(cc);
        if (QZIROpcodeTouchesMemory(QZIROpcodeNumber(op))) {
            auto m = value(QZIRType::memoryType(), b);
            insn->setMemoryResult(m);
            mem = m->valueId();
        }
        if (op == QZIROpcode::Phi)
            b->phiNodes().push_back(insn);
        else if (insn->isTerminator())
            b->setTerminator(insn);
        else
            b->appendInstruction(insn);
        return insn;
    }
};

inline QZIROperand use(uint32_t id) { return QZIROperand::useWithValueId(id); }
inline QZIROperand use(const QZIRValuePtr& v) { return QZIROperand::useWithValueId(v->valueId()); }
inline QZIROperand imm(QZIRType t, int64_t v) { return QZIROperand::immIWithType(std::move(t), v); }
inline QZIROperand blk(const QZIRBlockPtr& b) { return QZIROperand::blockWithRef(b); }
inline QZIROperand sym(uint64_t id) { return QZIROperand::symWithSymbolId(id); }
