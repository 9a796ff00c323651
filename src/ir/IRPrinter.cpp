/*
 * Turns an IR module, or a single function, symbol, instruction, operand or type, into text. The
 * public functions that take a module create a short-lived Writer over it, which appends to one
 * string and calls back into the static helpers for windows, calling conventions, attributes and
 * value numbering. A function takes two passes: its values are numbered first, then the lines are
 * written by lookup alone, so an operand can name a value defined further down, as a loop phi
 * does. Whoever prints a lone instruction or operand has to pass in that numbering.
 */
#include "ir/IRPrinter.h"

#include <charconv>
#include <unordered_map>

#include "common/Format.h"

// The printer builds its text in one growing string. Per module it indexes the layout table once
// (aggregate types name their layout by position, found by identity) and per function it computes
// every block's predecessors in one walk over the terminators, so printing stays linear in the
// size of the module.

namespace {

void appendUnsigned(std::string& out, uint64_t n) {
    // The largest uint64_t has 20 digits, so to_chars cannot run out of room and its error code is
    // not checked. It writes no terminator, hence the append up to r.ptr.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void appendSigned(std::string& out, int64_t n) {
    // The longest case is INT64_MIN, 19 digits and a sign, which fits.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void appendHex16(std::string& out, uint64_t n) {
    static const char digits[] = "0123456789abcdef";
    char buf[16];
    // Filling from the last digit backwards keeps the leading zeros, so the width is fixed: 0x1A
    // becomes fourteen zeros followed by 1a.
    for (int i = 15; i >= 0; --i) {
        buf[i] = digits[n & 0xF];
        n >>= 4;
    }
    out.append(buf, 16);
}

// A null block and a block without a name give the same placeholder, so the text cannot tell them
// apart.
std::string_view blockName(const QZIRBlock* block) {
    if (!block || !block->name()) return "bb_?";
    return *block->name();
}

// The bytes 0 and 255 become [#$00, #$FF]. An empty vector would give [], but symbol() leaves the
// list out in that case.
std::string byteList(const std::vector<uint8_t>& bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += QZFormat("#$%02X", static_cast<unsigned>(bytes[i]));
    }
    out += "]";
    return out;
}

// Holds the module and its layout index while text is appended to a string the caller owns. The
// printing methods are const and keep no state between calls, so one Writer can print any number
// of items of its module.
class Writer {
public:
    explicit Writer(const QZIRModule& module) : module_(module) {
        const auto& layouts = module.layoutTable();
        // The key is the layout's address, so an equal layout held in another object is not found.
        // emplace keeps the first index if one address occurs twice.
        for (size_t i = 0; i < layouts.size(); ++i) layoutIndex_.emplace(layouts[i].get(), i);
    }

    void type(std::string& out, const std::optional<QZIRType>& t) const {
        if (!t) {
            out += '?';
            return;
        }
        typeOf(out, *t);
    }

    void typeOf(std::string& out, const QZIRType& t) const {
        static const char* const scalarNames[] = {"Void", "I8", "U8",  "I16", "U16",
                                                  "I32",  "U32", "F32", "F64", "Bool"};
        // Kinds 0 to 9 index the table directly, so its order has to follow the kind numbers: kind
        // 3 prints I16. A scalar added to the enum needs a matching entry and a new bound here.
        uint8_t kind = t.kindNumber();
        if (kind <= 9) {
            out += scalarNames[kind];
        } else if (t.is(QZIRTypeKind::Ptr)) {
            // The pointee is printed by recursion, so pointers nest. A pointer to U8 in window 2
            // gives Ptr(U8, qz_data), and one without a pointee type is written as a pointer to
            // Void.
            out += "Ptr(";
            if (t.pointeeType())
                typeOf(out, *t.pointeeType());
            else
                out += "Void";
            out += ", ";
            out += QZIRPrinter::stringFromWindow(t.windowId());
            out += ')';
        } else if (t.is(QZIRTypeKind::Agg)) {
            // A missing layout goes straight to end(), so it shares the Agg(?) output with a
            // layout that is not in this module's table.
            auto it = t.layout() ? layoutIndex_.find(t.layout().get()) : layoutIndex_.end();
            if (it == layoutIndex_.end()) {
                out += "Agg(?)";
            } else {
                out += "Agg(";
                appendUnsigned(out, it->second);
                out += ')';
            }
        } else if (t.is(QZIRTypeKind::Mem)) {
            out += "Mem";
        } else {
            out += '?';
        }
    }

