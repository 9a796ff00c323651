// The reader's upper half: the entry point, the handler of one logical line (module, symbol,
// function, frame, label and instruction lines), the per-opcode operand reading and the
// resolution of names used above their declaration.
#include "ir/IRParser.h"

#include "common/Format.h"
#include "ir/IRParserState.h"

namespace {

constexpr uint64_t kNotFound = UINT64_MAX;

bool isIdent(const QZIRTok& t, std::string_view text) { return t.kind == QZIRTokIdent && t.text == text; }

// Low 8 bits of every "#" integer up to "]" or the end of the line; pos starts after "[".
std::vector<uint8_t> readByteList(uint64_t& pos, const std::vector<QZIRTok>& tokens) {
    // Tokens of other kinds, commas included, are passed over without a message. The mask keeps
    // the low byte of a negative number too: 258 gives 2 and -1 gives 255.
    std::vector<uint8_t> bytes;
    while (pos < tokens.size() && tokens[pos].kind != QZIRTokRBracket) {
        if (tokens[pos].kind == QZIRTokInt) bytes.push_back(static_cast<uint8_t>(tokens[pos].intValue & 0xFF));
        ++pos;
    }
    if (pos < tokens.size()) ++pos;  // "]"
    return bytes;
}

// An optional "attributes", an optional ":" and an attribute group.
QZIRAttributes readAttributes(uint64_t& pos, const std::vector<QZIRTok>& tokens) {
    QZIRAttributes attributes;
    if (isIdent(QZIRParser::tok(tokens, pos), "attributes")) ++pos;
    if (QZIRParser::tok(tokens, pos).kind == QZIRTokColon) ++pos;
    QZIRParser::parseAttributesAt(pos, tokens, attributes);
    return attributes;
}

void moduleLine(const std::vector<QZIRTok>& tokens, QZIRParserState& state) {
    const QZIRTok& name = QZIRParser::tok(tokens, 1);
    // The first module line wins: a later one changes neither the module nor its name. A name that
    // is not a string gives "unnamed" without an error.
    if (!state.module) state.module = QZIRModule::initWithName(name.kind == QZIRTokString ? name.text : "unnamed");
}

// Two symbols of one name would print as two lines that read back as one: the second is
// refused and its line read no further.
bool refuseSecondSymbol(const std::string& name, QZIRParserState& state) {
    if (!state.symbolIndex(name)) return false;
    state.error(QZFormat("line %lu: symbol '%@' declared twice", state.lineNumber, name));
    return true;
}

// Reads one symbol declaration. For each known kind the order is the same: the kind's own part,
// the attributes, the two reasons to drop it (no module, name taken), and last the symbol itself.
// Because those checks come after the reading, syntax errors are reported even for a symbol that
// is then dropped.
void symbolLine(const std::vector<QZIRTok>& tokens, QZIRParserState& state) {
    if (QZIRParser::tok(tokens, 1).kind != QZIRTokIdent || QZIRParser::tok(tokens, 2).kind != QZIRTokColon) {
        state.error(QZFormat("line %lu: expected 'symbol NAME: KIND'", state.lineNumber));
        return;
    }
    // A line before the module line is read the same way, for its messages; what it builds
    // reaches no module.
    const std::string& name = tokens[1].text;
    const std::string& kind = QZIRParser::tok(tokens, 3).text;
    uint64_t pos = 4;

    if (kind == "function") {
        std::vector<QZIRType> params;
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokLParen) {
            ++pos;
            while (pos < tokens.size()) {
                if (tokens[pos].kind == QZIRTokRParen) {
                    ++pos;
                    break;
                }
                if (tokens[pos].kind == QZIRTokComma) {
                    ++pos;
                    continue;
                }
                auto t = QZIRParser::parseTypeAt(pos, tokens, state);
                if (!t) break;
                params.push_back(*t);
            }
        }
        QZIRType ret = QZIRType::voidType();
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokArrow) {
            ++pos;
            if (auto t = QZIRParser::parseTypeAt(pos, tokens, state)) ret = *t;
        }
        QZIRAttributes attributes = readAttributes(pos, tokens);
        if (!state.module) return;
        if (refuseSecondSymbol(name, state)) return;
        // A placeholder body; a later function line of the same name takes it over.
        params.push_back(QZIRType::memoryType());
        // The memory type was added to the written list, so "(T) -> R" gives a function of two
        // parameters, which functionLine later names by position.
        auto fn = QZIRFunction::initWithName(name, ret, params, QZIRBlock::init());
        auto symbol = QZIRSymbol::functionWithName(name, fn);
        symbol->attributes = std::move(attributes);
        state.addSymbol(symbol);
    } else if (kind == "dataglobal") {
        auto type = QZIRParser::parseTypeAt(pos, tokens, state);
        std::vector<uint8_t> bytes;
        if (isIdent(QZIRParser::tok(tokens, pos), "init") && QZIRParser::tok(tokens, pos + 1).kind == QZIRTokLBracket) {
            pos += 2;
            bytes = readByteList(pos, tokens);
        }
        std::vector<std::string> addressNames;
        // Names and numbers are parallel lists. For [a, #4096, null] the names become a, empty,
        // empty and the numbers 0, 4096, 0: zeros are filled in just before a number is stored and
        // once more after the loop. With no written number, this list stays empty.
        std::vector<uint64_t> addressNumbers;
        if (isIdent(QZIRParser::tok(tokens, pos), "addresses") &&
            QZIRParser::tok(tokens, pos + 1).kind == QZIRTokLBracket) {
            for (pos += 2; pos < tokens.size() && tokens[pos].kind != QZIRTokRBracket; ++pos) {
                if (tokens[pos].kind == QZIRTokIdent) {
                    addressNames.push_back(tokens[pos].text == "null" ? "" : tokens[pos].text);
                } else if (tokens[pos].kind == QZIRTokInt) {
                    // A written address: the numbers are kept beside the names.
                    addressNumbers.resize(addressNames.size(), 0);
                    addressNames.emplace_back();
                    addressNumbers.push_back(static_cast<uint64_t>(tokens[pos].intValue));
                }
            }
            if (pos < tokens.size()) ++pos;  // "]"
            if (!addressNumbers.empty()) addressNumbers.resize(addressNames.size(), 0);
        }
        QZIRAttributes attributes = readAttributes(pos, tokens);
        if (!state.module || refuseSecondSymbol(name, state)) return;
        // A flag counts as set only if the attribute is present and true. The flags must be read
        // before the attributes are moved into the symbol below.
        auto flag = [&](const char* key) {
            auto it = attributes.find(key);
            return it != attributes.end() && it->second;
        };
        auto symbol = QZIRSymbol::dataGlobalWithName(name, type ? *type : QZIRType::voidType(), flag("volatile"),
                                                     flag("escapes"), flag("taskLocal"));
        symbol->attributes = std::move(attributes);
        // An empty list is not stored, so "init []" reads like a line with no init.
        if (!bytes.empty()) symbol->initialBytes = std::move(bytes);
        symbol->initialAddressNames = std::move(addressNames);
        symbol->initialAddressNumbers = std::move(addressNumbers);
        state.addSymbol(symbol);
    } else if (kind == "runtime") {
        // "() -> Void": the helper's signature is always written so; its clobbers and flags are not.
        while (pos < tokens.size() && !isIdent(tokens[pos], "attributes")) ++pos;
        QZIRAttributes attributes = readAttributes(pos, tokens);
        if (!state.module || refuseSecondSymbol(name, state)) return;
        auto symbol = QZIRSymbol::runtimeHelperWithName(
            name, std::make_shared<QZIRClobberSet>(std::vector<std::string>{}), false, false);
        symbol->attributes = std::move(attributes);
        state.addSymbol(symbol);
    } else if (kind == "stringlit") {
        std::vector<uint8_t> bytes;
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokLBracket) {
            ++pos;
            bytes = readByteList(pos, tokens);
        }
        QZIRAttributes attributes = readAttributes(pos, tokens);
        if (!state.module || refuseSecondSymbol(name, state)) return;
        auto symbol = QZIRSymbol::stringLitWithName(name, std::make_shared<std::vector<uint8_t>>(std::move(bytes)));
        symbol->attributes = std::move(attributes);
        state.addSymbol(symbol);
    } else if (kind == "zpequate") {
        const QZIRTok& address = QZIRParser::tok(tokens, pos);
        // The unsigned cast makes a negative value huge, so one comparison covers both ends: $FFFF
        // passes and $10000 is refused. The later cast to 16 bits therefore loses nothing.
        if (address.kind != QZIRTokHex || static_cast<uint64_t>(address.intValue) > 0xFFFF) {
            state.error(QZFormat("line %lu: expected a 16-bit $address after zpequate", state.lineNumber));
            return;
        }
        ++pos;
        QZIRAttributes attributes = readAttributes(pos, tokens);
        if (!state.module || refuseSecondSymbol(name, state)) return;
        auto symbol = QZIRSymbol::zpEquateWithName(name, static_cast<uint16_t>(address.intValue));
        symbol->attributes = std::move(attributes);
        state.addSymbol(symbol);
    } else if (kind == "vtable") {
        // The layout and entry names are not written: the symbol comes back without them.
        QZIRAttributes attributes = readAttributes(pos, tokens);
        if (!state.module || refuseSecondSymbol(name, state)) return;
        auto symbol = QZIRSymbol::vTableWithName(name, nullptr);
        symbol->attributes = std::move(attributes);
        state.addSymbol(symbol);
    } else {
        state.error(QZFormat("line %lu: unknown symbol kind '%@'", state.lineNumber, kind));
    }
}

