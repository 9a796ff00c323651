// The forward prescan and the declaration forms: use, typedef, struct, enum, class, protocol,
// and function-or-variable declarations with the look-ahead that tells them apart.
//
// The prescan registers every struct, enum, class and protocol name before anything is parsed,
// so a declaration may use a type declared further down; the declaration later fills the same
// type object in place (replaceFields / replaceMembers).
#include <algorithm>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/IntegerFolding.h"
#include "frontend/Parser.h"
#include "frontend/ParserWords.h"
#include "frontend/StructType.h"

namespace {

const char* const kAnonymous = "<anonymous>";

// The variable declarations one declaration statement contributes as members of a struct or
// class: the declaration itself, or those of a declaration list (its constructor call dropped).
void collectMembers(const QZNodePtr& node, QZVariableDeclList& into) {
    if (auto var = QZNodeCast<QZVariableDeclNode>(node)) {
        into.push_back(var);
    } else if (auto block = QZNodeCast<QZBlockNode>(node); block && block->isDeclList()) {
        for (const QZNodePtr& statement : block->statements()) {
            if (auto member = QZNodeCast<QZVariableDeclNode>(statement)) into.push_back(member);
        }
    }
}

std::vector<QZStructFieldPtr> structFields(const QZVariableDeclList& vars) {
    std::vector<QZStructFieldPtr> fields;
    for (const auto& var : vars) {
        QZTypePtr type = var->declaredType() ? var->declaredType() : QZType::u8Type();
        fields.push_back(std::make_shared<QZStructField>(var->varName(), type));
    }
    return fields;
}

}  // namespace

void QZParser::prescanForwardTypeDeclarations() {
    // Each word right after "class", "struct", "enum" or "protocol", found in one quick pass;
    // tokens given back were scanned by the parse that gave them back.
    // The same pass finds the program's own functions named by a reference word (`void
    // release(Slot@ s)`): a type, the word and "(" at the top level, outside every block.
    std::vector<std::pair<QZTokenKind, const QZToken*>> named;
    QZTokenKind previous = QZTokenKind::EndOfFile;
    const QZToken* twoBack = nullptr;  // the token before the previous one
    const QZToken* oneBack = nullptr;
    int64_t depth = 0;  // of braces and parentheses
    bool classHeader = false, classBody = false;  // between `class` and its body's brace; inside it
    tokens_.forEachFrom(tokens_.firstKept(), [&](const QZToken& token) {
        const QZTokenKind current = token.type();
        const QZTokenKind kind = std::exchange(previous, current);
        const QZToken* before = std::exchange(twoBack, std::exchange(oneBack, &token));
        switch (current) {
            case QZTokenKind::Identifier:
                if (kind == QZTokenKind::Class || kind == QZTokenKind::Struct || kind == QZTokenKind::Enum ||
                    kind == QZTokenKind::Protocol) {
                    named.emplace_back(kind, &token);
                }
                break;
            case QZTokenKind::Class:
                if (depth == 0) classHeader = true;
                break;
            // Parentheses count with braces: a "((" may close as two single ones.
            case QZTokenKind::LBrace:
                if (depth == 0) classBody = std::exchange(classHeader, false);
                ++depth;
                break;
            case QZTokenKind::DoubleLParen: depth += 2; break;
            case QZTokenKind::RBrace:
            case QZTokenKind::RParen:
                if (--depth == 0) classBody = false;
                break;
            case QZTokenKind::DoubleRParen: depth -= 2; break;
            case QZTokenKind::LParen:
                if ((depth == 0 || (depth == 1 && classBody)) && parser_words::isRefOpKeyword(kind) && before &&
                    (before->type() == QZTokenKind::Identifier || before->type() == QZTokenKind::At ||
                     before->isTypeKeyword())) {
                    (depth == 0 ? ownRefOpFunctions_ : refOpMethods_).insert(kind);
                }
                ++depth;
                break;
            default: break;
        }
    });
    for (const auto& [kind, token] : named) {
        const std::string& name = token->value();
        QZTypePtr existing = typeTable_->typeForName(name);
        if (kind == QZTokenKind::Protocol) protocolNames_.insert(name);
        if (kind == QZTokenKind::Class || kind == QZTokenKind::Protocol) {
            if (!existing || existing->kind() != QZTypeKind::Class) {
                typeTable_->registerType(std::make_shared<QZType>(QZTypeKind::Class, name), name);
            }
        } else if (kind == QZTokenKind::Struct) {
            if (!std::dynamic_pointer_cast<QZStructType>(existing)) {
                typeTable_->registerType(QZStructType::structNamed(name, {}), name);
            }
        } else if (!std::dynamic_pointer_cast<QZEnumType>(existing)) {
            typeTable_->registerType(QZEnumType::enumNamed(name, {}), name);
        }
    }
}

