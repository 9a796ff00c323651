// QZIRLowering: turns one analysed program into one IR module.
//
// One lowering object serves one call of lowerProgram. Its fields are the lowering state that
// every operation reads and writes: per-program tables (the module, layouts, class records,
// interned symbols) and the state of the function being lowered (current block, SSA bindings of
// locals, memory token, owned temporaries, reference-counting scopes). The operations are split
// over several files by concern:
//   LoweringEntry.cpp       the entry and its passes
//   FunctionSignatures.cpp  pre-declaration of free functions
//   FunctionBodies.cpp      the per-function driver and the abandoned-function stub
//   TypeMapping.cpp         source types to IR types and layouts; soft failure
//   EmissionKit.cpp         values, plain instructions, loads, stores, constants, helpers
//   Conversions.cpp         implicit conversions and conversions to declared IR types
//   CallEmission.cpp        direct, virtual and indirect calls; object set-up
//   RefCounting.cpp         retain, release and owned temporaries
//   ReturnsRetained.cpp     which callees hand back an owned object
//   ArcScopes.cpp           strong locals released at scope ends and along returns
//   Statements.cpp          statement dispatch and the simple statements
//   LocalDecls.cpp          local variable declarations
//   NameKeys.cpp            the keys locals are bound under, from the declarations uses name
//   Expressions.cpp         expression dispatch, literals, identifiers
//   Joins.cpp               SSA joins, conditional expressions, short-circuit operators
//   FreeFunctionCalls.cpp   calls written with a plain name
//   VariadicCalls.cpp       the shared argument buffer of variadic calls
//   Returns.cpp             return statements and tuple assignment
//   ClassLayout.cpp         class pre-scan: instance and vtable layouts, slots, method symbols
//   StaticClassData.cpp     static instances, init flags and the run-once init guard
//   ClassLowering.cpp       method bodies of a class and its synthesised dealloc
//   DeallocTeardown.cpp     strong instance variables released by a dealloc
//   IfStatements.cpp, WhileLoops.cpp, ForLoops.cpp, ForInCollections.cpp, ForInLoops.cpp,
//   LoopExits.cpp, AssignedNames.cpp, ControlFlowCleanup.cpp   control flow and loop-carried names
//   FrameLayout.cpp, FrameWalks.cpp   which locals live in the frame, and their slots
//   ByteLists.cpp           byte-list initialisers
//   InlineAsm.cpp           inline assembly blocks
//   Globals.cpp, GlobalFolding.cpp    global variables and their folded initial bytes
//
// A construct the lowering cannot translate is an error at it ("lowering: ..."): the analysis
// refuses what it knows cannot be lowered, so this is the last guard. The function's body is
// replaced by a stub that returns zero and the other functions are still lowered, for their own
// errors; no module is returned.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frontend/ArrayType.h"
#include "frontend/DeclNodes.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/ExprNodes.h"
#include "frontend/FloatFolding.h"
#include "frontend/FunctionType.h"
#include "frontend/StmtNodes.h"
#include "frontend/StructType.h"
#include "ir/IRModule.h"
#include "common/FlatLookup.h"
#include "lowering/IRClassInfo.h"

class QZIRLowering {
public:
    // The current value of each local held in SSA form. Every per-local table of the lowering is
    // keyed by the local's key (localKeyOf), which its declaration decides, never by spelling.
    using Locals = std::map<std::string, QZIRValuePtr>;

    // ---- Entry ------------------------------------------------------------------------------
    // The module, or null exactly when the engine holds an error afterwards (also one of an
    // earlier stage).
    // `widths` are the backend's layout, which constants folded into a global's bytes take (a
    // pointer difference's element size, the number a pointer made of an integer holds).
    static QZIRModulePtr lowerProgram(const QZNodeRef<QZProgramNode>& program, const std::string& moduleName,
                                      QZDiagnosticEngine& diagnostics, const QZTargetWidths& widths = {});

    // ---- Functions ----------------------------------------------------------------------------
    // The symbol the function's name has afterwards (its own or an earlier namesake's), if any.
    std::optional<uint64_t> preScanFunction(const QZFunctionDeclNode& decl);
    // `preScanned` is what preScanFunction returned for the declaration: a name's symbol never
    // changes once it has one, so only a name that had none is looked up again.
    void lowerFunction(const QZFunctionDeclNode& decl, std::optional<uint64_t> preScanned = std::nullopt);
    // `declaredAt` is where the body was written; the function keeps it for a backend's refusals.
    void _lowerCallable(const QZIRFunctionPtr& function, const QZSourceLocation& declaredAt,
                        const std::vector<std::string>& paramNames,
                        const QZNodeRef<QZBlockNode>& body, const std::optional<std::string>& preBoundSelf,
                        const std::vector<QZTypePtr>& paramSourceTypes = {});
    void abandonCurrentFunction();
    static QZIRSourcePoint irSourcePoint(const QZSourceLocation& location) {
        return {location.sharedFilename(), static_cast<uint32_t>(location.line()),
                static_cast<uint32_t>(location.column())};
    }

    // ---- Type mapping and soft failure --------------------------------------------------------
    std::optional<QZIRType> irTypeForASTType(const QZTypePtr& type, const QZSourceLocation& location);
    std::optional<QZIRType> irTypeForASTTypeQuiet(const QZTypePtr& type);
    void softFailLoweringAt(const QZSourceLocation& location, const std::string& message);
    std::shared_ptr<const QZIRLayout> layoutForStructType(const std::shared_ptr<QZStructType>& type);
    std::shared_ptr<const QZIRLayout> layoutForArrayType(const std::shared_ptr<QZArrayType>& type);
    std::shared_ptr<const QZIRLayout> layoutForTupleReturnTypes(const std::vector<QZTypePtr>& types);
    // Whether the struct has a field of that name (the first wins): its index and source type.
    static bool structType(const QZStructType& type, const std::string& fieldName, uint64_t* outIndex,
                           QZTypePtr* outType);
    static bool astTypeIsClassPointer(const QZTypePtr& type);
    static bool classHasStrongPointerIvar(const QZIRClassInfoPtr& info);

    // ---- Emission kit -------------------------------------------------------------------------
    QZIRValuePtr allocateValueOfType(const QZIRType& type, const QZIRBlockPtr& block);
    // A new value of the function with the next id, registered, defined at `index` of `block`
    // (without a block: defined by no instruction, like a parameter).
    QZIRValuePtr newValueIn(QZIRFunction& function, const QZIRType& type, const QZIRBlockPtr& block, uint64_t index);
    QZIRValuePtr emitInsnOpcode(QZIROpcode opcode, const std::optional<QZIRType>& resultType,
                                std::vector<QZIROperand> operands);
    void emitTerminator(QZIROpcode opcode, std::vector<QZIROperand> operands);
    // Marks the instruction just appended as written at `location`: a backend that refuses it
    // names that line rather than the function's.
    void placeLastInsnAt(const QZSourceLocation& location);
    QZIRValuePtr emitLoad(const QZIRValuePtr& pointer, const QZIRType& pointeeType);
    void emitStore(const QZIRValuePtr& pointer, const QZIRValuePtr& value);
    QZIRValuePtr emitFieldAddr(const QZIRValuePtr& base, uint64_t fieldIndex, const QZIRType& resultType);
    QZIRValuePtr emitU16Const(uint32_t value);
    static QZTypePtr sliceEndsType(const QZNodePtr& start, const QZNodePtr& end);
    QZIRValuePtr sliceCount(const QZIRValuePtr& start, const QZIRValuePtr& end, bool inclusive, bool signedEnds);
    // A zero of the type: a Const, or for a pointer a U16 zero turned into the pointer.
    QZIRValuePtr emitZeroOfType(const QZIRType& type);
    uint64_t runtimeHelperSymbolNamed(const std::string& name);

    // ---- Conversions --------------------------------------------------------------------------
    QZIRValuePtr coerceValue(const QZIRValuePtr& value, const QZTypePtr& from, const QZTypePtr& to,
                             const QZSourceLocation& location);
    QZIRValuePtr coerceValueImpl(const QZIRValuePtr& value, const QZTypePtr& from, const QZTypePtr& to,
                                 const QZSourceLocation& location);
    // Where a value meets a declared IR type: a call argument meets its parameter type, a
    // returned value the function's return type (or a field of the returned aggregate).
    enum class DeclaredTypeSite { Argument, Return };
    // The value converted to the declared IR type by the conversion tables of calls and returns;
    // null only when an emitted conversion yields nothing.
    // For a value whose declared source type is not at hand (an element of a returned tuple).
    QZIRValuePtr convertByIRTypes(const QZIRValuePtr& value, const QZIRType& target);
    QZIRValuePtr convertToDeclaredType(const QZIRValuePtr& value, const QZTypePtr& sourceType,
                                       const QZIRType& declared, DeclaredTypeSite site);
    // An argument converted to the parameter of IR type `param`; an aggregate parameter given an
    // address receives the aggregate stored there.
    QZIRValuePtr convertArgumentToParameter(const QZIRValuePtr& value, const QZTypePtr& sourceType,
                                            const QZIRType& param);