// "layout N: size S, align A": the module's layout table in order, each entry before its first
// use. Only size and alignment are written; fields come back empty.
void layoutLine(const std::vector<QZIRTok>& tokens, QZIRParserState& state) {
    // The line has exactly eight tokens, counted from 0: layout, N, colon, size, S, comma, align,
    // A. A ninth token makes the whole line an error.
    const QZIRTok& index = QZIRParser::tok(tokens, 1);
    const QZIRTok& size = QZIRParser::tok(tokens, 4);
    const QZIRTok& align = QZIRParser::tok(tokens, 7);
    if (index.kind != QZIRTokNumber || QZIRParser::tok(tokens, 2).kind != QZIRTokColon ||
        !isIdent(QZIRParser::tok(tokens, 3), "size") || size.kind != QZIRTokNumber ||
        QZIRParser::tok(tokens, 5).kind != QZIRTokComma || !isIdent(QZIRParser::tok(tokens, 6), "align") ||
        align.kind != QZIRTokNumber || tokens.size() != 8) {
        state.error(QZFormat("line %lu: expected 'layout N: size S, align A'", state.lineNumber));
        return;
    }
    // Checked before the casts below narrow the values to 32 and 8 bits, which would turn an
    // alignment of 256 into 0.
    if (static_cast<uint64_t>(size.intValue) > UINT32_MAX || static_cast<uint64_t>(align.intValue) > UINT8_MAX) {
        state.error(QZFormat("line %lu: layout size or alignment out of range", state.lineNumber));
        return;
    }
    if (!state.module) return;
    // Layouts are referred to by index, so the written number must equal the count read so far:
    // the first line must say 0, the next 1. Accepting a gap would make later references name the
    // wrong entry.
    const uint64_t expected = state.module->layoutTable().size();
    if (static_cast<uint64_t>(index.intValue) != expected) {
        state.error(QZFormat("line %lu: layout %lu out of order (expected %lu)", state.lineNumber,
                             static_cast<uint64_t>(index.intValue), expected));
        return;
    }
    state.module->addLayout(QZIRLayout::initWithSize(static_cast<uint32_t>(size.intValue),
                                                     static_cast<uint8_t>(align.intValue), {}));
}