QZNodePtr QZParser::parseTopLevelDeclaration() {
    switch (currentToken().type()) {
        case QZTokenKind::Typedef: return parseTypedef();
        case QZTokenKind::Struct: return parseStructDecl(true);
        case QZTokenKind::Enum: return parseEnumDecl();
        case QZTokenKind::Class: return parseClassDecl();
        case QZTokenKind::Protocol: return parseProtocolDecl();
        case QZTokenKind::Use: return parseUseDecl();
        default: return parseFunctionOrVarDecl(true);
    }
}

QZNodeRef<QZUseDeclNode> QZParser::parseUseDecl() {
    QZSourceLocation at = advance().location();
    auto name = expect(QZTokenKind::Identifier);
    expect(QZTokenKind::Semicolon);
    if (!name) return nullptr;
    return makeNode<QZUseDeclNode>(name->value(), at);
}

QZNodeRef<QZTypedefNode> QZParser::parseTypedef() {
    QZSourceLocation at = advance().location();

    if (check(QZTokenKind::Struct)) {
        auto structDecl = parseStructDecl(false);
        auto alias = expect(QZTokenKind::Identifier);
        if (alias) refuseTypedefOfAVariable(*alias);
        expect(QZTokenKind::Semicolon);
        if (!alias) return nullptr;
        auto type = QZStructType::structNamed(alias->value(), structFields(structDecl->fields()));
        registerTypedefName(type, alias->value());
        rememberStructDefinition(type, structDecl->fields());
        return makeNode<QZTypedefNode>(alias->value(), type, structDecl, at);
    }

    QZTypePtr type = parseType();
    auto alias = expect(QZTokenKind::Identifier);
    if (!alias) return nullptr;
    refuseTypedefOfAVariable(*alias);

    if (check(QZTokenKind::LParen)) {
        match(QZTokenKind::LParen);
        std::vector<QZTypePtr> params;
        bool isVarArgs = false;
        if (check(QZTokenKind::Void) && (peekToken(1).type() == QZTokenKind::RParen ||
                                          peekToken(1).type() == QZTokenKind::DoubleRParen)) {
            advance();
        } else {
            while (!check(QZTokenKind::RParen) && !check(QZTokenKind::EndOfFile)) {
                if (match(QZTokenKind::Ellipsis)) {
                    isVarArgs = true;
                    break;
                }
                QZTypePtr param = parseType();
                if (composedTypeFits(param)) params.push_back(std::move(param));
                // A parameter name is allowed and ignored.
                if (check(QZTokenKind::Identifier) && !isTypeName(currentToken())) advance();
                if (!match(QZTokenKind::Comma)) break;
            }
        }
        expect(QZTokenKind::RParen);
        expect(QZTokenKind::Semicolon);
        if (!composedTypeFits(type)) type = QZType::u8Type();
        auto fnType = QZFunctionType::functionWithReturnTypes({type}, std::move(params), isVarArgs);
        registerTypedefName(fnType, alias->value());
        return makeNode<QZTypedefNode>(alias->value(), fnType, nullptr, at);
    }

    expect(QZTokenKind::Semicolon);
    registerTypedefName(type, alias->value());
    return makeNode<QZTypedefNode>(alias->value(), type, nullptr, at);
}

