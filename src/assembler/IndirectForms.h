// The 6502's parenthesised operands: which of "(e)", "(e,X)" and "(e),Y" an operand is, the two
// shapes the 6502 lacks ("(e),X" and "(e,Y)"), and what to write instead, named with the
// operand's own expression. Internal to the assembler.
#pragma once

#include <string>
#include <string_view>

#include "assembler/AddressingMode.h"
#include "assembler/ParsedLine.h"

class QA6502;

enum class QAParenthesisedShape {
    None,            // not one parenthesised group (a plain operand, or "(2)*(3)")
    Indirect,        // (e)
    IndexedX,        // (e,X)
    ThenY,           // (e),Y
    ThenX,           // (e),X: no such form
    IndexedY,        // (e,Y): no such form
};

struct QAParenthesisedOperand {
    QAParenthesisedShape shape = QAParenthesisedShape::None;
    std::string_view inner;  // the expression inside the group, without the index
};

// Reads an operand whose blanks around commas are already removed.
QAParenthesisedOperand qaParenthesisedOperand(std::string_view operand);

// The reason the mnemonic cannot take the operand's shape, followed by the indirect forms it
// has, written with the operand's expression ("write ($10,X) to use ... or ($10),Y to ...").
// `name` is the mnemonic as the line wrote it.
std::string qaIndirectShapeMessage(const QA6502& cpu, QAMnemonicRef mnemonic, std::string_view name,
                                   const QAParenthesisedOperand& operand);