// Starts a function: finds or makes the function object, makes it the current one and defines its
// parameter values. It leaves no current block, so a block label has to come before the first
// instruction. A line refused for its syntax returns before a function is begun.
void functionLine(const std::vector<QZIRTok>& tokens, QZIRParserState& state) {
    if (QZIRParser::tok(tokens, 1).kind != QZIRTokIdent) return;
    const std::string& name = tokens[1].text;
    QZIRFunctionPtr fn;
    // A symbol line of the same name has already made the function object, and its signature
    // stands. The parameter types and return type read below matter only when a new function has
    // to be made; the parameter names are used in both cases.
    if (state.module)
        if (auto id = state.symbolIndex(name))
            fn = state.module->symbols()[*id]->function;

    if (QZIRParser::tok(tokens, 2).kind != QZIRTokLParen) {
        state.error(QZFormat("line %lu: expected '(' after function name", state.lineNumber));
        return;
    }
    uint64_t pos = 3;
    std::vector<std::string> names;
    std::vector<QZIRType> types;
    while (pos < tokens.size()) {
        const QZIRTok& t = tokens[pos];
        if (t.kind == QZIRTokRParen) {
            ++pos;
            break;
        }
        if (t.kind == QZIRTokComma) {
            ++pos;
            continue;
        }
        if (t.kind != QZIRTokValue) {
            state.error(QZFormat("line %lu: expected '%%name' in param list", state.lineNumber));
            return;
        }
        ++pos;
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokColon) ++pos;
        auto type = QZIRParser::parseTypeAt(pos, tokens, state);
        if (!type) return;
        names.push_back(t.text);
        types.push_back(*type);
    }
    if (QZIRParser::tok(tokens, pos).kind != QZIRTokArrow) {
        state.error(QZFormat("line %lu: expected '->' after params", state.lineNumber));
        return;
    }
    ++pos;
    QZIRType ret = QZIRType::voidType();
    // Two forms are read: "-> T" and "-> (T, memory)". In the second, the first type is the return
    // type and the rest up to ")" is passed over.
    if (QZIRParser::tok(tokens, pos).kind == QZIRTokLParen) {
        ++pos;
        if (auto t = QZIRParser::parseTypeAt(pos, tokens, state)) ret = *t;
        while (pos < tokens.size() && tokens[pos].kind != QZIRTokRParen) ++pos;
        ++pos;
    } else {
        if (auto t = QZIRParser::parseTypeAt(pos, tokens, state)) ret = *t;
        // A function that returns memory alone has no value to return, so its return type is void.
        if (ret.is(QZIRTypeKind::Mem)) ret = QZIRType::voidType();
    }

    // insert reports whether the name is new. The name is recorded only once the line has passed
    // its syntax checks, and a function declared by a symbol line alone does not count as defined.
    bool definedBefore = !state.functionsDefined.insert(name).second;
    if (definedBefore) {
        // Merging the two bodies would mix their blocks; the second body is read into a
        // function of its own, for its messages, that no module holds.
        state.error(QZFormat("line %lu: function '%@' defined twice", state.lineNumber, name));
        fn = nullptr;
    } else if (!fn && state.module && state.symbolIndex(name)) {
        // The name belongs to a symbol of another kind; a second symbol of that name would not
        // read back. The body is read the same way, into no module.
        state.error(QZFormat("line %lu: symbol '%@' declared twice", state.lineNumber, name));
        definedBefore = true;
    }
    if (!fn) {
        // The trailing memory parameter is added only where the line leaves it out, so "(%a: T)"
        // and the same list with a memory parameter at its end make the same parameter types.
        if (types.empty() || !types.back().is(QZIRTypeKind::Mem)) types.push_back(QZIRType::memoryType());
        fn = QZIRFunction::initWithName(name, ret, types, QZIRBlock::init());
        if (state.module && !definedBefore) state.addSymbol(QZIRSymbol::functionWithName(name, fn));
    }
    if (state.module && !definedBefore && state.functionsInModule.insert(fn.get()).second) {
        state.module->addFunction(fn);
    }
    state.beginFunction(fn);

    auto site = QZIRDefSite::parameterDef();
    // The count comes from the function, the names from the line. With two parameter types and
    // just %a written, the second value is named p1.
    for (size_t i = 0; i < fn->paramTypes().size(); ++i) {
        auto value = QZIRValue::initWithValueId(fn->allocateValueId(), fn->paramTypes()[i], site);
        fn->registerValue(value);
        const std::string paramName = i < names.size() ? names[i] : QZFormat("p%lu", i);
        state.refuseSecondValue(paramName);
        state.defineValue(paramName, value);
    }
    // A named entry block is entered under its name, so that its label finds this block instead of
    // making a second one.
    if (const auto& entryName = fn->entryBlock()->name()) {
        state.blocksByName[*entryName] = fn->entryBlock();
        state.entryBlockNamed = true;
    }
    // Instructions are refused until blockLabel sets a block, so none can land in a block of the
    // previous function.
    state.currentBlock = nullptr;
}

