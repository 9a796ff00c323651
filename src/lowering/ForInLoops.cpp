// For-in loops: every form (ForInCollections.cpp) becomes one counting loop. A hidden 16-bit
// index runs from 0 while it is below the element count, and the loop variable is bound to the
// element at the top of every pass.
//
// The element is read as what the collection holds and then converted to the loop variable's
// written type, so a wider variable never reads memory with the wrong stride. A loop variable
// without a written type takes the collection's element type.
//
// A loop variable that holds a class pointer owns its element for one pass: the element is
// retained when it is bound (unless enumAt already handed it over retained) and released when
// the pass ends, by falling through, by break or continue, or along a return.
#include <algorithm>

#include "common/Format.h"
#include "lowering/IRLowering.h"

void QZIRLowering::lowerForInStmt(const QZForInNode& node) {
    if (aborted) return;
    const QZVariableDeclNode& loopVar = *node.loopVar();
    const QZSourceLocation& at = node.location();

    const QZTypePtr& declared = loopVar.declaredType();
    QZTypePtr held = forInElementTypeOf(node.collection());
    QZTypePtr variableType = declared ? declared : held;
    if (!variableType) {
        // Never leave the loop out silently: the program cannot be translated as written.
        if (diag) {
            diag->emitError(QZFormat("lowering: for-in loop variable '%@' has no type and its collection gives none",
                                     loopVar.varName()),
                            at);
        }
        aborted = true;
        return;
    }
    if (!irTypeForASTType(variableType, at)) return;
    if (!held) held = variableType;
    auto elementType = irTypeForASTType(held, at);
    if (!elementType) return;

    QZIRForInCollection collection;
    if (!prepareForInCollection(node, collection)) return;

    // The loop.
    QZIRLoopStart loop = openLoop("_forin");
    auto start = emitU16Const(0);
    std::string indexName = QZFormat("__forin_idx_%lu", currentFunction->blocks().size());
    locals[indexName] = start;
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.header)});

    std::set<std::string> carried = collectAssignedLocalsIn(node.body());
    carried.insert(indexName);
    QZIRHeaderPhis phis;
    createHeaderPhis(loop.header, loop.body, loop.preLoop, carried, phis, indexName, start);
    Locals headerLocals = snapshotLocals();
    currentBlock = loop.header;
    auto below = allocateValueOfType(QZIRType::boolType(), loop.header);
    loop.header->appendInstruction(QZIRInsn::make(QZIROpcode::ICmp, below,
                                                  std::vector<QZIROperand>{
                                                      QZIROperand::useWithValueId(locals[indexName]->valueId()),
                                                      QZIROperand::useWithValueId(collection.count->valueId())},
                                                  static_cast<uint8_t>(QZIRICmpPredicate::ULT)));
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(below->valueId()),
                                            QZIROperand::blockWithRef(loop.body), QZIROperand::blockWithRef(loop.exit)});

    size_t outerDepth = arcScopeStack.size();
    size_t outerBlockDepth = blockKeyStack.size();
    loopStack.push_back(QZIRLoopRecord{loop.header, loop.exit, {}, {}, nullptr, indexName, outerDepth, outerBlockDepth, {}, 0});
    currentBlock = loop.body;
    QZIRValuePtr index = locals[indexName];

    QZIRValuePtr element = forInElementAt(collection, index, *elementType, at);
    if (element && declared) element = coerceValue(element, held, declared, at);
    if (!element) {
        loopStack.pop_back();
        return;
    }

    // The loop variable's own scope spans one pass.
    pushArcScope();
    blockKeyStack.emplace_back();
    const std::string& key = loopVar.localKey();
    noteBlockDeclaration(key);
    if (astTypeIsClassPointer(variableType)) {
        if (!collection.elementOwned) emitRetain(element);
        arcScopeStack.back().names.push_back(key);
        strongLocals.insert(key);
    }
    if (!bindStructLoopVariable(node, element)) {
        // A variable whose address is taken lives in its slot, where each pass stores its element.
        if (auto slot = pinnedLocals.find(key); slot != pinnedLocals.end()) {
            if (!slot->second->declaration().isKnown()) slot->second->setDeclaration(irSourcePoint(loopVar.location()));
            slot->second->noteScopeBegin(currentFunction->nextValueId());
            emitStore(emitSlotAddress(slot->second, slot->second->type()), element);
        } else {
            locals[key] = element;
        }
    }
    lowerStatement(node.body());
    if (aborted) {
        // The function is abandoned; the pass's scope goes without releases.
        arcScopeStack.resize(std::min(arcScopeStack.size(), outerDepth));
        blockKeyStack.resize(std::min(blockKeyStack.size(), outerBlockDepth));
        loopStack.pop_back();
        return;
    }
    bool fallsThrough = !currentBlock->terminator();
    popArcScopeEmittingReleases(fallsThrough);
    dropBlockKeys(blockKeyStack.back(), locals);
    closeBlockScope();
    if (fallsThrough) stepForInIndex(indexName);
    QZIRLoopRecord record = std::move(loopStack.back());
    loopStack.pop_back();
    closeLoop(loop, phis, record, loop.header, true, std::move(headerLocals));
    releaseForInHolder(collection.holder);
}

bool QZIRLowering::bindStructLoopVariable(const QZForInNode& node, const QZIRValuePtr& element) {
    // A struct loop variable lives in the frame (its fields are reached by address): declared
    // there for the pass, it takes a copy of the element, with references of its own to the
    // objects the copy holds, which the end of the pass lets go.
    auto& loopVar = const_cast<QZVariableDeclNode&>(*node.loopVar());
    const QZTypePtr& type = loopVar.declaredType();
    if (!type || type->kind() != QZTypeKind::Struct || loopVar.initialiser()) return false;
    lowerVarDecl(loopVar);
    auto slot = pinnedLocals.find(loopVar.localKey());
    if (slot == pinnedLocals.end() || !element->type().is(QZIRTypeKind::Agg)) return false;
    auto address = emitSlotAddress(slot->second, element->type());
    if (!address) return false;
    if (isCountedAggregate(type)) emitAggregateStoreCounted(address, element, type);
    else emitStore(address, element);
    return true;
}

void QZIRLowering::stepForInIndex(const std::string& indexName) {
    auto index = locals.find(indexName);
    if (index == locals.end() || !index->second) return;
    auto one = emitU16Const(1);
    index->second = emitInsnOpcode(QZIROpcode::Add, QZIRType::u16Type(),
                                   {QZIROperand::useWithValueId(index->second->valueId()),
                                    QZIROperand::useWithValueId(one->valueId())});
}
