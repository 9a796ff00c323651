// A terse hand builder for IR in the code generator's tests, built the way the lowering builds
// IR: parameters first (the memory token last), the token threaded through every memory and call
// instruction, phis in the phi list, terminators as terminators.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ir/IRModule.h"

// Builds one function of a module. There is a single current memory token, which follows the order
// of the emit calls and not the control flow, and no phi is made for it. Code with several blocks
// must therefore be emitted in an order where the latest token is defined on every path to the
// block being filled.
struct IRFn {
    QZIRModulePtr module;
    QZIRFunctionPtr fn;
    QZIRBlockPtr entry;
    uint32_t mem = 0;  // the current memory token
    uint64_t symbolId = 0;

    // The parameters get the first value ids in order, and the memory token the next one: two u16
    // parameters are values 0 and 1 and the token is 2. This is why use(0) names the first
    // parameter in the tests.
    IRFn(QZIRModulePtr m, const std::string& name, QZIRType ret, std::vector<QZIRType> params)
        : module(std::move(m)) {
        // Added before the function is created, so that the signature and the registered values
        // both include the token.
        params.push_back(QZIRType::memoryType());
        entry = QZIRBlock::named("bb_entry");
        fn = QZIRFunction::initWithName(name, ret, params, entry);
        auto site = QZIRDefSite::parameterDef();
        for (const auto& t : params) fn->registerValue(QZIRValue::initWithValueId(fn->allocateValueId(), t, site));
        mem = static_cast<uint32_t>(params.size() - 1);
        module->addFunction(fn);
        // The symbol exists as soon as the constructor returns, before any instruction is emitted,
        // so a function can call itself.
        symbolId = module->addSymbol(QZIRSymbol::functionWithName(name, fn));
    }

    // Blocks are appended in the order of creation, after the entry block. A block has to be
    // created before a branch can name it, but it may be filled later.
    QZIRBlockPtr block(const std::string& name) {
        auto b = QZIRBlock::named(name);
        fn->blocks().push_back(b);
        return b;
    }

    // A value must be registered with the function as well as numbered. The site records the
    // block, with the same 0 for every value, so it does not tell apart the values of one block.
    QZIRValuePtr value(const QZIRType& t, const QZIRBlockPtr& b) {
        auto v = QZIRValue::initWithValueId(fn->allocateValueId(), t, QZIRDefSite::initWithBlock(b, 0));
        fn->registerValue(v);
        return v;
    }