// Reads the pinned locals and their size into the current function, which must exist; processLine
// checks that. Words it does not know are passed over.
void frameLine(const std::vector<QZIRTok>& tokens, QZIRParserState& state) {
    uint64_t pos = 1;
    if (QZIRParser::tok(tokens, pos).kind == QZIRTokColon) ++pos;
    if (QZIRParser::tok(tokens, pos).kind != QZIRTokLBrace) {
        state.error(QZFormat("line %lu: expected '{' after frame", state.lineNumber));
        return;
    }
    ++pos;
    auto& fn = *state.currentFunction;
    // List and size are gathered first and stored together at the end: a second frame line
    // replaces what the first one stored, and a missing size stores 0.
    std::vector<QZIRPinnedLocalPtr> locals;
    uint32_t size = 0;
    while (pos < tokens.size() && tokens[pos].kind != QZIRTokRBrace) {
        const QZIRTok& t = tokens[pos];
        if (isIdent(t, "pinned")) {
            ++pos;
            if (QZIRParser::tok(tokens, pos).kind == QZIRTokColon) ++pos;
            if (QZIRParser::tok(tokens, pos).kind != QZIRTokLBracket) continue;
            ++pos;
            while (pos < tokens.size() && tokens[pos].kind != QZIRTokRBracket) {
                // An entry starts with "(" and a value name. Other tokens, such as the commas
                // between entries, are stepped over one at a time.
                if (tokens[pos].kind != QZIRTokLParen || QZIRParser::tok(tokens, pos + 1).kind != QZIRTokValue) {
                    ++pos;
                    continue;
                }
                std::string name = tokens[pos + 1].text;
                pos += 2;
                if (QZIRParser::tok(tokens, pos).kind == QZIRTokColon) ++pos;
                auto type = QZIRParser::parseTypeAt(pos, tokens, state);
                uint32_t offset = 0;
                if (QZIRParser::tok(tokens, pos).kind == QZIRTokAt &&
                    QZIRParser::tok(tokens, pos + 1).kind == QZIRTokNumber) {
                    offset = static_cast<uint32_t>(tokens[pos + 1].intValue);
                    pos += 2;
                }
                if (QZIRParser::tok(tokens, pos).kind == QZIRTokRParen) ++pos;
                if (name.empty()) {  // a pinned local needs a name
                    state.error(QZFormat("line %lu: expected '%%name' in frame entry", state.lineNumber));
                    continue;
                }
                QZIRType localType = type ? *type : QZIRType::voidType();
                state.refuseSecondValue(name);
                // A pinned local is a value like a parameter: it has an id of its own and a
                // parameter's definition site, and it is defined under its name. The frame entry
                // keeps the same id, which ties the two together.
                auto value = QZIRValue::initWithValueId(fn.allocateValueId(), localType, QZIRDefSite::parameterDef());
                fn.registerValue(value);
                state.defineValue(name, value);
                locals.push_back(QZIRPinnedLocal::initWithName(name, localType, offset, value->valueId()));
            }
            if (pos < tokens.size()) ++pos;  // "]"
        } else if (isIdent(t, "size")) {
            ++pos;
            if (QZIRParser::tok(tokens, pos).kind == QZIRTokColon) ++pos;
            if (QZIRParser::tok(tokens, pos).kind == QZIRTokNumber) size = static_cast<uint32_t>(tokens[pos++].intValue);
        } else {
            ++pos;
        }
    }
    fn.frameInfo().pinnedLocals = std::move(locals);
    fn.frameInfo().pinnedLocalSize = size;
}