    // ---- Calls and object set-up --------------------------------------------------------------
    QZIRValuePtr emitCall(uint64_t calleeSymbolId, const QZIRCallConv& callConv, const std::vector<QZIRValuePtr>& args,
                          const std::optional<QZIRType>& resultType);
    // A call dispatched through the receiver's vtable reads it at the receiver's address: a null
    // receiver would read address 0 and jump through whatever lies there. The run stops instead,
    // naming the method ("Shape.area").
    void emitNullReceiverStop(const QZIRValuePtr& receiver, const std::string& methodName);
    QZIRValuePtr emitVTblDispatch(const QZIRValuePtr& receiver, uint64_t slot, const std::vector<QZIRValuePtr>& args,
                                  const std::optional<QZIRType>& resultType);
    QZIRValuePtr emitCallIndirect(const QZIRValuePtr& callee, const std::vector<QZIRValuePtr>& args,
                                  const std::optional<QZIRType>& resultType);
    void emitVtableInitFor(const QZIRValuePtr& object, const QZIRClassInfoPtr& info);
    void emitZeroInitIvarsFor(const QZIRValuePtr& object, const QZIRClassInfoPtr& info);
    // Stores zero into every scalar the address holds: each field and element of an aggregate,
    // 0.0 into a float.
    void emitZeroFill(const QZIRValuePtr& address, const QZIRType& type);

    // ---- Reference counting of temporaries ----------------------------------------------------
    void emitRetain(const QZIRValuePtr& value);
    void emitRelease(const QZIRValuePtr& value);
    // `delete`: the runtime stops the run unless the value is null or a live heap block, which
    // it then releases.
    void emitDelete(const QZIRValuePtr& value);
    // Set while a `delete` clears the place it names: the release of the place's old value is
    // the delete's.
    bool releaseIsDelete = false;
    // ---- Weak places (WeakPlaces.cpp) ----
    // A weak class pointer, or a struct or array with one somewhere inside.
    bool typeHoldsWeakPlaces(const QZTypePtr& type) const;
    // Visits every weak pointer place inside a value of the type, in layout order.
    void forEachWeakPlaceIn(const std::function<QZIRValuePtr(const QZIRType&)>& placeAs, const QZTypePtr& type,
                            const std::function<void(const QZIRValuePtr& address, const QZIRType& valueType)>& visit);
    // The walk both use: the places `isPlace` picks inside a value of the type, looking only
    // into parts that `holds` says hold some.
    using TypeTest = std::function<bool(const QZTypePtr&)>;
    void forEachPlaceIn(const std::function<QZIRValuePtr(const QZIRType&)>& placeAs, const QZTypePtr& type,
                        const TypeTest& holds, const TypeTest& isPlace,
                        const std::function<void(const QZIRValuePtr& address, const QZIRType& valueType)>& visit);
    // Stores into a weak place and registers the place with the object stored (0: with none).
    void emitWeakStore(const QZIRValuePtr& address, const QZIRValuePtr& value);
    // The same for a place whose bytes so far mean nothing (a local being declared, a copy's).
    void emitWeakStoreIntoFreshPlace(const QZIRValuePtr& address, const QZIRValuePtr& value, const QZIRType& pointer);
    // Registers each weak place inside the aggregate at `address` with what it now holds, after a
    // copy wrote the aggregate whole (its places let go of their objects before); respectively
    // lets each go where the aggregate ends or before it is written whole.
    void registerWeakPlacesAt(const QZIRValuePtr& address, const QZTypePtr& type);
    void unregisterWeakPlacesAt(const QZIRValuePtr& address, const QZTypePtr& type);
    void unregisterWeakPlacesInField(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& type);
    // Parameters that are, or hold, weak places: registered on entry, unregistered with their scope.
    void adoptWeakPlaceParameters(const std::vector<std::string>& names, const std::vector<QZTypePtr>& types);
    void registerOwnedTemp(const QZIRValuePtr& value);
    void consumeOwnedTemp(const QZIRValuePtr& value);
    bool isOwnedTemp(const QZIRValuePtr& value) const;
    bool arcRhsIsBorrowed(const QZNodePtr& expr) const;
    void flushOwnedTempsFrom(const QZIRBlockPtr& startBlock);
    // Releases the owned temporaries registered after the first `mark` entries and drops them:
    // an arm of a conditional ends its own temporaries before it branches to the join.
    void releaseOwnedTempsAfter(size_t mark);
    // The new-value step of a store of `value` (from `expr`) into a strong location: a borrowed
    // value is retained, an owned one leaves the owned temporaries.
    void takeReferenceForStrongStore(const QZIRValuePtr& value, const QZNodePtr& expr);
    bool calleeReturnsRetained(const std::optional<std::string>& name) const;
    // Whether the call hands its class-pointer result over as owned (+1).
    bool callReturnsRetained(const QZCallExprNode& call) const;
    // Whether a call of the method on an object of the class hands over an owned result: the
    // body the call reaches and every override below the class return retained.
    bool methodReturnsRetained(const std::string& className, const std::string& methodPart) const;
    // The same for a written method call, by its receiver's class where that is known.
    bool methodCallReturnsRetained(const QZMethodCallExprNode& call) const;
    // The same for a property read through a getter; false when the read calls no getter.
    bool getterReturnsRetained(const QZMemberAccessNode& access) const;

    // ---- Returns-retained analysis ------------------------------------------------------------
    void computeReturnsRetainedForProgram(const QZProgramNode& program);
    bool returnedValueHeldByLocals(const QZNodePtr& expr, const std::set<std::string>& localNames) const;
    static void collectReturnExprsIn(const QZNodePtr& stmt, std::vector<QZNodePtr>& into, bool& sawBad);
    static void collectLocalNamesIn(const QZNodePtr& stmt, std::set<std::string>& into);

    // ---- Reference-counting scopes ------------------------------------------------------------
    void pushArcScope();
    void popArcScopeEmittingReleases(bool emit);
    void releaseStrongLocalsAlongReturnExcept(const std::vector<QZIRValuePtr>& spared);
    void emitSuppliedDeallocChain();
    void startTrackingSuperDealloc();
    void noteSuperDeallocCalled();

    // ---- Statements ---------------------------------------------------------------------------
    void lowerStatement(const QZNodePtr& stmt);
    void lowerBlockStmt(const QZBlockNode& block);
    void lowerExprStmt(const QZExpressionStatementNode& stmt);
    void lowerDeleteStmt(const QZDeleteNode& stmt);
    bool deletesFromPlace(const QZNodePtr& operand) const;
    void lowerVarDecl(QZVariableDeclNode& decl);
    void lowerReturnStmt(const QZReturnNode& stmt);
    void lowerTupleAssignStmt(const QZTupleAssignNode& stmt);
    // The call of a function returning several values, as their aggregate.
    QZIRValuePtr lowerTupleCall(const QZNodePtr& source, const QZASTNode& site);
    // The declared result types of a direct call of a function of several results, else nullptr.
    const std::vector<QZTypePtr>* tupleReturnTypesOf(const QZNodePtr& expr) const;
    bool isTupleCall(const QZNodePtr& expr) const;
    // The call and the release of its values, its arguments' temporaries left to the caller (a
    // loop's step releases those it made, a statement all it holds).
    void releaseDiscardedTupleCallValues(const QZNodePtr& expr);
    // An expression whose value nothing takes: a statement's, a for loop's start.
    void lowerDiscardedExpression(const QZNodePtr& expr);
    // Such an expression, its temporaries left to the caller: the objects a call of several
    // values (of a function or a method) hands over are released here.
    void lowerValueDiscarded(const QZNodePtr& expr);
    // Lets go of the objects among a tuple call's values from `first` on, which no target takes.
    void releaseTupleValuesFrom(const QZIRValuePtr& aggregate, const std::vector<QZTypePtr>& types, size_t first);