// A typedef in a body names its type until its block ends (forgetNamesOutOfReach): after it the
// name is free for a variable, which brackets then read as the variable.
void QZParser::registerTypedefName(QZTypePtr type, const std::string& alias) {
    if (nameDepth() == 0) {
        typeTable_->registerType(std::move(type), alias);
    } else {
        typeTable_->registerTypeInBlock(std::move(type), alias, nameDepth());
    }
}

QZNodeRef<QZStructDeclNode> QZParser::parseStructDecl(bool isTopLevel) {
    QZSourceLocation at = advance().location();
    std::optional<std::string> name;
    if (check(QZTokenKind::Identifier)) name = advance().value();

    bool bracketed = match(QZTokenKind::LBracket);
    if (!bracketed) expectBlockOpen();

    QZVariableDeclList fields;
    auto atCloser = [&] { return bracketed ? check(QZTokenKind::RBracket) : checkBlockClose(); };
    bool methodReported = false;
    while (!atCloser() && !check(QZTokenKind::EndOfFile)) {
        uint64_t before = pos_;
        // A method written in a struct, as C++ allows: read whole and said once, rather than
        // read as fields that go wrong at every token.
        if (looksLikeFunctionDecl()) {
            auto method = QZNodeCast<QZFunctionDeclNode>(parseFunctionOrVarDecl(false));
            if (method && !methodReported) {
                methodReported = true;
                error(QZFormat("A struct has no methods, a class does: write 'class %@ { ... }' to give it '%@', or "
                               "make '%@' a function outside the struct",
                               name.value_or("S"), method->funcName(), method->funcName()),
                      method->location());
            }
            if (pos_ == before) advance();
            continue;
        }
        // A struct's field is reached only after '.' or '->', where a type's name is no cast.
        collectMembers(parseVarDeclStatement(nullptr), fields);
        // A member that consumed nothing (an error at a token no declaration can start with)
        // must not hold the loop in place.
        if (pos_ == before) advance();
    }
    if (bracketed) {
        expect(QZTokenKind::RBracket);
    } else {
        expectBlockClose();
    }
    if (isTopLevel) match(QZTokenKind::Semicolon);

    if (name) {
        auto existing = std::dynamic_pointer_cast<QZStructType>(typeTable_->typeForName(*name));
        if (existing) {
            existing->replaceFields(structFields(fields));
        } else {
            existing = QZStructType::structNamed(*name, structFields(fields));
            typeTable_->registerType(existing, *name);
        }
        rememberStructDefinition(existing, fields);
    }
    return makeNode<QZStructDeclNode>(std::move(name), std::move(fields), at);
}