// Makes the block with this name the current one, so that the instruction lines that follow go
// into it. The block may be known by name already, be the function's unnamed entry block, or be
// new, and the cases are tried in that order.
void blockLabel(const std::string& name, QZIRParserState& state) {
    auto& fn = *state.currentFunction;
    // Labels are tracked apart from blocksByName, since a name may be in that map before its label
    // has been read.
    if (!state.blocksLabelled.insert(name).second) {
        // Merging the two would join their instructions; the second is read into a block of
        // its own, for its messages, that no function holds.
        state.error(QZFormat("line %lu: duplicate block '%@'", state.lineNumber, name));
        state.currentBlock = QZIRBlock::named(name);
        return;
    }
    QZIRBlockPtr block;
    auto it = state.blocksByName.find(name);
    if (it != state.blocksByName.end()) {
        block = it->second;
        // A block known by name joins the function's list when its label is reached, unless it is
        // recorded as being there already.
        if (state.blocksInFunction.insert(block.get()).second) fn.blocks().push_back(block);
    } else {
        const auto& entry = fn.entryBlock();
        // In a function whose entry block has no name yet, the first label names it. With labels
        // bb_0 and then bb_1, bb_0 becomes the entry block and bb_1 gets a new block, since
        // entryBlockNamed is set by then.
        if (!state.entryBlockNamed && (!entry->name() || *entry->name() == name)) {
            entry->setName(name);
            block = entry;
            state.entryBlockNamed = true;
        } else {
            block = QZIRBlock::named(name);
            fn.blocks().push_back(block);
            state.blocksInFunction.insert(block.get());
        }
        state.blocksByName.emplace(name, block);
    }
    state.currentBlock = block;
}

// Allocates the values of the left-hand side; returns the index of its "=" or kNotFound.
uint64_t scanLhsAndAllocate(const std::vector<QZIRTok>& tokens, QZIRParserState& state, const QZIRBlockPtr& block,
                            uint64_t instructionIndex, std::vector<QZIRValuePtr>& values) {
    // The first "=" outside parentheses, brackets and braces ends the left-hand side; a nested one
    // is passed over. An instruction without results has none, which is no error.
    uint64_t eq = kNotFound;
    int depth = 0;
    for (uint64_t i = 0; i < tokens.size() && eq == kNotFound; ++i) {
        uint64_t k = tokens[i].kind;
        if (k == QZIRTokLParen || k == QZIRTokLBracket || k == QZIRTokLBrace) ++depth;
        if (k == QZIRTokRParen || k == QZIRTokRBracket || k == QZIRTokRBrace) --depth;
        if (k == QZIRTokEquals && depth == 0) eq = i;
    }
    if (eq == kNotFound) return kNotFound;
    auto& fn = *state.currentFunction;
    uint64_t pos = 0;
    while (pos < eq) {
        const QZIRTok& t = tokens[pos];
        if (t.kind != QZIRTokValue) {
            state.error(QZFormat("line %lu: expected '%%name' in LHS", state.lineNumber));
            return kNotFound;
        }
        ++pos;
        // A name without a type is a memory token, so "%v: T, %m = Load ..." defines v with type T
        // and m as memory.
        QZIRType type = QZIRType::memoryType();
        if (tokens[pos].kind == QZIRTokColon) {
            ++pos;
            auto parsed = QZIRParser::parseTypeAt(pos, tokens, state);
            if (!parsed) return kNotFound;
            type = *parsed;
        }
        auto site = QZIRDefSite::initWithBlock(block, instructionIndex);
        QZIRValuePtr value;
        state.refuseSecondValue(t.text);
        auto existing = state.valuesByName.find(t.text);
        if (existing != state.valuesByName.end()) {
            // A second definition keeps the id; the function's table keeps the first value.
            value = QZIRValue::initWithValueId(existing->second->valueId(), type, site);
        } else {
            value = QZIRValue::initWithValueId(fn.allocateValueId(), type, site);
            fn.registerValue(value);
        }
        state.defineValue(t.text, value);
        values.push_back(value);
        if (pos < eq && tokens[pos].kind == QZIRTokComma) {
            ++pos;
        } else if (pos != eq) {
            state.error(QZFormat("line %lu: expected ',' or '=' in LHS", state.lineNumber));
            return kNotFound;
        }
    }
    return eq;
}