    // ---- Names --------------------------------------------------------------------------------
    // The key under which the local or parameter a use names is bound (in `locals`, the frame's
    // slots and the reference-counting scopes): its declaration's, as the analysis bound the
    // use. A use of an instance variable or a global gets a key no local has; a name the
    // analysis left unbound (self, a node the lowering made) keeps its spelling.
    static const std::string& localKeyOf(const QZIdentifierNode& node);
    // Whether the use may name an instance variable, respectively a global: its binding says
    // so, or it has none.
    static bool mayNameInstanceVariable(const QZIdentifierNode& node);
    static bool mayNameGlobal(const QZIdentifierNode& node);

    // ---- Expressions --------------------------------------------------------------------------
    QZIRValuePtr lowerExpression(const QZNodePtr& node);
    QZIRValuePtr lowerIdentifier(const QZIdentifierNode& node);
    QZIRValuePtr lowerLiteralInt(const QZLiteralIntNode& node);
    QZIRValuePtr lowerLiteralChar(const QZLiteralCharNode& node);
    QZIRValuePtr lowerLiteralBool(const QZLiteralBoolNode& node);
    QZIRValuePtr lowerCallExpr(const QZCallExprNode& call);

    // ---- expressions: operators, assignment, casts, members, methods, objects, subscripts ----
    QZIRValuePtr lowerLiteralFloat(const QZLiteralFloatNode& node);
    QZIRValuePtr lowerLiteralString(const QZLiteralStringNode& node);
    // The symbol of a string literal's bytes, shared by every equal literal of the program.
    uint64_t internStringLiteral(const std::string& text);
    // A pointer global, or an array of them, whose initialiser names at least one constant
    // address: per pointer, the symbol it starts pointing at, or ("" for none) the address
    // written for it (0 for null).
    struct InitialAddresses {
        std::vector<std::string> names;
        std::vector<uint64_t> numbers;
    };
    // Nothing when no entry names an address, or when an entry is neither an address nor a
    // constant number.
    std::optional<InitialAddresses> foldAddressTable(const QZNodePtr& init, const QZTypePtr& type);
    // The symbol a constant address names: a string literal's, a global's under `&`, a global
    // array's, a function's, also under a cast to another pointer type.
    std::optional<std::string> constantAddressName(const QZNodePtr& entry);
    static bool sizeDiffersByTarget(const QZTypePtr& type);
    static bool takesSizeDifferingByTarget(const QZNodePtr& initialiser);
    static QZTypePtr elementSizeDifferingByTarget(const QZNodePtr& initialiser);
    QZIRValuePtr emitTargetSizeOf(const QZIRType& element, const QZIRType& resultType);
    QZIRValuePtr emitStepOfPointer(const QZIRType& pointer, const QZIRType& resultType);
    QZIRValuePtr lowerSizeofExpr(const QZSizeofExprNode& node);
    QZIRValuePtr lowerBinaryExpr(const QZBinaryExprNode& node);
    QZIRValuePtr lowerFoldedLiteralOperation(const QZASTNode& node);
    QZIRValuePtr lowerPtrArithmetic(const QZBinaryExprNode& node);
    QZIRValuePtr lowerPointerDistance(const QZBinaryExprNode& node);
    QZIRValuePtr lowerUnaryExpr(const QZUnaryExprNode& node);
    QZIRValuePtr lowerPostfixExpr(const QZPostfixExprNode& node);
    QZIRValuePtr lowerIncDecOn(const QZNodePtr& operand, bool isInc, bool returnNew, const QZSourceLocation& location);
    QZIRValuePtr lowerAddressOf(const QZUnaryExprNode& node);
    QZIRValuePtr lowerAssignExpr(const QZAssignExprNode& node);
    static bool binaryOpForCompoundAssign(QZAssignOp assignOp, int64_t* binaryOp);
    QZIRValuePtr lowerMemberAssign(const QZMemberAccessNode& lhs, const QZNodePtr& rhs, const QZSourceLocation& location);
    // Lowers rhs, converts it to the field's type and stores it into field `field` of `base`,
    // counted as the field's type asks. The stored value.
    QZIRValuePtr lowerFieldStore(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& fieldType,
                                 const QZNodePtr& rhs, const QZSourceLocation& location);
    QZIRValuePtr lowerCastExpr(const QZCastExprNode& node);
    // A bool that says whether the value differs from zero (a null pointer, 0.0).
    // (C@?)object: the object when its class is C or a subclass of C, else null.
    QZIRValuePtr lowerFailableDowncast(const QZIRValuePtr& object, const QZIRClassInfoPtr& target,
                                       const QZSourceLocation& location);
    // (P@?)object for a protocol P: the object when its class or an ancestor lists P, else null.
    QZIRValuePtr lowerFailableProtocolCast(const QZIRValuePtr& object, const std::string& protocol,
                                           const QZIRType& resultType);
    // The object typed as resultType when its vtable is one of the accepted classes', else null;
    // the vtable word is read through classPointer, a pointer to a class layout.
    QZIRValuePtr emitVtableMembershipCast(const QZIRValuePtr& object, const std::vector<QZIRClassInfoPtr>& accepted,
                                          const QZIRType& resultType, const QZIRType& classPointer);
    QZIRValuePtr emitNonZeroTest(const QZIRValuePtr& value);
    // Whether the object pointer may point at an object whose class can be read: not null, nor on
    // arm64 an address no object has. Compared with `zero`, or with a written 0 when none.
    QZIRValuePtr emitObjectPresenceTest(const QZIRValuePtr& object, const QZIRValuePtr& zero);
    bool objectsLieBelowTopBit() const;
    // Whether the value equals (or, with equal false, differs from) zero or the null pointer.
    QZIRValuePtr emitZeroComparison(const QZIRValuePtr& value, bool equal);
    QZIRValuePtr addressOfStructLValue(const QZNodePtr& expr);
    // The address of a struct a call or getter hands back: the value stored into the call
    // site's temporary slot (one per site, filled again each time the site runs).
    QZIRValuePtr addressOfStructResult(const QZNodePtr& expr);
    QZIRValuePtr lowerMemberAccess(const QZMemberAccessNode& node);
    // The type a member is looked up in: the base's type, or its pointee for a pointer base.
    static QZTypePtr memberOwnerType(const QZMemberAccessNode& node);
    QZIRValuePtr emitAccessorCallTo(const QZMethodDeclNode& accessor, const std::string& className,
                                    const QZIRValuePtr& receiver, const std::vector<QZIRValuePtr>& args,
                                    const std::optional<QZIRType>& resultType, const QZSourceLocation& location);
    QZIRValuePtr lowerIvarStoreNamed(const std::string& name, const QZNodePtr& rhs, const QZSourceLocation& location);
    // The instance variable of that name in the record or its nearest ancestor: field index and
    // source type; false when no record of the chain has it.
    static bool findIvar(const QZIRClassInfoPtr& start, const std::string& name, uint64_t* index, QZTypePtr* type);
    // With allValueTypes, a call of a method of several results yields the group of them and
    // fills in their declared types (left empty for a method of one result).
    QZIRValuePtr lowerMethodCallExpr(const QZMethodCallExprNode& node, std::vector<QZTypePtr>* allValueTypes = nullptr);
    // The statement owns a method call's single result when the method hands one over.
    void takeMethodCallResult(const QZMethodCallExprNode& call, const QZIRValuePtr& value);
    // The signature of the protocol's method of that symbol part taking that many arguments;
    // null when the protocol declares none.
    std::shared_ptr<QZFunctionType> protocolMethodType(const std::string& protocolName, const std::string& methodPart,
                                                       size_t argumentCount) const;
    // The convention a symbol's attributes ask for: cloaked wins over banked.
    static QZIRCallConv callConvForSymbol(const QZIRSymbol& symbol);
    // Converts arguments[i] to parameter i + offset of the callee, where the callee declares one.
    void adjustArgumentsToCallee(std::vector<QZIRValuePtr>& args, const QZNodeList& arguments,
                                 const QZIRFunctionPtr& callee, size_t offset);
    QZIRValuePtr lowerNewExpr(const QZNewExprNode& node);
    // `o.clone()` without a class-declared clone: a new object copied from o, owned.
    QZIRValuePtr lowerBuiltinClone(const QZMethodCallExprNode& node);
    QZTypePtr passedCountType(const QZNewExprNode& node) const;
    std::optional<uint32_t> namedElementSize(const QZNewExprNode& node, const std::string& typeName);
    void zeroFloatingElements(const QZIRValuePtr& block, const QZTypePtr& blockType, const QZIRValuePtr& count,
                              const QZTypePtr& countType, const QZSourceLocation& location);
    QZIRValuePtr lowerNewInstanceArray(const QZNewExprNode& node, const QZIRClassInfoPtr& record,
                                       const QZIRValuePtr& count);
    // An element index widened to 16 bits: signed (i16) when the index is signed or is to be
    // negated, u16 otherwise; a wider index is left as it is.
    QZIRValuePtr widenElementIndex(const QZIRValuePtr& index, const QZTypePtr& indexType, bool negated,
                                   const QZSourceLocation& location);
    QZIRValuePtr emitSubscriptAddress(const QZNodePtr& base, const QZNodePtr& index, const QZSourceLocation& location,
                                      const std::optional<QZIRType>& resultType = std::nullopt);
    // The element address of a subscript node; the one already computed when a compound
    // assignment evaluated its target.
    static bool isClassInstanceElement(const QZSubscriptExprNode& node);
    // Whether a receiver is the class's own name (a static call, no object): anything else of a
    // class value type is an object in a place (a stack instance, an instance parameter, a cast
    // of one, the target of an instance assignment), reached through its address.
    bool receiverNamesClass(const QZNodePtr& receiver) const;
    // Why a method (or the dealloc chain) of an instance inside an array of instances would count
    // its `self`, which such an instance cannot bear; none when it only reaches its fields.
    std::optional<std::string> instanceSelfEscape(const std::string& elementClass, const std::string& declaringClass,
                                                  const std::string& methodPart) const;
    std::optional<std::string> instanceDeallocEscape(const std::string& elementClass) const;
    // Refuses (true) a getter or setter call on an instance inside an array of instances that
    // would count it.
    bool refuseAccessorOnInstance(const QZNodePtr& receiver, const QZMethodDeclNode& accessor,
                                  const QZSourceLocation& location);
    // A subclass of the class whose instances take another number of bytes, if any.
    std::optional<std::string> subclassOfAnotherSize(const std::string& className) const;
    QZIRValuePtr subscriptAddressOf(const QZSubscriptExprNode& node, const QZSourceLocation& location);
    QZIRValuePtr loadFieldValue(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& fieldType,
                                const QZSourceLocation& location);
    QZIRValuePtr rowThroughPointer(const QZUnaryExprNode& node, const QZIRType& elementPtrType);
    QZIRValuePtr decayArrayBaseToPtr(const QZNodePtr& array, const QZIRType& elementPtrType,
                                     const QZSourceLocation& location);
    QZIRValuePtr lowerSubscriptExpr(const QZSubscriptExprNode& node);
    QZIRValuePtr loadVarargCursor(const QZIRPinnedLocalPtr& cursor);
    void storeVarargCursor(const QZIRValuePtr& value, const QZIRPinnedLocalPtr& cursor);
    // Values and addresses a compound assignment computed once for its target, reused when the
    // rebuilt plain assignment lowers that target again.
    std::unordered_map<const QZASTNode*, QZIRValuePtr> reusedValues;
    std::unordered_map<const QZASTNode*, QZIRValuePtr> reusedAddresses;
    // ---- end of expressions: operators, assignment, casts, members, methods, objects, subscripts ----

