// Caller saves: every function places its pinned values in zero page from the same first range,
// so a callee may overwrite its caller's zero-page bytes. Around each call the caller pushes the
// zero-page bytes of the values it still needs after the call and pulls them back afterwards.
// Cloaked and banked calls reach ordinary functions too, so they are saved around alike, and so
// is every release: when it frees the object the runtime runs the class's dealloc, compiled code
// that may call anything. The saves sit at the release sites rather than in the deallocs: only a
// function that holds values in zero page pays, for its own bytes, where a dealloc would have to
// keep every zero-page byte any function of the program might use, on every object it frees.
//
// Only pinned values live in zero page, and a pinned value is memory: it is read and written
// through its address or by inline assembly, which the value's own uses do not show. So every
// zero-page value is saved around every call (except the call's own result), not only those
// whose value id is still used afterwards; only a local is not saved around a call outside its
// scope (LocalScopes.cpp). The values that are not pinned and live in zero page are those no
// call outlives (FrameSlots.cpp): they are never saved.
#include <algorithm>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/Liveness.h"

using namespace qz6502;

std::vector<uint64_t> QZ6502Backend::zpBytesForLive(const std::set<uint32_t>& live, int64_t exceptVid,
                                                    const QZ6502FnCtx& ctx) {
    std::set<uint64_t> bytes;
    for (uint32_t id : live) {
        if (exceptVid >= 0 && static_cast<int64_t>(id) == exceptVid) continue;
        const uint64_t* home = ctx.zpBase.lookup(id);
        if (!home) continue;
        const uint64_t width = byteWidthOfValue(id, ctx);
        for (uint64_t b = 0; b < width; ++b) bytes.insert(*home + b);
    }
    return {bytes.begin(), bytes.end()};
}

void QZ6502Backend::computeCallerSaveSetsForCtx(QZ6502FnCtx& ctx) {
    ctx.callSaveSets.emplace();
    std::set<uint32_t> inZeroPage;
    ctx.zpBase.forEach([&](uint32_t id, uint64_t) {
        if (!ctx.callFreeValues.count(id)) inZeroPage.insert(id);
    });
    if (inZeroPage.empty()) return;
    for (const auto& block : ctx.fn->blocks()) {
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            if (!mayRunOtherCode(insn)) return;
            const int64_t except = insn.result() ? static_cast<int64_t>(insn.result()->valueId()) : -1;
            std::set<uint32_t> inScope;
            for (uint32_t id : inZeroPage)
                if (!callOutsideScopeOf(id, insn, ctx)) inScope.insert(id);
            auto bytes = zpBytesForLive(inScope, except, ctx);
            if (!bytes.empty()) (*ctx.callSaveSets)[&insn] = std::move(bytes);
        });
    }
}

std::vector<uint64_t> QZ6502Backend::saveBytesForCall(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    if (!ctx.callSaveSets) computeCallerSaveSetsForCtx(ctx);
    auto found = ctx.callSaveSets->find(&insn);
    return found == ctx.callSaveSets->end() ? std::vector<uint64_t>{} : found->second;
}

void QZ6502Backend::emitCallerSaveFor(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    for (uint64_t address : saveBytesForCall(insn, ctx)) {
        line(ctx, "    LDA $%02lX\n", address);
        emitPHA(ctx);
    }
}

void QZ6502Backend::emitCallerRestoreFor(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    auto bytes = saveBytesForCall(insn, ctx);
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        emitPLA(ctx);
        line(ctx, "    STA $%02lX\n", *it);
    }
}