// Reads operands up to the end of the line, "," passed over, stopping at the first failure.
void readPlainOperands(uint64_t& pos, const std::vector<QZIRTok>& tokens, QZIRParserState& state,
                       QZIROperandList& list) {
    while (pos < tokens.size()) {
        if (tokens[pos].kind == QZIRTokComma) {
            ++pos;
            continue;
        }
        if (!state.parseOperandAt(pos, tokens, list)) break;
    }
}

// Reads the operands in the form the opcode asks for and makes the instruction. Compares, calls
// and Phi have forms of their own; the rest take a plain list. pos starts just after the mnemonic.
// Null means that an error was recorded and there is no instruction to add; the value names still
// pending are handed to the state on those paths as well.
QZIRInsnPtr buildInsnWithOpcode(uint16_t opcode, const QZIRValuePtr& result, const QZIRValuePtr& memoryResult,
                                const std::vector<QZIRTok>& tokens, uint64_t pos, QZIRParserState& state) {
    QZIROperandList list;
    QZIRInsnPtr insn;
    if (opcode == QZIROpcodeNumber(QZIROpcode::ICmp) || opcode == QZIROpcodeNumber(QZIROpcode::FCmp)) {
        // Left empty when no word precedes the operands. The instruction then keeps predicate 0,
        // which is EQ for ICmp and OEQ for FCmp.
        std::optional<uint8_t> predicate;
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokIdent) {
            const std::string& word = tokens[pos].text;
            predicate = opcode == QZIROpcodeNumber(QZIROpcode::ICmp) ? QZIRParser::icmpPredicate(word)
                                                                      : QZIRParser::fcmpPredicate(word);
            if (*predicate == QZIRUnknownPredicate) {
                state.error(QZFormat("line %lu: unknown predicate '%@'", state.lineNumber, word));
                state.addPendingValues(nullptr, list);
                return nullptr;
            }
            ++pos;
            if (QZIRParser::tok(tokens, pos).kind == QZIRTokComma) ++pos;
        }
        readPlainOperands(pos, tokens, state, list);
        insn = predicate ? std::make_shared<QZIRInsn>(opcode, result, list.operands, *predicate)
                         : std::make_shared<QZIRInsn>(opcode, result, list.operands);
    } else if (opcode >= QZIROpcodeNumber(QZIROpcode::Call) && opcode <= QZIROpcodeNumber(QZIROpcode::CallBankedIndirect)) {
        // The range test relies on the five call opcodes having consecutive numbers; VTblDispatch,
        // at 66, is read as a plain list. Operands are stored flat: for "@f, [%a, %b], convention,
        // %m" the list is f, a, b, m, so the callee comes first and the memory operand last.
        state.parseOperandAt(pos, tokens, list);  // the callee
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokComma) ++pos;
        // Remembered because an empty list "[]" is valid but adds no operand, so the operand count
        // could not tell it from a missing list.
        bool hasArgumentList = QZIRParser::tok(tokens, pos).kind == QZIRTokLBracket;
        if (hasArgumentList) {
            ++pos;
            while (pos < tokens.size() && tokens[pos].kind != QZIRTokRBracket) {
                if (tokens[pos].kind == QZIRTokComma) {
                    ++pos;
                    continue;
                }
                state.parseOperandAt(pos, tokens, list);
            }
            if (pos < tokens.size()) ++pos;  // "]"
        }
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokComma) ++pos;
        QZIRCallConv cc = QZIRParser::parseCallConvAt(pos, tokens);
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokComma) ++pos;
        // The end of the line is tested first, so a line that stops after the convention counts as
        // lacking its memory operand and gets the message below.
        bool hasMemory = pos < tokens.size() && state.parseOperandAt(pos, tokens, list);
        // A call is printed as callee, argument list, convention and memory operand; one that
        // lacks the list or the memory operand would print as a bare mnemonic.
        if (!hasArgumentList || !hasMemory) {
            state.error(QZFormat("line %lu: call without its argument list and memory operand",
                                 state.lineNumber));
            state.addPendingValues(nullptr, list);
            return nullptr;
        }
        insn = std::make_shared<QZIRInsn>(opcode, result, list.operands, cc);
    } else if (opcode == QZIROpcodeNumber(QZIROpcode::Phi)) {
        if (QZIRParser::tok(tokens, pos).kind != QZIRTokLBracket) {
            state.error(QZFormat("line %lu: expected '[' after Phi", state.lineNumber));
            state.addPendingValues(nullptr, list);
            return nullptr;
        }
        ++pos;
        while (pos < tokens.size() && tokens[pos].kind != QZIRTokRBracket) {
            if (tokens[pos].kind == QZIRTokComma) {
                ++pos;
                continue;
            }
            if (tokens[pos].kind != QZIRTokLParen) {
                state.error(QZFormat("line %lu: expected '(' in phi pair", state.lineNumber));
                state.addPendingValues(nullptr, list);
                return nullptr;
            }
            ++pos;
            // A pair that is read in full adds two operands in written order, so pair n, counted
            // from 0, is at 2n and 2n+1: two pairs fill 0 to 3.
            state.parseOperandAt(pos, tokens, list);
            if (QZIRParser::tok(tokens, pos).kind == QZIRTokComma) ++pos;
            state.readingPhi = true;
            state.parseOperandAt(pos, tokens, list);
            state.readingPhi = false;
            if (QZIRParser::tok(tokens, pos).kind == QZIRTokRParen) ++pos;
        }
        insn = std::make_shared<QZIRInsn>(opcode, result, list.operands);
    } else {
        readPlainOperands(pos, tokens, state, list);
        insn = std::make_shared<QZIRInsn>(opcode, result, list.operands);
    }
    insn->setMemoryResult(memoryResult);
    // A symbol may be declared further down, so its name, the operand's index and the line are
    // kept for resolveForwardRefs. The message slot is reserved now, so that a later error takes
    // the place that belongs to this line.
    for (const auto& [index, name] : list.pendingSymbols)
        state.pendingSymRefs.push_back(
            QZIRPendingRef{insn, index, name, state.lineNumber, state.reserveMessageSlot(), false});
    state.addPendingValues(insn, list);
    return insn;
}

}  // namespace