    // ---- SSA joins ----------------------------------------------------------------------------
    Locals snapshotLocals() const { return locals; }
    void restoreLocals(const Locals& snapshot) { locals = snapshot; }
    // Installs the bindings after a join of two edges: `fromA` (taken over and merged in place)
    // with `fromB`, a phi in `join` for every name the two bind to different values.
    void mergeAtJoin(const QZIRBlockPtr& join, Locals fromA, const QZIRBlockPtr& throughA, const Locals& fromB,
                     const QZIRBlockPtr& throughB);
    QZIRBlockPtr addBlockWithName(const std::string& name);
    static constexpr size_t kInstructionsPerBlock = 4;
    // A block named "bb_<number><role><part>", as the control-flow constructs name theirs.
    QZIRBlockPtr addNumberedBlock(size_t number, std::string_view role, std::string_view part = {});
    QZIRValuePtr lowerTernaryExpr(const QZTernaryExprNode& node);
    QZIRValuePtr lowerShortCircuit(const QZBinaryExprNode& node);

    // ---- Variadic calls -----------------------------------------------------------------------
    QZIRValuePtr lowerIntrinsicCall(const QZCallExprNode& call);
    uint64_t varargBufferSymbol();
    // The values to pass as call operands: the fixed ones; the extras go into the shared buffer.
    // Null (after an error) when the extras do not fit the buffer.
    std::optional<std::vector<QZIRValuePtr>> packVarargsFrom(const std::vector<QZIRValuePtr>& values,
                                                             uint64_t fixedCount, const QZSourceLocation& location);
    // An integer extra argument widened to 32 bits by its own signedness, so that a conversion
    // reading more of the slot than the value's width still reads the value.
    QZIRValuePtr widenedToVarargSlot(const QZIRValuePtr& value);