QZNodeRef<QZEnumDeclNode> QZParser::parseEnumDecl() {
    QZSourceLocation at = advance().location();
    auto nameToken = expect(QZTokenKind::Identifier);
    expect(QZTokenKind::Assign);

    QZTokenKind closer = QZTokenKind::RBracket;
    if (match(QZTokenKind::LBrace)) {
        closer = QZTokenKind::RBrace;
    } else {
        expect(QZTokenKind::LBracket);
    }

    QZEnumMemberList members;
    int64_t running = 0;
    while (!check(closer) && !check(QZTokenKind::EndOfFile)) {
        auto memberToken = expect(QZTokenKind::Identifier);
        if (!memberToken) {
            advance();
            continue;
        }
        if (match(QZTokenKind::Assign)) {
            QZNodePtr expr = parseExpression();
            if (refuseWordRunIntoNumber(closer)) break;
            if (std::optional<int64_t> value = enumMemberValue(memberToken->value(), expr)) running = *value;
        } else if (running > kEnumHighest) {
            // Counted on from 4294967295: refused as the same value written out is.
            error(QZFormat("Enum member '%@' is %ld, which no integer type holds (u32 and i32 are the widest)",
                           memberToken->value(), running),
                  memberToken->location());
        }
        auto member = makeNode<QZEnumMemberNode>(memberToken->value(), running,
                                                         memberToken->location());
        member->setResolvedValue(running);
        members.push_back(member);
        // A later member's expression may name this one.
        enumMemberValues_[member->memberName()] = running;
        running = static_cast<int64_t>(static_cast<uint64_t>(running) + 1);
        match(QZTokenKind::Comma);
    }
    expect(closer);
    match(QZTokenKind::Semicolon);

    std::string name = nameToken ? nameToken->value() : kAnonymous;
    checkEnumMembersShareAType(name, members, nameToken ? nameToken->location() : at);
    QZEnumType::Members values;
    for (const auto& member : members) {
        values[member->memberName()] = member->resolvedValue();
        enumMemberValues_[member->memberName()] = member->resolvedValue();
    }
    std::shared_ptr<QZEnumType> enumType = std::dynamic_pointer_cast<QZEnumType>(typeTable_->typeForName(name));
    if (enumType) {
        enumType->replaceMembers(std::move(values));
    } else {
        enumType = QZEnumType::enumNamed(name, std::move(values));
        typeTable_->registerType(enumType, name);
    }
    for (const auto& member : members) enumMemberTypes_[member->memberName()] = enumType;
    return makeNode<QZEnumDeclNode>(std::move(name), std::move(members), at);
}

// A member's expression is folded as a constant expression anywhere is: numbers, characters,
// macros (already numbers here), earlier members, sizeof, casts and the operators over them. One
// that does not fold is refused at its expression rather than given another value.
std::optional<int64_t> QZParser::enumMemberValue(const std::string& member, const QZNodePtr& expr) {
    if (!expr) return std::nullopt;  // the expression's own error is reported
    int64_t value = 0;
    QZFloatFormatsDiffer differs = QZFloatFormatsDiffer::No;
    const QZIntegerFold folded = foldConstant(expr, &value, &differs);
    if (differs != QZFloatFormatsDiffer::No && folded != QZIntegerFold::Folded) {
        error(QZFormat("Enum member '%@' %@", member, QZFloatFormatsDifferWords(differs)), expr->location());
        return std::nullopt;
    }
    switch (folded) {
        case QZIntegerFold::Folded: warnWrittenNumbersPastWidestType(expr); break;
        case QZIntegerFold::DivisionByZero:
            error(QZFormat("Enum member '%@' divides by zero", member), expr->location());
            return std::nullopt;
        case QZIntegerFold::NotConstant:
            if (auto typeName = typeNameAsValueIn(expr)) {
                error(typeName->first, typeName->second);
                return std::nullopt;
            }
            error(QZFormat("Enum member '%@' must be an integer constant: numbers, characters, earlier members, sizeof and "
                           "casts, with the operators over them",
                           member),
                  expr->location());
            return std::nullopt;
    }
    if (value < kEnumLowest || value > kEnumHighest) {
        error(QZFormat("Enum member '%@' is %ld, which no integer type holds (u32 and i32 are the widest)", member,
                       value),
              expr->location());
        return std::nullopt;
    }
    return value;
}

// An enum's members are values of one integer type: a negative one beside one past i32's top
// has none.
void QZParser::checkEnumMembersShareAType(const std::string& name, const QZEnumMemberList& members,
                                          const QZSourceLocation& location) {
    if (members.empty()) return;
    auto [low, high] = std::minmax_element(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a->resolvedValue() < b->resolvedValue();
    });
    if ((*low)->resolvedValue() >= 0 || (*high)->resolvedValue() <= kI32Highest) return;
    error(QZFormat("Enum '%@' has members from %ld ('%@') to %ld ('%@'), which no one integer type holds: i32 "
                   "ends at 2147483647 and u32 holds no negative value",
                   name, (*low)->resolvedValue(), (*low)->memberName(), (*high)->resolvedValue(),
                   (*high)->memberName()),
          location);
}