    void operand(std::string& out, const QZIROperand& op, const QZIRPrintContext& ctx) const {
        switch (op.kind) {
        case QZIROperandKind::Use: ctx.appendNameForValueId(out, op.valueId); return;
        case QZIROperandKind::ImmI:
            // The type follows each immediate because the digits alone do not show the width: -5
            // as I16 prints #-5:I16.
            out += '#';
            appendSigned(out, op.intValue);
            out += ':';
            type(out, op.type);
            return;
        case QZIROperandKind::ImmF:
            // The stored bits are written instead of a decimal value, so nothing is lost to
            // rounding and negative zero or a NaN payload stays distinguishable.
            out += "#fp";
            appendHex16(out, op.floatRawBytes);
            out += ':';
            type(out, op.type);
            return;
        case QZIROperandKind::Sym:
            out += '@';
            // The operand stores just an id, and the name is looked up when printing. An id the
            // module cannot resolve, say 7, prints @<unresolved-7> and printing carries on.
            if (auto sym = module_.symbolForId(op.symbolId)) {
                out += sym->name;
            } else {
                out += "<unresolved-";
                appendUnsigned(out, op.symbolId);
                out += '>';
            }
            return;
        case QZIROperandKind::Block: out += blockName(op.block().get()); return;
        case QZIROperandKind::ConstAgg:
            out += "#cpool:";
            appendUnsigned(out, op.constantId);
            return;
        }
        // Each case above returns, so this is reached only when kind holds a value that none of
        // them handles.
        out += '?';
    }

    // Writes one instruction without indentation or newline; function() adds both. The left side
    // lists the typed result, then the memory result without a type, as in %3:I16, %4 = and the
    // mnemonic. How the operands are laid out depends on the opcode.
    void insn(std::string& out, const QZIRInsn& in, const QZIRPrintContext& ctx) const {
        bool lhs = false;
        if (in.result()) {
            ctx.appendNameForValueId(out, in.result()->valueId());
            out += ':';
            typeOf(out, in.result()->type());
            lhs = true;
        }
        if (in.memoryResult()) {
            if (lhs) out += ", ";
            ctx.appendNameForValueId(out, in.memoryResult()->valueId());
            lhs = true;
        }
        // With neither result present, the line begins directly with the mnemonic.
        if (lhs) out += " = ";
        out += QZIROpcodeMnemonic(in.opcode());

        const auto& ops = in.operands();
        // The call branch below tests a range, so every opcode numbered from Call through
        // CallBankedIndirect is laid out as a call. Inserting an unrelated opcode between them
        // would change how it prints.
        uint16_t opc = in.opcode();
        if (opc == QZIROpcodeNumber(QZIROpcode::ICmp) || opc == QZIROpcodeNumber(QZIROpcode::FCmp)) {
            out += ' ';
            bool icmp = opc == QZIROpcodeNumber(QZIROpcode::ICmp);
            // The predicate is checked against the table of its own comparison kind before
            // indexing. A number past the end falls through to the last branch and prints as P and
            // the number, for example P200.
            uint8_t p = in.predicate();
            if (icmp && p < std::size(QZIRICmpPredicateNames))
                out += QZIRICmpPredicateNames[p];
            else if (!icmp && p < std::size(QZIRFCmpPredicateNames))
                out += QZIRFCmpPredicateNames[p];
            else
                out += QZFormat("P%u", static_cast<unsigned>(p));
            for (const auto& op : ops) {
                out += ", ";
                operand(out, op, ctx);
            }
        } else if (opc >= QZIROpcodeNumber(QZIROpcode::Call) &&
                   opc <= QZIROpcodeNumber(QZIROpcode::CallBankedIndirect)) {
            // The first operand goes before the brackets and the last one after the calling
            // convention, so at least two are needed; with fewer, the line ends after the
            // mnemonic. Operands a, b, c, d print as a, [b, c], convention, d, while two operands
            // leave the brackets empty.
            if (ops.size() < 2) return;
            out += ' ';
            operand(out, ops.front(), ctx);
            out += ", [";
            for (size_t i = 1; i + 1 < ops.size(); ++i) {
                if (i > 1) out += ", ";
                operand(out, ops[i], ctx);
            }
            out += "], ";
            out += QZIRPrinter::stringFromCallConv(in.callConv());
            out += ", ";
            operand(out, ops.back(), ctx);
        } else if (opc == QZIROpcodeNumber(QZIROpcode::Phi)) {
            out += " [";
            // Operands are taken in pairs, so four of them give two parenthesised groups. The i +
            // 1 bound keeps the second access in range, which means an unpaired last operand is
            // not written.
            for (size_t i = 0; i + 1 < ops.size(); i += 2) {
                if (i) out += ", ";
                out += '(';
                operand(out, ops[i], ctx);
                out += ", ";
                operand(out, ops[i + 1], ctx);
                out += ')';
            }
            out += ']';
        } else if (!ops.empty()) {
            out += ' ';
            for (size_t i = 0; i < ops.size(); ++i) {
                if (i) out += ", ";
                operand(out, ops[i], ctx);
            }
        }
    }