    // Returns the instruction itself, so that the operands of a phi can be set after the values it
    // reads are defined.
    QZIRInsnPtr emit(const QZIRBlockPtr& b, QZIROpcode op, std::optional<QZIRType> resultType,
                     std::vector<QZIROperand> ops, uint8_t predicate = 0) {
        // A return reads the memory token but defines no new one, which is why it is added here
        // and left out of the second test below.
        const bool memory = QZIROpcodeTouchesMemory(QZIROpcodeNumber(op)) || op == QZIROpcode::Return;
        // The token goes after the caller's operands. It is read before the update below, so an
        // instruction uses the old token and defines the new one.
        if (memory) ops.push_back(QZIROperand::useWithValueId(mem));
        QZIRValuePtr result = resultType ? value(*resultType, b) : nullptr;
        auto insn = QZIRInsn::make(op, result, ops, predicate);
        if (QZIROpcodeTouchesMemory(QZIROpcodeNumber(op))) {
            // The ordinary result is numbered before the new token. In a main without parameters
            // the token is 0; a call with a result then defines value 1 and token 2, and the
            // return that follows uses 2.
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

    // Shorthands for the result value of an emitted instruction.
    QZIRValuePtr op(const QZIRBlockPtr& b, QZIROpcode opcode, const QZIRType& type, std::vector<QZIROperand> ops,
                    uint8_t predicate = 0) {
        // The type is required here, so the result is never null. Instructions without a result go
        // through emit.
        return emit(b, opcode, type, std::move(ops), predicate)->result();
    }
    void ret(const QZIRBlockPtr& b, std::vector<QZIROperand> ops = {}) { emit(b, QZIROpcode::Return, std::nullopt, ops); }
};

// This form is meant for parameters, which have no value pointer at hand; the other takes the
// result of an emitted instruction.
inline QZIROperand use(uint32_t id) { return QZIROperand::useWithValueId(id); }
inline QZIROperand use(const QZIRValuePtr& v) { return QZIROperand::useWithValueId(v->valueId()); }
// The value is given as a signed 64-bit number and the type says how wide it is, so -5 can be
// written directly for i8 or i16.
inline QZIROperand imm(QZIRType t, int64_t v) { return QZIROperand::immIWithType(std::move(t), v); }
inline QZIROperand blk(const QZIRBlockPtr& b) { return QZIROperand::blockWithRef(b); }
inline QZIROperand sym(uint64_t id) { return QZIROperand::symWithSymbolId(id); }
inline QZIROperand sym(const IRFn& f) { return QZIROperand::symWithSymbolId(f.symbolId); }

inline QZIRType u8() { return QZIRType::u8Type(); }
inline QZIRType i8() { return QZIRType::i8Type(); }
inline QZIRType u16() { return QZIRType::u16Type(); }
inline QZIRType i16() { return QZIRType::i16Type(); }
inline QZIRType u32() { return QZIRType::u32Type(); }
inline QZIRType i32() { return QZIRType::i32Type(); }
inline QZIRType boolean() { return QZIRType::boolType(); }
inline QZIRType ptr() { return QZIRType::ptrToType(QZIRType::u8Type(), QZIRPointerWindow::Unbanked); }
inline QZIRType ptrTo(QZIRType pointee) { return QZIRType::ptrToType(std::move(pointee), QZIRPointerWindow::Unbanked); }

// An aggregate of the given (offset, type) fields and size.
inline QZIRType aggOf(std::vector<std::pair<uint32_t, QZIRType>> fields, uint32_t size) {
    // The size is taken as given and not computed from the fields: no fields with a size of 107
    // makes a 107-byte aggregate. The layout is not added to any module here.
    std::vector<QZIRLayoutFieldPtr> list;
    for (auto& [offset, type] : fields) list.push_back(QZIRLayoutField::initWithOffset(offset, type));
    return QZIRType::aggWithLayout(QZIRLayout::initWithSize(size, 1, list));
}

// void f() of `loops` counting loops one after another, each with its own counter (a phi at the
// loop head) and its own step value in the body.
inline IRFn sequentialLoopsFunction(const QZIRModulePtr& module, int64_t loops) {
    // The loops form a chain: for two of them, control goes from the entry through header0 and
    // body0 to after0, then through header1 and body1 to after1. The number in each name keeps the
    // blocks distinct.
    IRFn f(module, "f", QZIRType::voidType(), {});
    QZIRBlockPtr before = f.entry;
    for (int64_t k = 0; k < loops; ++k) {
        auto header = f.block("header" + std::to_string(k));
        auto body = f.block("body" + std::to_string(k));
        auto after = f.block("after" + std::to_string(k));
        f.emit(before, QZIROpcode::Branch, std::nullopt, {blk(header)});
        auto counter = f.emit(header, QZIROpcode::Phi, u8(), {});
        // The counter runs from 0 to 9, so each body is entered ten times, and the test fails when
        // it reaches 10.
        auto more = f.op(header, QZIROpcode::ICmp, boolean(), {use(counter->result()), imm(u8(), 10)}, 6);  // ULT
        f.emit(header, QZIROpcode::CondBranch, std::nullopt, {use(more), blk(body), blk(after)});
        auto one = f.op(body, QZIROpcode::Const, u8(), {imm(u8(), 1)});
        auto next = f.op(body, QZIROpcode::Add, u8(), {use(counter->result()), use(one)});
        f.emit(body, QZIROpcode::Branch, std::nullopt, {blk(header)});
        // The edge into the loop comes from the entry block for the first loop and from the
        // previous loop's after block for the others, so this must be done before the variable
        // moves on.
        counter->setOperands({blk(before), imm(u8(), 0), blk(body), use(next)});
        before = after;
    }
    // With no loops at all the return lands in the entry block, and the function is still
    // complete.
    f.ret(before);
    return f;
}