    // ---- Classes: layout and vtables, static data and init guard, class lowering, teardown ----
    // Lays out every class, then declares the members of each: no signature is mapped before
    // every class has its pointer type, whatever the order of declaration.
    void preScanClasses(const std::vector<const QZClassDeclNode*>& classes);
    // The record of one class, laid out (its ancestors first) but with no member declared yet.
    QZIRClassInfoPtr layOutClass(const QZClassDeclNode& decl);
    // Lays out the class if need be and declares its members and those of its ancestors,
    // ancestors first; the class's record.
    QZIRClassInfoPtr preScanClass(const QZClassDeclNode& decl);
    // The resolved parent, else the declaration the parent name names, else null.
    const QZClassDeclNode* parentDeclOf(const QZClassDeclNode& decl) const;
    // The class's ancestors from the root down, then the class; a repeated name ends the chain.
    std::vector<const QZClassDeclNode*> lineageRootFirst(const QZClassDeclNode& decl) const;
    // Declares the vtable and the methods of one laid-out class whose parent is complete.
    void scanClass(const QZClassDeclNode& decl, QZIRClassInfo& info);
    void layOutInstance(QZIRClassInfo& info, const std::vector<const QZClassDeclNode*>& rootFirst);
    // Fills methodSlot and vtableEntrySymbolNames; the number of slots.
    uint64_t assignVtableSlots(QZIRClassInfo& info, const QZClassDeclNode& decl);
    void declareMethodFunction(const QZIRClassInfo& info, const QZMethodDeclNode& method);
    void declareSynthesizedDealloc(const QZIRClassInfo& info, const QZClassDeclNode& decl);
    // The class's static instance "__sdata_<class>" and its run-once flag "__sinit_<class>",
    // made on first demand.
    uint64_t staticDataSymbolForClass(const QZIRClassInfo& info);
    uint64_t staticInitFlagSymbolForClass(const QZIRClassInfo& info);
    // Before a static call: runs the init without parameters of the nearest class of the chain
    // that declares an init (overloaded or not) on the static instance of `info`, the class that
    // declares the called method, once; the current block becomes the one after the guard.
    void emitStaticInitGuardForClass(const QZIRClassInfo& info);
    void lowerClass(const QZClassDeclNode& decl);
    // In a dealloc method: releases the receiver's strong instance variables (run on every return).
    void releaseStrongIvarsForDeallocTeardown();
    static bool isDeallocFunction(const QZIRFunction& function);
    bool structTypeContainsStrongPointer(const QZStructType& type) const;
    // A strong class pointer, or a struct or array with one somewhere inside.
    bool typeHoldsStrongReferences(const QZTypePtr& type) const;
    // The address of a place, typed as the pointer the caller asks for.
    using PlaceAddress = std::function<QZIRValuePtr(const QZIRType& pointerType)>;
    using StrongPlaceVisitor = std::function<void(const QZIRValuePtr& address, const QZIRType& valueType)>;
    // Visits every strong pointer inside a value of the type (itself, struct fields, array
    // elements, nested), in layout order.
    void forEachStrongPlaceIn(const PlaceAddress& placeAs, const QZTypePtr& type, const StrongPlaceVisitor& visit);
    // Copies the value of the type from one place to another, retaining the strong pointers copied.
    void copyPlace(const PlaceAddress& target, const PlaceAddress& source, const QZTypePtr& type);
    void lowerObjectCopyInto(const QZIRPinnedLocalPtr& slot, const QZIRClassInfoPtr& info, const QZNodePtr& init);
    QZIRValuePtr lowerObjectCopyAssign(const std::string& name, const QZNodePtr& rhs);
    // Copies the object `rhs` names onto the instance at `object`, field by field: the strong
    // fields it takes are retained, those it held released after the copy.
    QZIRValuePtr copyObjectOnto(const QZIRValuePtr& object, const QZIRClassInfoPtr& info, const QZNodePtr& rhs);
    // Releases, respectively zeroes, the strong pointers that field `field` of `base` holds.
    void releaseStrongReferencesIn(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& type);
    void zeroStrongReferencesIn(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& type);
    // ---- Aggregates holding strong pointers, and stores by the place's source type -----------
    static bool astTypeIsWeakClassPointer(const QZTypePtr& type);
    // A struct or array with a strong pointer somewhere inside.
    bool isCountedAggregate(const QZTypePtr& type) const;
    // Visits the strong pointers inside an aggregate value, taken out of it field by field.
    void forEachStrongValueIn(const QZIRValuePtr& aggregate, const QZTypePtr& type,
                              const std::function<void(const QZIRValuePtr&)>& visit);
    // The strong places inside the aggregate at `address` (typed as a pointer to it).
    void forEachStrongPlaceAt(const QZIRValuePtr& address, const QZTypePtr& type, const StrongPlaceVisitor& visit);
    // An aggregate a call handed over: its pointers are released at the statement's end unless
    // something takes the copy over.
    void registerOwnedAggregateResult(const QZIRValuePtr& value, const QZTypePtr& type);
    void releaseOwnedTemp(const QZIRValuePtr& value);
    // A copy of the aggregate value is made: an owned one is taken over, any other retained.
    void retainCopiedAggregate(const QZIRValuePtr& value, const QZTypePtr& type);
    void emitAggregateStoreCounted(const QZIRValuePtr& address, const QZIRValuePtr& value, const QZTypePtr& type);
    void emitStoreLeavingOwnership(const QZIRValuePtr& address, const QZIRValuePtr& value);
    // What a place held before a store: what it lets go of (a place written again), or nothing
    // (a place being declared, whose bytes so far mean nothing, as a list's entries fill it).
    enum class PlaceBefore { Held, Nothing };
    // Stores `value` (from `rhs`) into a place of source type `placeType`, counted as that type
    // asks: a strong pointer, a weak one, an aggregate holding strong pointers, or plain.
    void emitStoreCountedAs(const QZIRValuePtr& address, const QZIRValuePtr& value, const QZNodePtr& rhs,
                            const QZTypePtr& placeType, const QZIRType& irType,
                            PlaceBefore before = PlaceBefore::Held);
    void joinInnermostArcScope(const std::string& name);
    // Clears the strong pointers of a struct or array local holding some, before its first use.
    void zeroCountedAggregateLocal(const std::string& name, const QZIRPinnedLocalPtr& slot);
    // Struct parameters holding strong pointers: retained on entry, released with their scope.
    void adoptCountedAggregateParameters(const std::vector<std::string>& names, const std::vector<QZTypePtr>& types);
    // Strong object parameters the body stores new values into: counted as strong locals.
    static std::set<std::string> strongParametersStoredIn(const QZNodePtr& body, const std::vector<std::string>& names,
                                                          const std::vector<QZTypePtr>& types);
    static std::set<std::string> strongParametersStoredIn(const QZNodePtr& body, const QZParamList& params);
    void adoptStoredStrongParameters(const QZNodePtr& body, const std::vector<std::string>& names,
                                     const std::vector<QZTypePtr>& types);
    static void forEachIvarInFieldOrder(const QZIRClassInfo& info,
                                        const std::function<void(uint64_t field, const QZTypePtr& type)>& perIvar);
    // A method of an ancestor that a chain call runs: the class that has it and its symbol.
    struct AncestorFunction {
        QZIRClassInfoPtr owner;
        uint64_t symbolId = 0;
    };
    std::optional<AncestorFunction> nearestAncestorDealloc(const QZIRClassInfo& info) const;
    std::optional<AncestorFunction> superDeallocTarget(const QZClassDeclNode& decl) const;
    // The init without parameters of the nearest class from `start` up that declares any init;
    // none when that class's inits all take arguments. An init without a `super.init` call
    // chains to the one from its parent up; the static-init guard runs the one from its class up.
    std::optional<AncestorFunction> parameterlessInitFrom(const QZIRClassInfoPtr& start) const;
    // Calls the ancestor's method on the current receiver.
    void emitChainCall(const AncestorFunction& target);
    // The struct test's answers, per struct type, for the whole program.
    mutable std::unordered_map<const QZStructType*, bool> structHoldsStrongPointer;
    // ---- end of classes ----

    // ---- Control flow: if, while, for, for-in, break and continue ----
    // The state with which a break or continue leaves its block.
    struct QZIRLoopEdge {
        QZIRBlockPtr block;
        Locals locals;
    };
    // One loop being lowered: where continue and break go and the edges that took them.
    struct QZIRLoopRecord {
        QZIRBlockPtr header;
        QZIRBlockPtr exit;
        std::vector<QZIRLoopEdge> continues;
        std::vector<QZIRLoopEdge> breaks;
        QZNodePtr increment;
        std::string forinIdxName;
        // The reference-counting scopes open when the loop's body began: a break or continue
        // leaves (and releases) only the scopes above this depth.
        size_t arcScopeDepth = 0;
        // The same for the blocks' locals (blockKeyStack).
        size_t blockDepth = 0;
        // A loop rewritten from a for-in over a range: its variable (the name in its condition)
        // and its signed step, 0 for any other loop.
        QZNodePtr rangeVariable;
        int64_t rangeStep = 0;
    };
    // The phis a loop header holds for its loop-carried locals, completed once the edges that
    // come back to the header are known.
    struct QZIRHeaderPhis {
        QZIRBlockPtr preLoop;
        // Each carried name with its phi and the value it has on entry to the loop.
        struct Entry {
            std::string name;
            QZIRInsnPtr phi;
            QZIRValuePtr entryValue;
        };
        std::vector<Entry> entries;
    };
    // The blocks of one loop.
    struct QZIRLoopStart {
        QZIRBlockPtr header;
        QZIRBlockPtr body;
        QZIRBlockPtr exit;
        QZIRBlockPtr preLoop;
    };
    // What a for-in loop walks, prepared before the loop: the element count and how each
    // element is reached.
    struct QZIRForInCollection {
        enum class Form { Array, Slice, Object } form = Form::Array;
        // What the collection holds (memory's element type, or what enumAt returns); null when
        // only the loop variable's written type tells.
        QZTypePtr elementSourceType;
        QZIRValuePtr count;
        QZIRValuePtr sliceStart;  // a slice's first index, added to the loop's index
        QZNodePtr arrayBase;      // an array (or a slice's array base): decayed on every pass
        QZNodePtr pointerBase;    // a slice's pointer base: lowered again on every pass
        QZIRValuePtr receiver;    // an enumerable object
        const QZIRClassInfo* enumClass = nullptr;
        QZNodeRef<QZMethodDeclNode> enumAt;
        std::string enumAtClassName;  // the class that declares enumAt
        bool elementOwned = false;  // enumAt hands its result over retained
        std::string holder;         // the hidden strong local that keeps the object for the loop
    };
    std::vector<QZIRLoopRecord> loopStack;
    // Per open block (a block, a for header, a for-in pass), the keys of the locals declared in
    // it: they go out of the bindings where the block is left, so no join or loop phi carries a
    // local past its scope.
    using BlockKeys = std::vector<std::string>;
    std::vector<BlockKeys> blockKeyStack;
    // Records the declaration of the local of that key in the innermost block.
    void noteBlockDeclaration(const std::string& key);
    // Drops the block's locals from `into`.
    static void dropBlockKeys(const BlockKeys& keys, Locals& into);
    // Leaves the innermost block: the scope of each of its frame-resident locals ends here.
    void closeBlockScope();
    // The bindings as they are outside the blocks above `depth`, from `inner` (the map where
    // the lowering stands inside them).
    Locals localsOutsideBlocksAbove(size_t depth, Locals inner) const;
    // Statements and expressions are lowered by recursion, one level per nested node. A tree
    // nested deeper than any written program (a chain of 100 000 additions, a generated tree) is
    // refused with a located error before the native stack runs out.
    static constexpr size_t kMaxNestingDepth = 1000;
    size_t nestingDepth = 0;
    // Holds one level of nesting while a node is lowered; `entered` is false (and the error
    // reported, the function given up) when the node lies too deep.
    struct QZIRNestingGuard {
        QZIRLowering& lowering;
        bool entered;
        QZIRNestingGuard(QZIRLowering& lowering, const QZSourceLocation& location);
        ~QZIRNestingGuard();
        QZIRNestingGuard(const QZIRNestingGuard&) = delete;
        QZIRNestingGuard& operator=(const QZIRNestingGuard&) = delete;
    };