    void function(std::string& out, const QZIRFunction& fn) const {
        // The numbering has to be complete before the first name is appended, because the lookups
        // below do not allocate and would print a placeholder for a value that has no number yet.
        QZIRPrintContext ctx = QZIRPrinter::buildContextForFunction(fn);
        out += "  function ";
        out += fn.name();
        out += '(';
        const auto& params = fn.paramTypes();
        for (size_t i = 0; i < params.size(); ++i) {
            if (i) out += ", ";
            // A parameter's position doubles as its value id, the same rule
            // buildContextForFunction uses when it numbers parameters.
            if (fn.valueForId(static_cast<uint32_t>(i))) {
                ctx.appendNameForValueId(out, static_cast<uint32_t>(i));
            } else {
                out += '%';
                appendUnsigned(out, i);
            }
            out += ": ";
            typeOf(out, params[i]);
        }
        out += ") -> ";
        // Functions are shown as returning memory too: a Void function ends in -> Mem, and one
        // returning I16 in -> (I16, Mem).
        if (fn.returnType().is(QZIRTypeKind::Void)) {
            out += "Mem";
        } else {
            out += '(';
            typeOf(out, fn.returnType());
            out += ", Mem)";
        }
        out += " {\n";

        const auto& frame = fn.frameInfo();
        // The frame line is left out when there are no pinned locals and the size is zero. A
        // nonzero size alone still prints it, with an empty list. A U8 local numbered 2 at offset
        // 4 appears as (%2:U8 @4).
        if (!frame.pinnedLocals.empty() || frame.pinnedLocalSize != 0) {
            out += "    frame: { pinned: [";
            for (size_t i = 0; i < frame.pinnedLocals.size(); ++i) {
                const auto& local = *frame.pinnedLocals[i];
                if (i) out += ", ";
                out += '(';
                ctx.appendNameForValueId(out, local.valueId());
                out += ':';
                typeOf(out, local.type());
                out += " @";
                appendUnsigned(out, local.byteOffset());
                out += ')';
            }
            out += "], size: ";
            appendUnsigned(out, frame.pinnedLocalSize);
            out += " }\n";
        }

        // Predecessor names of every block, in function block order, each predecessor once.
        // Blocks are walked in order, so a target named twice by one terminator already ends
        // its list with that block: the check stays constant however wide the terminator is.
        std::unordered_map<const QZIRBlock*, std::vector<const QZIRBlock*>> preds;
        for (const auto& b : fn.blocks()) {
            if (!b->terminator()) continue;
            for (const auto& op : b->terminator()->operands()) {
                if (op.kind != QZIROperandKind::Block) continue;
                const QZIRBlock* target = op.block().get();
                // A branch back to the same block is not listed as a predecessor. predsForBlock
                // applies the same rule, so a change here has to be made there as well.
                if (!target || target == b.get()) continue;
                auto& list = preds[target];
                if (list.empty() || list.back() != b.get()) list.push_back(b.get());
            }
        }

        for (const auto& b : fn.blocks()) {
            out += "    ";
            out += blockName(b.get());
            out += ":\n      preds: ";
            // find is used so that the lookup adds no empty entry. A dash marks a block without
            // listed predecessors, including one that is reached only from itself.
            auto it = preds.find(b.get());
            if (it == preds.end()) {
                out += '-';
            } else {
                for (size_t i = 0; i < it->second.size(); ++i) {
                    if (i) out += ", ";
                    out += blockName(it->second[i]);
                }
            }
            out += '\n';
            auto line = [&](const QZIRInsn& in) {
                out += "      ";
                insn(out, in, ctx);
                out += '\n';
            };
            // Phis, body and terminator come in the order in which buildContextForFunction
            // numbered them, so newly defined numbers rise down the listing.
            for (const auto& in : b->phiNodes()) line(*in);
            for (const auto& in : b->instructions()) line(*in);
            if (b->terminator()) line(*b->terminator());
        }
        out += "  }\n";
    }