QZNodeRef<QZClassDeclNode> QZParser::parseClassDecl() {
    QZSourceLocation at = advance().location();
    auto nameToken = expect(QZTokenKind::Identifier);
    if (nameToken) {
        QZTypePtr existing = typeTable_->typeForName(nameToken->value());
        if (!existing || existing->kind() != QZTypeKind::Class) {
            typeTable_->registerType(std::make_shared<QZType>(QZTypeKind::Class, nameToken->value()),
                                     nameToken->value());
        }
    }

    std::optional<std::string> parentName;
    if (match(QZTokenKind::Colon)) {
        if (auto parent = expect(QZTokenKind::Identifier)) parentName = parent->value();
    }
    std::vector<std::string> protocols;
    if (match(QZTokenKind::Less)) {
        if (auto first = expect(QZTokenKind::Identifier)) protocols.push_back(first->value());
        while (match(QZTokenKind::Comma)) {
            if (auto next = expect(QZTokenKind::Identifier)) protocols.push_back(next->value());
        }
        expect(QZTokenKind::Greater);
    }

    QZVariableDeclList ivars;
    QZMethodDeclList methods;
    // A header qz does not read (`class B;`, `class D extends B`) is one error: the body after it
    // is not read member by member as if the block had opened.
    if (!checkBlockOpen()) {
        expectBlockOpen();
        return makeNode<QZClassDeclNode>(nameToken ? nameToken->value() : kAnonymous, std::move(parentName),
                                         std::move(protocols), std::move(ivars), std::move(methods), at);
    }
    expectBlockOpen();
    // Its methods' bare calls of a method named by a reference word are calls; the mark goes
    // with the body, however the loop below ends.
    inClassBody_ = true;
    struct ClassBodyMark {
        bool& inside;
        ~ClassBodyMark() { inside = false; }
    } mark{inClassBody_};
    while (!checkBlockClose() && !check(QZTokenKind::EndOfFile)) {
        uint64_t before = pos_;
        bool isStatic = match(QZTokenKind::Static);
        // Some keywords (release) name methods; the others are one error each.
        if (!looksLikeFunctionDecl() && skipMethodNamedByKeyword()) continue;
        if (skipMemberAfterError()) continue;
        if (skipClassMemberOfAnotherLanguage(nameToken ? nameToken->value() : kAnonymous)) continue;
        const uint64_t errorsBefore = diagnostics_.errorCount();
        if (looksLikeFunctionDecl()) {
            QZNodePtr decl = parseFunctionOrVarDecl(false);
            if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) {
                auto method = makeNode<QZMethodDeclNode>(
                    fn->funcName(), fn->returnTypes(), fn->parameters(), isStatic, fn->isVarArgs(),
                    fn->body(), fn->location());
                method->setNeedsOS(fn->needsOS());
                method->setPlacement(fn->placement());
                method->setCloakedRegionId(fn->cloakedRegionId());
                methods.push_back(method);
            }
        } else {
            const size_t firstNew = ivars.size();
            collectMembers(parseVarDeclStatement("field"), ivars);
            // Kept on the ivar so that the analysis can say `static` changes nothing there.
            for (size_t i = firstNew; isStatic && i < ivars.size(); ++i)
                if (ivars[i]) ivars[i]->setIsStatic(true);
        }
        // A member that went wrong ends the class, as an error ends a block: the tokens after it
        // are no members to report one by one (`private u8 n;`, `public void f() { n++; }`).
        if (diagnostics_.errorCount() > errorsBefore) return makeNode<QZClassDeclNode>(
            nameToken ? nameToken->value() : kAnonymous, std::move(parentName), std::move(protocols),
            std::move(ivars), std::move(methods), at);
        if (pos_ == before) advance();
    }
    expectBlockClose();

    return makeNode<QZClassDeclNode>(nameToken ? nameToken->value() : kAnonymous,
                                             std::move(parentName), std::move(protocols),
                                             std::move(ivars), std::move(methods), at);
}