    void lowerIfStmt(const QZIfNode& node);
    void lowerWhileStmt(const QZWhileNode& node);
    void lowerForCStyleStmt(const QZForCStyleNode& node);
    // The loop itself, its header's declarations lowered into the scope open where it starts.
    void lowerForCStyleLoop(const QZForCStyleNode& node);
    // The loop from its test on, after its header's declarations (and a range's end) are lowered.
    void lowerForCStyleLoopFromTest(const QZForCStyleNode& node);
    // A range loop's end where it is not a constant: lowered once, before the loop.
    QZNodePtr rangeEndComputedOnce(const QZForCStyleNode& node);
    void lowerForInStmt(const QZForInNode& node);
    void lowerBreakStmt(const QZBreakNode& node);
    void lowerContinueStmt(const QZContinueNode& node);

    // Every local name that the tree may rebind: declared, assigned by any assignment operator,
    // stepped by ++ or -- anywhere in an expression, or a target of a tuple assignment. Walks
    // with its own work list, so nesting of any depth is searched without recursion.
    static std::set<std::string> collectAssignedLocalsIn(const QZNodePtr& node);
    static void collectAssignedLocalsIn(const QZNodePtr& node, std::set<std::string>& into);
    // The plain names the tree stores values into (assignments, tuple targets, and through their
    // address once it is taken), leaving out declarations and deletes.
    static std::set<std::string> collectStoredNamesIn(const QZNodePtr& root);

    // The type of the elements a for-in collection holds, from its type alone; null when it
    // tells none.
    QZTypePtr forInElementTypeOf(const QZNodePtr& collection) const;
    // Classifies a for-in collection and computes its element count where the lowering stands;
    // false after a failure (reported).
    // Whether a for-in must hold its collection object: anything but a local or parameter
    // that the body leaves alone may lose its last holder while the loop walks it.
    bool forInCollectionNeedsHolding(const QZNodePtr& collection, const QZNodePtr& body) const;
    void releaseForInHolder(const std::string& holder);
    bool prepareForInCollection(const QZForInNode& node, QZIRForInCollection& out);
    // The element at `index` of the collection, of the IR type `elementType`; null after a
    // failure (reported).
    QZIRValuePtr forInElementAt(const QZIRForInCollection& collection, const QZIRValuePtr& index,
                                const QZIRType& elementType, const QZSourceLocation& location);
    // A call of the collection's enumLength or enumAt (declared by `declaringClass`), dispatched
    // through the vtable or made directly as a call written in the program would be.
    QZIRValuePtr callEnumMethod(const QZIRClassInfo& collectionClass, const std::string& declaringClass,
                                const QZMethodDeclNode& method, const QZIRValuePtr& receiver,
                                const std::vector<QZIRValuePtr>& arguments, const QZIRType& resultType,
                                const QZSourceLocation& location);
    // Adds one to a for-in loop's hidden index where the lowering stands, at the end of a pass
    // or at a continue.
    void stepForInIndex(const std::string& indexName);
    bool leaveRangeLoopBeforeWrap(QZIRLoopRecord& loop);
    bool lowerLoopIncrement(QZIRLoopRecord& loop);
    // Takes the block number and makes the loop's header, body and exit blocks, named with the
    // role ("" for while, "_for", "_forin"); the current block is the pre-loop block.
    QZIRLoopStart openLoop(const std::string& role);
    // Lowers a loop condition where the lowering stands and branches on it to the body or the
    // exit; false when the condition yields nothing.
    bool lowerLoopTest(const QZNodePtr& condition, const QZIRLoopStart& loop);
    // After a loop's body: the back edge from the latch (when the body falls through), the header
    // phis completed, and the bindings after the loop installed with the exit current.
    void closeLoop(const QZIRLoopStart& loop, const QZIRHeaderPhis& phis, const QZIRLoopRecord& record,
                   const QZIRBlockPtr& testBlock, bool testReachesExit, Locals atTest);
    // Makes a phi in `header` for each carried name that has an entry value (its current
    // binding, or `idxStart` for the name `idxName` of a for-in index) and binds the name to it
    // in the current map, which thus becomes the header's. Frame-resident locals are not SSA
    // values and get none.
    void createHeaderPhis(const QZIRBlockPtr& header, const QZIRBlockPtr& body, const QZIRBlockPtr& preLoop,
                          const std::set<std::string>& carried, QZIRHeaderPhis& out, const std::string& idxName = {},
                          const QZIRValuePtr& idxStart = nullptr);
    // Gives each header phi its pairs: the pre-loop block, the latch (when it branches back;
    // null otherwise) with the current bindings, and every continue edge.
    void completeHeaderPhis(const QZIRHeaderPhis& phis, const QZIRBlockPtr& latch,
                            const std::vector<QZIRLoopEdge>& continues);
    // Installs the name map after a loop: `headerLocals` as it leaves the loop test, merged with
    // the break edges by phis in `exit` where they disagree.
    void bindLoopExitLocalsInBlock(const QZIRBlockPtr& exit, const QZIRBlockPtr& headerBlock, bool headerReachesExit,
                                   Locals headerLocals, const std::vector<QZIRLoopEdge>& breaks);
    // Releases the strong locals of the scopes a break or continue leaves, innermost first, as
    // the normal end of those scopes would; the scopes stay open for the blocks that close them.
    void releaseScopesLeftByLoopJump(const QZIRLoopRecord& loop);
    // Appends to `block` a phi of the type whose pairs are put in block order.
    QZIRValuePtr appendPhiInBlock(const QZIRBlockPtr& block, const QZIRType& type,
                                  std::vector<std::pair<QZIRBlockPtr, QZIRValuePtr>> pairs);
    // Phi operands for the pairs, sorted by the blocks' order in the function.
    std::vector<QZIROperand> phiOperandsInBlockOrder(std::vector<std::pair<QZIRBlockPtr, QZIRValuePtr>> pairs);
    // A branch condition: a value wider than one byte is compared with zero, since a branch
    // tests only the low byte of its condition.
    QZIRValuePtr branchConditionFrom(const QZIRValuePtr& value);

    // Drops the blocks of the current function that no path from the entry reaches, once its
    // body is lowered, so that ordinary programs verify.
    void removeUnreachableBlocks();
    // ---- end of control flow ----

    // ---- Frames, local declarations, byte lists, inline assembly, globals ----
    // One open block: the keys of the locals it releases where it ends.
    struct ArcScope {
        std::vector<std::string> names;
    };
    using DeclaredTypes = std::map<std::string, QZTypePtr>;

    // Frame layout: decides which locals of the body live in the frame and lays out their slots.
    void preScanAddressTakenLocalsIn(const QZBlockNode& body, const QZIRFunctionPtr& function);
    // What one walk of a body finds for the frame layout.
    struct FrameCandidates {
        std::set<std::string> addressed;  // address taken, or named in assembly text
        DeclaredTypes structLocals;       // structs and arrays
        DeclaredTypes byteListLocals;     // scalars filled from non-constant byte lists
        DeclaredTypes valueClassDecls;    // class instances held by value
        DeclaredTypes weakPlaceDecls;     // weak pointers and aggregates holding one
    };
    // Names whose address is taken or that assembly text names (and, in the preScan sets, which
    // of them are which and the variadic cursors), and the declarations that ask for a slot.
    void collectFrameCandidatesIn(const QZASTNode& node, FrameCandidates& into);
    void noteFrameDeclaration(const QZVariableDeclNode& decl, FrameCandidates& into) const;
    // The declared types of the locals of those keys (one declaration each).
    void collectVarDeclTypesIn(const QZASTNode& node, const std::set<std::string>& keys, DeclaredTypes& declared);
    // The class of an instance held by value of this type, if it is one.
    QZIRClassInfoPtr valueClassFor(const QZTypePtr& type) const;
    // The slot address of a frame-resident local, typed as a pointer to `pointee`.
    QZIRValuePtr emitSlotAddress(const QZIRPinnedLocalPtr& slot, const QZIRType& pointee);
    // A frame slot of the current function for a value the lowering keeps in memory for a while.
    QZIRPinnedLocalPtr addTemporarySlot(const QZIRType& type);

