// Calls built into the language, recognised by name before any function lookup: the variadic
// cursor operations (va_start, va_end, va_arg_<type>), the reference-counting primitives
// (__arc_retain, __arc_release) and bank(kind, index), where the program declares no `bank` of its
// own. Each checks the shape of its arguments,
// types the call and names it "__intrinsic_..." for the lowering.
#include <map>

#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// The result type of each variadic intrinsic; null marks va_arg_struct_ptr, whose pointee
// comes from the call.
const std::map<std::string, QZTypePtr>& varargsIntrinsics() {
    // The table is built on the first call and kept, so the type objects are not needed during
    // static initialization and an iterator from find() stays usable. A null value is still an
    // entry: a lookup must compare with end(), not test the type, to tell it from an unknown name.
    static const std::map<std::string, QZTypePtr> table = {
        {"va_start", QZType::voidType()},
        {"va_end", QZType::voidType()},
        {"va_arg_i8", QZType::i8Type()},
        {"va_arg_u8", QZType::u8Type()},
        {"va_arg_i16", QZType::i16Type()},
        {"va_arg_u16", QZType::u16Type()},
        {"va_arg_i32", QZType::i32Type()},
        {"va_arg_u32", QZType::u32Type()},
        {"va_arg_float", QZType::floatType()},
        {"va_arg_double", QZType::doubleType()},
        {"va_arg_ptr", QZPointerType::pointerToType(QZType::u8Type())},
        {"va_arg_string", QZPointerType::pointerToType(QZType::u8Type())},
        {"va_arg_struct_ptr", nullptr},
    };
    return table;
}

// Makes the "got ..." part of a message; a null or untyped argument still yields text, so callers
// need no check first.
std::string typeNameOrUnresolved(const QZNodePtr& node) {
    return node && node->resolvedType() ? node->resolvedType()->displayName() : "<unresolved>";
}

// A null or untyped argument counts as not an integer, so it draws the caller's type error too.
bool hasIntegerType(const QZNodePtr& node) {
    return node && node->resolvedType() && node->resolvedType()->isInteger();
}

}  // namespace

// Returns true once the name is recognised, even if an error was reported, so true means
// "handled", not "valid". False leaves the call untouched.
bool QZSemanticAnalyzer::resolveVarargsIntrinsic(QZCallExprNode& call) {
    const std::string& name = call.calleeName();
    // Every variadic intrinsic's name starts so; other calls are passed by without a search.
    if (name.compare(0, 3, "va_") != 0) return false;
    // The prefix alone proves nothing: a function named 'va_list_size' gets this far and is then
    // left to the ordinary lookup.
    auto entry = varargsIntrinsics().find(name);
    if (entry == varargsIntrinsics().end()) return false;

    const bool inVariadic = (currentFunction_ && currentFunction_->isVarArgs()) ||
                            (currentMethod_ && currentMethod_->isVarArgs());
    // Recorded before the arguments are checked, so a va_start with a bad cursor still marks its
    // function. The other variadic calls do not mark it.
    if (inVariadic && currentFunctionLabel_ && name == "va_start") {
        variadicFunctionsUsingVaList_.insert(*currentFunctionLabel_);
    }
    QZTypePtr resultType = entry->second;
    // Without a struct type on the call, the result falls back to a pointer to u8.
    if (!resultType) {
        resultType = QZPointerType::pointerToType(call.vaArgStructType() ? call.vaArgStructType()
                                                                         : QZType::u8Type());
    }
    const QZNodeList& args = call.arguments();
    // The tests form one chain, so a call gets at most one error here, and args[0] is read only
    // once the count is known to be 1.
    if (!inVariadic) {
        diagnostics_.emitError(QZFormat("'%@' can only be used inside a function declared with '...'", name),
                               call.location());
        // The call still needs a type after the error; u8 replaces even the void of va_start.
        resultType = QZType::u8Type();
    } else if (args.size() != 1) {
        diagnostics_.emitError(
            QZFormat("'%@' expects exactly 1 argument (va_list cursor), got %lu", name, args.size()),
            call.location());
        resultType = QZType::u8Type();
    } else if (!QZNodeIs<QZIdentifierNode>(args[0])) {
        // The form is tested before the type, so a sum of two u8 values is refused although its
        // type would fit.
        diagnostics_.emitError(QZFormat("'%@' cursor argument must be a plain u8 variable (va_list)", name),
                               call.location());
        resultType = QZType::u8Type();
    } else if (!args[0]->resolvedType() || args[0]->resolvedType()->kind() != QZTypeKind::U8) {
        // Unlike the branches above, this one keeps the table's type: va_arg_i16 on a u16 cursor
        // is reported, yet the call stays i16.
        diagnostics_.emitError(QZFormat("'%@' cursor argument must be u8 (va_list alias); got %@", name,
                                        typeNameOrUnresolved(args[0])),
                               call.location());
    }
    call.setResolvedType(resultType);
    // Set after errors as well: 'va_arg_u16' becomes '__intrinsic_va_arg_u16'.
    call.setResolvedMangledName("__intrinsic_" + name);
    return true;
}