QZNodeRef<QZProtocolDeclNode> QZParser::parseProtocolDecl() {
    QZSourceLocation at = advance().location();
    auto nameToken = expect(QZTokenKind::Identifier);
    if (nameToken) {
        protocolNames_.insert(nameToken->value());
        QZTypePtr existing = typeTable_->typeForName(nameToken->value());
        if (!existing || existing->kind() != QZTypeKind::Class) {
            typeTable_->registerType(std::make_shared<QZType>(QZTypeKind::Class, nameToken->value()),
                                     nameToken->value());
        }
    }

    skipProtocolsTakenByProtocol(nameToken ? nameToken->value() : kAnonymous);
    expectBlockOpen();
    QZMethodDeclList methods;
    while (!checkBlockClose() && !check(QZTokenKind::EndOfFile)) {
        if (!looksLikeFunctionDecl()) {
            error("protocol body accepts method signatures only (no ivars, no bodies)",
                  currentLocation());
            advance();
            continue;
        }
        uint64_t before = pos_;
        QZNodePtr decl = parseFunctionOrVarDecl(false);
        if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) {
            if (fn->body()) {
                error(QZFormat("protocol method '%@' must be a signature only — no body",
                               fn->funcName()),
                      fn->location());
            }
            methods.push_back(makeNode<QZMethodDeclNode>(fn->funcName(), fn->returnTypes(),
                                                                 fn->parameters(), false,
                                                                 fn->isVarArgs(), nullptr,
                                                                 fn->location()));
        }
        if (pos_ == before) advance();
    }
    expectBlockClose();

    return makeNode<QZProtocolDeclNode>(nameToken ? nameToken->value() : kAnonymous,
                                                std::move(methods), at);
}

void QZParser::parseTypeListLookahead() {
    for (;;) {
        for (int i = 0; i < 2; ++i) {
            const QZToken& word = currentToken();
            if (word.type() != QZTokenKind::Identifier || peekToken(1).type() != QZTokenKind::Colon) {
                break;
            }
            std::string lower = parser_words::asciiLowercase(word.value());
            if (lower != "main" && lower != "shadow" && lower != "banked" && lower != "weak") break;
            advance();
            advance();
        }
        if (!isTypeStart(currentToken())) return;
        advance();
        while (match(QZTokenKind::At)) {
        }
        if (match(QZTokenKind::LBracket)) {
            while (!check(QZTokenKind::RBracket) && !check(QZTokenKind::EndOfFile)) advance();
            match(QZTokenKind::RBracket);
        }
        if (!match(QZTokenKind::Comma)) return;
    }
}

bool QZParser::constructedGlobalFollows(const std::vector<QZTypePtr>& types) {
    if (types.size() != 1 || !types.front() || types.front()->kind() != QZTypeKind::Class) return false;
    // A parameter list starts with a type or is empty; an argument list starts otherwise.
    if (peekToken(1).type() == QZTokenKind::RParen) return false;
    uint64_t saved = pos_;
    advance();
    uint64_t start = pos_;
    parseTypeListLookahead();
    bool startsType = pos_ != start;
    pos_ = saved;
    return !startsType;
}

bool QZParser::looksLikeFunctionDecl() {
    // The look-ahead never splits a doubled parenthesis (it consumes no "(" or ")"), so putting
    // the position back restores the cursor exactly.
    uint64_t saved = pos_;
    parseTypeListLookahead();
    QZTokenKind name = currentToken().type();
    QZTokenKind next = peekToken(1).type();
    bool answer = (name == QZTokenKind::Identifier || parser_words::isRefOpKeyword(name)) &&
                  (next == QZTokenKind::LParen || next == QZTokenKind::DoubleLParen);
    pos_ = saved;
    return answer;
}

