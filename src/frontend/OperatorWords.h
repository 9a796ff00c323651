// How the program writes each binary operator, for the messages that name one.
#pragma once

#include "frontend/ExprNodes.h"

// Maps a binary operator to its spelling through a switch over string literals, so the result
// stays valid for the whole run and the caller frees nothing.
inline const char* QZBinaryOpWord(QZBinaryOp op) {
    switch (op) {
        case QZBinaryOp::Add: return "+";
        case QZBinaryOp::Sub: return "-";
        case QZBinaryOp::Mul: return "*";
        case QZBinaryOp::Div: return "/";
        case QZBinaryOp::Mod: return "%";
        case QZBinaryOp::BitAnd: return "&";
        case QZBinaryOp::BitOr: return "|";
        case QZBinaryOp::BitXor: return "^";
        case QZBinaryOp::Shl: return "<<";
        case QZBinaryOp::Shr: return ">>";
        // C++ takes <: and :> as digraphs for brackets, but not inside a string literal, so both
        // rotations keep their spelling.
        case QZBinaryOp::RotateLeft: return "<:";
        case QZBinaryOp::RotateRight: return ":>";
        case QZBinaryOp::LogicalAnd: return "&&";
        case QZBinaryOp::LogicalOr: return "||";
        case QZBinaryOp::Eq: return "==";
        case QZBinaryOp::Ne: return "!=";
        case QZBinaryOp::Lt: return "<";
        case QZBinaryOp::Gt: return ">";
        case QZBinaryOp::Le: return "<=";
        case QZBinaryOp::Ge: return ">=";
    }
    // Reached only by a value that matches no case above; callers still get a printable string,
    // not null.
    return "?";
}