// Reads the lines in order, then resolves the symbol names that were left open. Errors do not stop
// the reading; they are gathered in the state and joined at the end, separated by line breaks. A
// result can therefore hold both a module and an error, and a caller must look at the error before
// it uses the module.
QZIRParseResult QZIRParser::moduleFromString(std::string_view text) {
    QZIRParserState state;
    std::vector<uint64_t> startLines;
    // startLines gives the number at which each logical line starts, for the messages.
    auto lines = preprocessLines(text, &startLines);
    for (size_t i = 0; i < lines.size(); ++i) {
        state.lineNumber = startLines[i];
        processLine(lines[i], state);
    }
    if (state.currentFunction) state.finishFunction();
    // Without a module, this one message stands in place of those gathered so far.
    if (!state.module) return {nullptr, QZError{QZIRParserErrorDomain, 1, "no module declaration found"}};
    // Runs after the last line, since a symbol may be declared below its use, and before
    // messages() is read, so that unknown symbols are included.
    resolveForwardRefs(state);
    QZIRParseResult result{state.module, std::nullopt};
    auto messages = state.messages();
    if (!messages.empty()) {
        std::string joined;
        for (size_t i = 0; i < messages.size(); ++i) {
            if (i) joined += '\n';
            joined += messages[i];
        }
        result.error = QZError{QZIRParserErrorDomain, 2, std::move(joined)};
    }
    return result;
}