    // The declaration of a frame-resident local: its initial value written through its slot.
    void lowerPinnedVarDecl(const QZVariableDeclNode& decl, const QZIRPinnedLocalPtr& slot);

    // Byte-list initialisers of locals.
    static bool scalarByteListStorableType(const QZTypePtr& type);
    bool byteListAllConstant(const QZBlockNode& list) const;
    QZIRValuePtr lowerScalarByteListInit(const QZBlockNode& list, const QZTypePtr& type,
                                         const QZSourceLocation& location);
    void lowerScalarByteListStoresIntoPinned(const QZBlockNode& list, const QZIRPinnedLocalPtr& slot,
                                             const QZTypePtr& type, const QZSourceLocation& location);
    bool lowerAggregateByteListInit(const QZBlockNode& list, const QZIRPinnedLocalPtr& slot, const QZTypePtr& type,
                                    const QZSourceLocation& location);
    bool lowerArrayListAt(const QZBlockNode& list, const QZIRValuePtr& base, const QZArrayType& arrayType,
                          const QZSourceLocation& location);
    bool lowerStructListAt(const QZBlockNode& list, const QZIRValuePtr& base, const QZStructType& structType,
                           const QZSourceLocation& location);
    bool lowerEntryAt(const QZNodePtr& entry, const QZIRValuePtr& address, const QZTypePtr& type,
                      const QZIRType& irType, const QZSourceLocation& location);

    // Inline assembly.
    void lowerAsmBlockStmt(const QZAsmBlockNode& node);
    // The text with the names of frame-resident locals, the receiver and (in a static method)
    // the static instance's variables replaced by placeholders. With `localNames`, only those
    // names (the ones the analysis found to mean a local at the block) may be locals, each the
    // local of its key in `localKeys` (index for index) when given.
    std::string asmTextWithPlaceholders(const std::string& text, const std::vector<std::string>* localNames = nullptr,
                                        const std::vector<std::string>* localKeys = nullptr);
    // What one name an operand uses becomes: its placeholder, or the name itself.
    std::string placeholderFor(const std::string& name, const std::vector<std::string>* localNames,
                               const std::vector<std::string>* localKeys);

    // An array written without a size ("u8 a[] = {1, 2}") takes its length from its byte list;
    // any other type is returned as it is.
    // The number of elements of the array the node names: its declared size, or for an array
    // declared without one, the size its initialiser gave its storage.
    uint64_t arrayElementCount(const QZNodePtr& array, const QZArrayType& type) const;
    static QZTypePtr typeSizedByInitialiser(const QZTypePtr& type, const QZNodePtr& initialiser);
    // Whether the array's bytes fit the 64 KB the 6502 can address.
    static bool arrayFitsAddressSpace(const QZArrayType& type);

    // Globals and compile-time folding of their initialisers.
    void preScanGlobalVariable(const QZVariableDeclNode& decl);
    // Why a fold failed, where the reason deserves its own message.
    enum class FoldFailure { NotConstant, DivisionByZero, FloatOrPointerInList, FloatCastDiffers, FloatTruthDiffers,
                             FloatComparisonDiffers };
    // Names that fold to a value: the program's enum members.
    using FoldConstants = std::map<std::string, int64_t>;
    std::optional<std::vector<uint8_t>> tryFoldInitialiser(const QZNodePtr& node, const QZTypePtr& type,
                                                           FoldFailure* failure = nullptr) const;
    // Integers, characters, bools, the names of `constants`, casts (cut and sign-extended to
    // their type) and the integer operators; with `floats`, also casts of float constants to an
    // integer type, folded as the run time converts them, and sizes and pointers as its target
    // lays them out.
    static bool tryFoldInitialiserInt(const QZNodePtr& node, int64_t* value, const FoldConstants* constants = nullptr,
                                      FoldFailure* failure = nullptr, const QZIRLowering* floats = nullptr);
    // The folder of float constants over the program's enum members: casts, truths and
    // comparisons of floats fold as both backends compute them at run time, and where the two
    // differ `formatsDiffer` says so.
    QZFloatFolder floatFolder(QZFloatFormatsDiffer* formatsDiffer) const;
    static void noteFormatsDiffer(QZFloatFormatsDiffer what, FoldFailure* failure);

    // An integer operation over constants alone (written numbers, enum members, casts of them),
    // emitted as the one constant it computes (ConstantOperations.cpp); null for any other.
    QZIRValuePtr lowerConstantOperation(const QZASTNode& node);
    bool isConstantTree(const QZASTNode& root);
    std::vector<const QZASTNode*> constantOperands(const QZASTNode& node, bool* leaf) const;
    std::unordered_map<const QZASTNode*, bool> constantTrees;
    // Float literals, signs, casts and float arithmetic on them, or an integer fold converted.
    // The value is the target's, or with ieeeLiterals the reference backend's.
    bool tryFoldInitialiserFloat(const QZNodePtr& node, double* value, FoldFailure* failure,
                                 bool ieeeLiterals = false) const;
    // A float global's value on the reference backend where its literal gives it another value
    // than on the target; none otherwise.
    std::optional<uint64_t> ieeeInitialRawBytes(const QZVariableDeclNode& decl) const;
    static std::vector<uint8_t> packLE(uint64_t value, uint64_t width);
    // The bytes of an array or struct written as a list, lists nested for struct elements and
    // fields: each entry at its element's or field's offset, what the list leaves out zero.
    std::optional<std::vector<uint8_t>> tryFoldAggregateList(const QZBlockNode& list, const QZTypePtr& type,
                                                             FoldFailure* failure) const;

    // Releases what one scope holds, last declared first: the elements of its strong arrays and
    // the values of its strong locals as `bindings` binds them; each spared value spares one holder.
    void releaseScopeNames(const std::vector<std::string>& scope, std::vector<QZIRValuePtr>& spared,
                           const Locals& bindings);
    // Releases the scopes above `depth`, innermost first.
    void releaseScopesAbove(size_t depth, const std::vector<QZIRValuePtr>& spared);
    // What a frame-resident local holds: the strong pointers of a stack instance's variables, or
    // the reference of a strong local whose address is taken.
    void releaseFrameLocal(const std::string& name, const QZIRPinnedLocalPtr& slot);
    // The dealloc a class's objects run when they die (written, or made for the strong
    // references the class holds or an ancestor's dealloc), if the class has one.
    std::optional<uint64_t> deallocSymbolOf(const QZIRClassInfo& info) const;
    // Local arrays of strong pointers.
    void emitStrongArrayReleaseForLocalNamed(const std::string& name);
    // Calls perIndex for each index of a count-element array (from the last when lastFirst), in
    // a loop of one body when the count is more than a few (the walk then ends in a new block).
    // perIndex gets a maker of the index value, which it calls where the index is needed.
    using ElementIndexVisitor = std::function<void(const std::function<QZIRValuePtr()>&)>;
    void emitForEachElementIndex(uint64_t count, bool lastFirst, const ElementIndexVisitor& perIndex);
    // The same walk, first element first, over a count known only at run time (a u16): a loop.
    void emitForEachIndexBelow(const QZIRValuePtr& end, const ElementIndexVisitor& perIndex);
    void emitIndexLoop(const std::function<QZIRValuePtr()>& makeEnd, std::optional<uint32_t> lastIndex, const ElementIndexVisitor& perIndex);
    void emitStrongArrayZeroInitForLocalNamed(const std::string& name);
    // ---- end of frames ----