    // Gives the source-level view of the types: one trailing Mem parameter is dropped and the
    // return type stands alone. Parameters (I16, Mem) returning U8 print as (I16) -> U8, and a
    // Void function shows Void here, unlike in function().
    std::string signature(const QZIRFunction& fn) const {
        std::string out = "(";
        const auto& params = fn.paramTypes();
        size_t n = params.size();
        if (n > 0 && params.back().is(QZIRTypeKind::Mem)) --n;
        for (size_t i = 0; i < n; ++i) {
            if (i) out += ", ";
            typeOf(out, params[i]);
        }
        out += ") -> ";
        typeOf(out, fn.returnType());
        return out;
    }

    void symbol(std::string& out, const QZIRSymbol& s) const {
        // This text is either empty or starts with its own newline, so it can be appended after
        // any kind of symbol before the final line break.
        std::string attrs = QZIRPrinter::stringFromAttributes(&s.attributes);
        switch (s.kind) {
        case QZIRSymbolKind::Function:
            out += "  symbol " + s.name + ": function " + (s.function ? signature(*s.function) : "() -> Void");
            break;
        case QZIRSymbolKind::DataGlobal:
            out += "  symbol " + s.name + ": dataglobal ";
            type(out, s.globalType);
            if (s.initialBytes && !s.initialBytes->empty()) out += " init " + byteList(*s.initialBytes);
            if (!s.initialAddressNames.empty()) {
                out += " addresses [";
                // Each entry prints its name if it has one, otherwise its number if that is not
                // zero, otherwise null. Entries are separated by spaces, unlike the
                // comma-separated byte lists.
                for (size_t i = 0; i < s.initialAddressNames.size(); ++i) {
                    if (i) out += " ";
                    const uint64_t number = s.initialAddressNumber(i);
                    out += !s.initialAddressNames[i].empty() ? s.initialAddressNames[i]
                           : number != 0                     ? QZFormat("#$%lX", number)
                                                              : std::string("null");
                }
                out += "]";
            }
            break;
        case QZIRSymbolKind::Runtime: out += "  symbol " + s.name + ": runtime () -> Void"; break;
        case QZIRSymbolKind::ZPEquate:
            // The address is padded to at least four lowercase digits, so 0x80 prints $0080.
            out += "  symbol " + s.name + ": zpequate " + QZFormat("$%04x", static_cast<unsigned>(s.address));
            break;
        case QZIRSymbolKind::StringLit:
            out += "  symbol " + s.name + ": stringlit";
            if (s.stringBytes && !s.stringBytes->empty()) out += " " + byteList(*s.stringBytes);
            break;
        case QZIRSymbolKind::VTable: out += "  symbol " + s.name + ": vtable"; break;
        // Returning here skips the attributes and the newline, so a symbol of an unhandled kind
        // leaves the output untouched.
        default: return;
        }
        out += attrs;
        out += '\n';
    }

    void module(std::string& out) const {
        out += "module \"";
        out += module_.name();
        out += "\" {\n";
        // Aggregate types name their layout by index; the sizes are written too, so that a module
        // read back from the text knows how wide its aggregates are.
        const auto& layouts = module_.layoutTable();
        for (size_t i = 0; i < layouts.size(); ++i) {
            out += "  layout ";
            appendUnsigned(out, i);
            out += ": size ";
            appendUnsigned(out, layouts[i]->size());
            out += ", align ";
            appendUnsigned(out, layouts[i]->alignment());
            out += '\n';
        }
        for (const auto& s : module_.symbols()) symbol(out, *s);
        for (const auto& f : module_.functions()) function(out, *f);
        out += "}\n";
    }

private:
    // Held by reference, so the module has to outlive the Writer. The entry points below use the
    // Writer as a temporary, within a single statement.
    const QZIRModule& module_;
    // Filled once in the constructor; layouts added to the module afterwards would print as
    // Agg(?).
    std::unordered_map<const QZIRLayout*, size_t> layoutIndex_;
};

}  // namespace

std::string QZIRPrinter::stringFromModule(const QZIRModule& module) {
    std::string out;
    Writer(module).module(out);
    return out;
}

std::string QZIRPrinter::stringFromSymbol(const QZIRSymbol& symbol, const QZIRModule& module) {
    std::string out;
    Writer(module).symbol(out, symbol);
    return out;
}