QZNodePtr QZParser::parseFunctionOrVarDecl(bool isGlobal) {
    QZSourceLocation at = currentLocation();
    std::vector<QZTypePtr> types = parseTypeList();
    if (types.empty()) {
        if (looksLikeUnknownTypeStart() && !typedefLaterDeclares(currentToken().value())) {
            reportUnknownType(currentToken());
        } else {
            error("Expected type in declaration", at);
            // `main() { ... }`: C's old default of int, or a Java constructor's shape.
            if (isGlobal && check(QZTokenKind::Identifier) && peekToken(1).type() == QZTokenKind::LParen)
                diagnostics_.emitNote(QZFormat("a function names the type of its result first, 'void' for none: "
                                               "write 'void %@(...)'",
                                               currentToken().value()),
                                      at);
        }
        while (!check(QZTokenKind::Semicolon) && !check(QZTokenKind::EndOfFile)) advance();
        match(QZTokenKind::Semicolon);
        return nullptr;
    }

    const QZToken& nameToken = currentToken();
    QZTokenKind afterName = peekToken(1).type();
    if (nameToken.type() == QZTokenKind::Identifier ||
        (parser_words::isRefOpKeyword(nameToken.type()) &&
         (afterName == QZTokenKind::LParen || afterName == QZTokenKind::DoubleLParen))) {
        advance();
    } else {
        const bool isFunction = afterName == QZTokenKind::LParen || afterName == QZTokenKind::DoubleLParen;
        expectName(isFunction ? "function" : "variable");
        return nullptr;
    }

    if (check(QZTokenKind::LParen) && !(isGlobal && constructedGlobalFollows(types))) {
        return parseFunctionDeclWithReturnTypes(std::move(types), nameToken.value(), at);
    }
    refuseNameOfAType(nameToken, isGlobal ? "variable" : "field");
    if (check(QZTokenKind::LParen)) {
        // `Counter shared(5);`: a class instance made with arguments, not a function. Its
        // arguments are read for their errors; the analysis then refuses a global instance.
        advance();
        QZNodeList args = parseArgList();
        expect(QZTokenKind::RParen);
        expect(QZTokenKind::Semicolon);
        auto made = makeNode<QZVariableDeclNode>(QZSharedName(nameToken), types.front(), nullptr, at);
        made->setIsGlobal(true);
        made->setConstructorArgs(std::move(args));
        return made;
    }

    // As in C, an array suffix belongs to the name it follows: `u8 buf[10], n;` makes n a u8.
    const QZTypePtr& baseType = types.front();
    QZTypePtr type = arraySuffixType(baseType);
    QZNodePtr init;
    if (match(QZTokenKind::Assign)) init = parseInitialiser();
    auto first = makeNode<QZVariableDeclNode>(QZSharedName(nameToken), type, init, at);
    first->setIsGlobal(isGlobal);
    if (isGlobal) globalTypes_[nameToken.value()] = type;
    QZNodeList vars{first};
    while (match(QZTokenKind::Comma)) {
        auto next = expectName("variable");
        if (!next) break;
        refuseNameOfAType(*next, isGlobal ? "variable" : "field");
        QZTypePtr nextType = arraySuffixType(baseType);
        QZNodePtr nextInit;
        if (match(QZTokenKind::Assign)) nextInit = parseInitialiser();
        auto var = makeNode<QZVariableDeclNode>(QZSharedName(*next), std::move(nextType), nextInit,
                                                next->location());
        var->setIsGlobal(isGlobal);
        if (isGlobal) globalTypes_[next->value()] = var->declaredType();
        vars.push_back(var);
    }
    expect(QZTokenKind::Semicolon);
    if (vars.size() == 1) return first;
    // Each name is a declaration of its own: the top level takes them one by one.
    auto list = makeNode<QZBlockNode>(std::move(vars), at);
    list->setIsDeclList(true);
    return list;
}