// Chooses the handler from the first token and from where the reader stands: outside a function,
// in one before its first label, or in a block. The order of the tests is part of the grammar:
// module, symbol, layout and function are taken before an instruction is considered, so no opcode
// may use those words.
void QZIRParser::processLine(const std::string& line, QZIRParserState& state) {
    auto tokens = tokeniseLine(line);
    if (tokens.empty()) return;
    const QZIRTok& first = tokens[0];
    // A line read as nothing would drop what it says without a word.
    auto notALine = [&](const char* what) {
        state.error(QZFormat("line %lu: %s", state.lineNumber, what));
    };
    if (first.kind != QZIRTokIdent && first.kind != QZIRTokRBrace && first.kind != QZIRTokValue)
        return notALine("not a module, symbol, layout, function, frame, block, instruction or attribute line");
    if (isIdent(first, "module")) return moduleLine(tokens, state);
    if (first.kind == QZIRTokRBrace) {
        if (state.currentFunction) state.finishFunction();
        return;
    }
    if (first.kind == QZIRTokValue) {
        if (state.currentFunction && state.currentBlock) return parseInstructionLine(tokens, state);
        return notALine(state.currentFunction ? "instruction before the function's first block label"
                                              : "instruction outside a function");
    }
    if (first.text == "symbol") return symbolLine(tokens, state);
    if (first.text == "layout") return layoutLine(tokens, state);
    if (first.text == "function") return functionLine(tokens, state);
    if (!state.currentFunction)
        return notALine("not a module, symbol, layout or function line outside a function");
    // The colon tells a label from an instruction: a word that starts with bb_ but has no colon is
    // read as an opcode.
    bool colonNext = tok(tokens, 1).kind == QZIRTokColon;
    if (first.text == "frame") return frameLine(tokens, state);
    if (first.text.starts_with("bb_") && colonNext) return blockLabel(first.text, state);
    // Accepted but not used: nothing from these lines is stored.
    if ((first.text == "preds" || first.text == "attributes") && colonNext) return;
    if (state.currentBlock) return parseInstructionLine(tokens, state);
    notALine("instruction before the function's first block label");
}

// Reads the left-hand side, then the opcode word, then the operands, and files the instruction in
// its block. The left-hand side comes first, so the names it defines stay defined even if the
// opcode or an operand is refused, and later uses of them still find a value.
void QZIRParser::parseInstructionLine(const std::vector<QZIRTok>& tokens, QZIRParserState& state) {
    if (!state.currentBlock || !state.currentFunction) return;
    QZIRBlockPtr block = state.currentBlock;
    std::vector<QZIRValuePtr> values;
    // The index is the number of instructions the block holds so far, which is where an ordinary
    // instruction will land: the third gets 2.
    uint64_t eq = scanLhsAndAllocate(tokens, state, block, block->instructions().size(), values);
    uint64_t pos = 0;
    QZIRValuePtr result, memoryResult;
    if (eq != kNotFound) {
        pos = eq + 1;
        // A single result of memory type is the memory result, as in "%m = Store ..."; otherwise
        // the first name is the value and the second the memory token. "%v: T = Add ..." leaves
        // the memory result null.
        if (values.size() == 1 && values[0]->type().is(QZIRTypeKind::Mem)) {
            memoryResult = values[0];
        } else {
            if (!values.empty()) result = values[0];
            if (values.size() > 1) memoryResult = values[1];
        }
    }
    const QZIRTok& word = tok(tokens, pos);
    if (word.kind != QZIRTokIdent) {
        state.error(QZFormat("line %lu: expected opcode word", state.lineNumber));
        return;
    }
    auto it = opcodeTable().find(word.text);
    if (it == opcodeTable().end()) {
        state.error(QZFormat("line %lu: unknown opcode '%@'", state.lineNumber, word.text));
        return;
    }
    uint16_t opcode = it->second;
    auto insn = buildInsnWithOpcode(opcode, result, memoryResult, tokens, pos + 1, state);
    if (!insn) return;
    if (opcode == QZIROpcodeNumber(QZIROpcode::Phi)) {
        block->phiNodes().push_back(insn);
    } else if (block->terminator()) {
        // Kept as written for the verifier to report; a second terminator is refused as well,
        // since no printed order of the two reads back the same.
        if (insn->isTerminator()) {
            state.error(QZFormat("line %lu: second terminator in block '%@'", state.lineNumber,
                                 block->name().value_or("")));
        }
        // Pushed straight onto the list, with the flag set, so the instruction is not lost; the
        // first terminator stays in its place.
        block->instructions().push_back(insn);
        block->setHasInstructionAfterTerminator(true);
    } else if (insn->isTerminator()) {
        block->setTerminator(insn);
    } else {
        block->appendInstruction(insn);
    }
}

// Fills in the symbol ids of operands whose names were left pending when their lines were read. It
// must run after the last line; value and block names are not resolved here.
void QZIRParser::resolveForwardRefs(QZIRParserState& state) {
    for (auto& ref : state.pendingSymRefs) {
        if (!ref.insn) continue;
        if (auto id = state.symbolIndex(ref.name)) {
            ref.insn->mutableOperand(ref.operandIndex).symbolId = *id;
        } else {
            // A reference to no symbol could only be printed as a marker that reads back as
            // nothing: it is refused where it was read.
            state.errorAt(ref.messageSlot, QZFormat("line %lu: unknown symbol '@%@'", ref.lineNumber, ref.name));
        }
    }
}