// Null and empty attributes both give an empty string, which keeps the symbol on one line.
// Otherwise the result starts with a newline and ends without one, because symbol() adds the last:
// a false and b true give attributes: { a: false, b: true } on an indented line.
std::string QZIRPrinter::stringFromAttributes(const QZIRAttributes* attributes) {
    if (!attributes || attributes->empty()) return "";
    std::string out = "\n    attributes: { ";
    bool first = true;
    for (const auto& [key, value] : *attributes) {  // std::map: ascending byte order of the keys
        if (!first) out += ", ";
        first = false;
        out += key;
        out += value ? ": true" : ": false";
    }
    out += " }";
    return out;
}

std::string QZIRPrinter::stringFromFunction(const QZIRFunction& function, const QZIRModule& module) {
    std::string out;
    Writer(module).function(out, function);
    return out;
}

std::string QZIRPrinter::stringFromFunctionSignatureLanguage(const QZIRFunction& function, const QZIRModule& module) {
    return Writer(module).signature(function);
}

// Numbers parameters that have a value, then pinned locals, then results block by block. With two
// such parameters, one pinned local and a first instruction that has both results, these become
// %0, %1, %2, %3 and %4. Only definitions are numbered, so an operand whose value is not defined
// in this function prints as %? and its raw id.
QZIRPrintContext QZIRPrinter::buildContextForFunction(const QZIRFunction& function) {
    QZIRPrintContext ctx;
    for (size_t i = 0; i < function.paramTypes().size(); ++i)
        if (function.valueForId(static_cast<uint32_t>(i))) ctx.allocateNameForValueId(static_cast<uint32_t>(i));
    for (const auto& local : function.frameInfo().pinnedLocals) ctx.allocateNameForValueId(local->valueId());
    auto number = [&](const QZIRInsn& in) {
        // The result is numbered before the memory result, matching the order in which insn()
        // writes them on the left side.
        if (in.result()) ctx.allocateNameForValueId(in.result()->valueId());
        if (in.memoryResult()) ctx.allocateNameForValueId(in.memoryResult()->valueId());
    };
    for (const auto& b : function.blocks()) {
        for (const auto& in : b->phiNodes()) number(*in);
        for (const auto& in : b->instructions()) number(*in);
        if (b->terminator()) number(*b->terminator());
    }
    return ctx;
}

// Walks the whole function for one block, so calling it for every block costs quadratic time;
// function() builds a map for that reason. Names come in block order.
std::vector<std::string> QZIRPrinter::predsForBlock(const QZIRBlock& block, const QZIRFunction& function) {
    std::vector<std::string> names;
    for (const auto& b : function.blocks()) {
        if (b.get() == &block || !b->terminator()) continue;
        for (const auto& op : b->terminator()->operands()) {
            if (op.kind == QZIROperandKind::Block && op.block().get() == &block) {
                names.emplace_back(blockName(b.get()));
                // Stopping at the first match lists a block once even if its terminator names the
                // target several times.
                break;
            }
        }
    }
    return names;
}

// The context has to come from the function that holds the instruction, since value ids are looked
// up in it. Each call also indexes the layout table again, so stringFromFunction is cheaper for
// printing a whole function.
std::string QZIRPrinter::stringFromInsn(const QZIRInsn& insn, const QZIRModule& module,
                                        const QZIRPrintContext& context) {
    std::string out;
    Writer(module).insn(out, insn, context);
    return out;
}

std::string QZIRPrinter::stringFromOperand(const QZIROperand& operand, const QZIRModule& module,
                                           const QZIRPrintContext& context) {
    std::string out;
    Writer(module).operand(out, operand, context);
    return out;
}

// An absent type gives a question mark, not an empty string.
std::string QZIRPrinter::stringFromType(const std::optional<QZIRType>& type, const QZIRModule& module) {
    std::string out;
    Writer(module).type(out, type);
    return out;
}

// Window 0 and any number above 3 share the default text, so the original number cannot be
// recovered from it.
std::string QZIRPrinter::stringFromWindow(uint8_t window) {
    switch (window) {
    case 1: return "qz_code";
    case 2: return "qz_data";
    case 3: return "xl_flat";
    default: return "unbanked";
    }
}

// An absent convention prints the same text as the standard one, and so does any kind without a
// case of its own.
std::string QZIRPrinter::stringFromCallConv(const std::optional<QZIRCallConv>& callConv) {
    if (!callConv) return "CallConv::Standard";
    switch (callConv->kind()) {
    case QZIRCallConvKind::Cloaked: return "CallConv::Cloaked";
    case QZIRCallConvKind::Banked: return "CallConv::Banked";
    case QZIRCallConvKind::Inline: return "CallConv::Inline";
    case QZIRCallConvKind::RuntimeHelper: return "CallConv::RuntimeHelper";
    default: return "CallConv::Standard";
    }
}