    // ---- The lowering state: plain fields, read and written by every operation ----------------
    // Per program.
    QZIRModulePtr module;
    QZDiagnosticEngine* diag = nullptr;  // null while a quiet type query runs
    QZTargetWidths targetWidths;
    std::map<std::string, QZIRClassInfoPtr> classesByName;
    std::map<std::string, QZNodeRef<QZClassDeclNode>> classDeclsByName;
    std::map<std::string, QZNodeRef<QZProtocolDeclNode>> protocolDeclsByName;
    // Each enum member's value, the first declaration of a name winning as in the analysis.
    FoldConstants enumMemberValues;
    std::set<std::string> synthDeallocClasses;
    std::set<std::string> returnsRetainedNames;
    // The IR names of the bodies that return retained, each judged on its own.
    std::set<std::string> returnsRetainedBodies;
    std::map<std::string, std::shared_ptr<const QZIRLayout>> structLayouts;
    std::set<std::string> structLayoutsInProgress;  // struct layouts being made, for self-pointing structs
    bool layingOutClasses = false;  // class pointers map to untyped addresses while set (see layOutInstance)
    std::map<std::string, uint64_t> globalsByName;
    // The source types of the values of each free function that returns several.
    std::map<std::string, std::vector<QZTypePtr>> tupleReturnTypesByName;
    std::map<std::vector<uint8_t>, uint64_t> stringLiterals;
    std::map<std::string, uint64_t> staticDataByClass;
    std::map<std::string, uint64_t> staticInitFlagByClass;
    std::optional<uint64_t> varargBufferId;
    // The first symbol of each name and its id: every symbol the lowering makes goes through
    // addSymbol, so finding a callee never scans the module's symbol list. The table holds its
    // own copies of the names: a short name then sits in the slot, and a look-up compares it
    // there instead of reaching into the symbol.
    QZFlatLookup<std::string, uint64_t> symbolIdsByName;
    // Def sites are plain records of a block and an index: values defined at the same place (an
    // instruction's result and its memory result, the phis of a block, every parameter) share
    // one record instead of each making its own.
    QZIRDefSitePtr lastDefSite;
    // The block lastDefSite was made for, compared by address: asking the site for its block
    // would take a share in it for every value.
    const QZIRBlock* lastDefSiteBlock = nullptr;
    QZIRDefSitePtr parameterDefSite;

    // Per class and method.
    QZIRClassInfoPtr currentClassInfo;
    std::optional<std::string> staticSelfClassName;
    bool pendingRetainSelf = false;

    // Per function.
    bool aborted = false;
    QZIRFunctionPtr currentFunction;
    QZIRBlockPtr currentBlock;
    Locals locals;
    QZIRValuePtr memToken;
    QZIRValuePtr currentSelf;
    // Self is the class's static instance (in a static method), which no vtable pointer fills.
    bool currentSelfIsStaticInstance = false;
    QZIRValuePtr currentRetainedSelf;
    // In a dealloc, once `super.dealloc()` has been lowered: the class whose dealloc it called,
    // which releases that class's instance variables itself.
    QZIRClassInfoPtr deallocSuperClass;
    // Chain calls the lowering supplies, set per method by the class lowering: an init's call of
    // its ancestor's init on entry, and a dealloc's (written or synthesised) call of its
    // ancestor's dealloc where its body ends.
    std::optional<AncestorFunction> chainInitAtEntry;
    std::optional<AncestorFunction> chainDeallocAtEnd;
    // A dealloc that calls `super.dealloc()` itself, maybe on some paths only: the ancestor's
    // dealloc, which every way out that has not called it calls.
    std::optional<AncestorFunction> chainDeallocWhereMissing;
    // The two values of the local that says whether this path has called it.
    QZIRValuePtr superDeallocNotCalled, superDeallocCalled;
    std::vector<ArcScope> arcScopeStack;
    std::set<std::string> strongLocals;
    std::map<std::string, std::shared_ptr<QZArrayType>> strongArrayLocals;
    // Frame locals (struct locals and parameters, arrays of structs) holding strong pointers.
    std::map<std::string, QZTypePtr> countedAggregateLocals;
    // Frame locals that are, or hold, weak places: unregistered where their scope ends.
    std::map<std::string, QZTypePtr> weakPlaceLocals;
    std::vector<QZIRValuePtr> ownedTemps;
    // The source types of the owned temporaries that are aggregates.
    std::map<const QZIRValue*, QZTypePtr> ownedAggregateTypes;
    // The frame slot of each frame-resident local, by its key: one slot per declaration.
    std::map<std::string, QZIRPinnedLocalPtr> pinnedLocals;
    // The temporary slot of each call site whose struct result is read in memory.
    std::map<const QZASTNode*, QZIRPinnedLocalPtr> resultSlots;
    std::map<std::string, QZIRClassInfoPtr> valueClassLocals;
    std::set<std::string> preScanAmpTakenNames;
    std::set<std::string> preScanAsmNamedNames;
    std::set<std::string> preScanVarargCursorNames;
    // Each block's position in the function's block list, so that phi pairs are ordered
    // without searching the list.
    QZFlatLookup<const QZIRBlock*, size_t> blockOrder;

private:
    QZIRValuePtr lowerDirectCall(const QZCallExprNode& call, uint64_t symbolId);
    QZIRValuePtr lowerImplicitMethodCall(const QZCallExprNode& call, uint64_t symbolId);
    // A static method of a `use`d class called by its bare name.
    QZIRValuePtr lowerUsedClassStaticCall(const QZCallExprNode& call, const std::string& className);
    QZIRValuePtr lowerIndirectCall(const QZCallExprNode& call);
    std::optional<uint64_t> implicitMethodSymbol(const std::string& calleeName) const;
    // The result type of a call: none for a call without result; false when the type mapping
    // failed (and has reported).
    bool callResultType(const QZCallExprNode& call, std::optional<QZIRType>& out);
    // Lowers the arguments onto `out` and converts each declared one to the callee's parameter
    // type; extras, and every argument when there is no callee function, pass unchanged. False
    // when one yields nothing.
    // `firstParam` is the parameter the first argument meets (1 past a method's receiver).
    // An argument's value; an object or a struct of objects read from a place the callee or a
    // later argument may change (a global, a field, an element, through a pointer or a cast) is
    // held for the statement.
    QZIRValuePtr lowerCallArgument(const QZNodePtr& argument);
    QZIRValuePtr holdStructArgument(const QZNodePtr& argument, const QZIRValuePtr& value, const QZTypePtr& type);
    bool argumentReadFromSharedPlace(const QZNodePtr& argument) const;
    // A method call's receiver that no local, parameter or `self` holds is held for the
    // statement (ReceiverHolds.cpp); none is needed where the callee holds `self` itself.
    void holdReceiverForCall(const QZNodePtr& receiverNode, const QZIRValuePtr& receiver);
    bool calleeHoldsItsReceiver(const std::string& className, const std::string& methodPart) const;
    static bool argumentsOnlyRead(const QZNodeList& arguments);
    // Binds a for-in loop variable of struct type to a frame copy of the element; false when
    // the variable is bound as an SSA value instead.
    bool bindStructLoopVariable(const QZForInNode& node, const QZIRValuePtr& element);
    // A call or getter read: its result is lent unless the lowering registered it as owned.
    static bool argumentIsLentResult(const QZNodePtr& argument);
    bool lowerArgumentsForFunction(const QZNodeList& arguments, const QZIRFunctionPtr& callee,
                                   std::vector<QZIRValuePtr>& out, size_t firstParam = 0);
    // Lowers the arguments onto `out`, each converted to the source type of its parameter in
    // `callee` (a function pointer's type, or a protocol method's), extras unchanged.
    bool lowerArgumentsToSourceTypes(const QZNodeList& arguments, const std::shared_ptr<QZFunctionType>& callee,
                                     std::vector<QZIRValuePtr>& out);
    void lowerSingleReturn(const QZReturnNode& stmt);
    void lowerMultiReturn(const QZReturnNode& stmt);
    // Receives one value of a tuple (of source type `returnedType`) into its target.
    void bindTupleTarget(const QZNodePtr& target, const QZIRValuePtr& element, const QZTypePtr& returnedType,
                         const QZTupleAssignNode& stmt);
    void resetFunctionState();

public:
    uint64_t addSymbol(const QZIRSymbolPtr& symbol);
    // The attributes that choose how a symbol is called, as its dictionary holds them.
    struct CallTraits {
        bool cloaked = false;
        bool banked = false;
        bool variadic = false;
    };
    // Those of the symbol of that id (none for no symbol): noted when addSymbol adds it, since
    // reading the dictionary on every call costs a look-up per attribute.
    CallTraits callTraitsOf(uint64_t symbolId) const;
    // The module's symbol of that id, read in place without taking a share; null when none.
    const QZIRSymbol* symbolAt(uint64_t id) const {
        const auto& symbols = module->symbols();
        return id < symbols.size() ? symbols[id].get() : nullptr;
    }
    std::optional<uint64_t> symbolIdForName(const std::string& name) const;
    // The function a name stands for: of an overload set, the one of the type the analysis gave it.
    std::optional<uint64_t> functionSymbolIdFor(const QZIdentifierNode& name) const;

private:
    std::vector<std::optional<CallTraits>> callTraitsById;
};