bool QZSemanticAnalyzer::resolveArcIntrinsic(QZCallExprNode& call) {
    const std::string& name = call.calleeName();
    if (name != "__arc_retain" && name != "__arc_release") return false;
    // Type and name are set before the checks, so a refused call carries them too. The name keeps
    // its own underscores: '__intrinsic___arc_retain'.
    call.setResolvedType(QZType::voidType());
    call.setResolvedMangledName("__intrinsic_" + name);
    const QZNodeList& args = call.arguments();
    if (args.size() == 1) {
        const QZTypePtr type = args[0] ? args[0]->resolvedType() : nullptr;
        // An argument without a resolved type passes silently here, while the cursor check of the
        // variadic calls reports one.
        if (type && type->kind() != QZTypeKind::Pointer) {
            diagnostics_.emitError(QZFormat("'%@' argument must be a pointer; got %@", name, type->displayName()),
                                   call.location());
        }
    } else {
        diagnostics_.emitError(QZFormat("'%@' expects exactly 1 pointer argument, got %lu", name, args.size()),
                               call.location());
    }
    return true;
}

// Returns true when the name is taken and the error has been emitted. 'bank' is not among the
// names, since a program's own 'bank' takes precedence over the built-in.
bool QZSemanticAnalyzer::reportFunctionNamedAsBuiltin(const std::string& name, const QZSourceLocation& location) {
    // `va_arg` itself is read by the parser, which makes it one of the typed forms.
    const bool builtin = name == "va_arg" || varargsIntrinsics().count(name) || name == "__arc_retain" ||
                         name == "__arc_release";
    if (!builtin) return false;
    diagnostics_.emitError(QZFormat("'%@' is the name of a built-in call, which every call of the name reaches: "
                                    "give the function another name",
                                    name),
                           location);
    return true;
}

bool QZSemanticAnalyzer::resolveBankBuiltin(QZCallExprNode& call) {
    if (call.calleeName() != "bank") return false;
    // A program's own `bank` (a function, or a variable pointing to one) is called as any is.
    if (currentScope()->lookupEntry("bank")) return false;
    const QZNodeList& args = call.arguments();
    if (args.size() != 2) {
        diagnostics_.emitError(QZFormat("'bank' expects 2 arguments (BANK_TYPE, idx), got %lu", args.size()),
                               call.location());
    } else {
        // These checks are independent, so one call can draw several errors: a first argument that
        // is neither an integer nor a literal gets both the type error and the constant error.
        if (!hasIntegerType(args[0])) {
            diagnostics_.emitError(QZFormat("'bank' first argument must be one of BANK_DATA / BANK_CODE / "
                                            "BANK_C; got %@",
                                            typeNameOrUnresolved(args[0])),
                                   call.location());
        }
        if (!hasIntegerType(args[1])) {
            diagnostics_.emitError(QZFormat("'bank' second argument (bank index) must be an integer; got %@",
                                            typeNameOrUnresolved(args[1])),
                                   call.location());
        }
        // Only a literal node counts as constant: a u8 variable passes the integer test above and
        // is refused below. A literal must lie in 0 to 2, so 3 is reported with its value.
        if (auto kind = QZNodeCast<QZLiteralIntNode>(args[0])) {
            if (kind->intValue() < 0 || kind->intValue() > 2) {
                diagnostics_.emitError(QZFormat("'bank' first argument must be BANK_DATA (0), BANK_CODE (1), or "
                                                "BANK_C (2); got %lld",
                                                kind->intValue()),
                                       call.location());
            }
        } else {
            diagnostics_.emitError(
                "'bank' first argument must be a compile-time constant (BANK_DATA / BANK_CODE / BANK_C)",
                call.location());
        }
    }
    // The result is a raw pointer to u8 whatever the kind and index, and also after an error.
    call.setResolvedType(QZPointerType::pointerToType(QZType::u8Type(), QZPointerPlacement::Raw));
    call.setResolvedMangledName("__intrinsic_bank");
    return true;
}
