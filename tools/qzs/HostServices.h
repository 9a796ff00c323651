// Host-service numbers: a program writes one of these to the service port $D5F2 and the
// simulator performs the routine on the staging area at $B0. This list is the only place the
// numbers are defined; support/6502/asm/qzs_services.inc mirrors it for assembly sources (a unit
// test keeps the two in step).
//
// Operands and results (5-byte float and 8-byte double images):
//   binary operations    first operand at $B0, second at $B0 + width, result at $B0
//   compares             operands as above; the answer goes to A: $00 equal, $FF less,
//                        $01 greater, $02 unordered (either operand is NaN)
//   unary operations     operand at $B0, result at $B0
//   integer to float     integer (1, 2 or 4 bytes, little-endian) at $B0, result at $B0
//   fpToI32, fpToU32,    float (dpToI32, dpToU32: double) at $B0, signed or unsigned 32-bit
//   dpToI32, dpToU32     integer at $B0, truncated toward zero; 0 for NaN and for anything
//                        whose integer part does not fit an i32 (a u32)
//   fp2Asc, dp2Asc       value at $B0; the text, NUL-terminated, is written to the address in
//                        $85/$86; A receives its length
//   asc2fp, asc2dp       NUL-terminated text at the address in $85/$86; result at $B0
#pragma once

#include <cstdint>

// X(name, number, equate name): one row per routine of the float and double runtime.
#define QZS_HOST_SERVICES(X)              \
    X(u32ToFp, 0x01, QZS_SVC_U32TOFP)     \
    X(i32ToFp, 0x02, QZS_SVC_I32TOFP)     \
    X(i16ToFp, 0x03, QZS_SVC_I16TOFP)     \
    X(i8ToFp, 0x04, QZS_SVC_I8TOFP)       \
    X(u16ToFp, 0x05, QZS_SVC_U16TOFP)     \
    X(u8ToFp, 0x06, QZS_SVC_U8TOFP)       \
    X(fpToI32, 0x07, QZS_SVC_FPTOI32)     \
    X(fpAdd, 0x08, QZS_SVC_FPADD)         \
    X(fpSub, 0x09, QZS_SVC_FPSUB)         \
    X(fpMul, 0x0A, QZS_SVC_FPMUL)         \
    X(fpDiv, 0x0B, QZS_SVC_FPDIV)         \
    X(fpCmp, 0x0C, QZS_SVC_FPCMP)         \
    X(fp2Asc, 0x0D, QZS_SVC_FP2ASC)       \
    X(asc2fp, 0x0E, QZS_SVC_ASC2FP)       \
    X(fpSin, 0x0F, QZS_SVC_FPSIN)         \
    X(fpCos, 0x10, QZS_SVC_FPCOS)         \
    X(fpTan, 0x11, QZS_SVC_FPTAN)         \
    X(fpAtan, 0x12, QZS_SVC_FPATAN)       \
    X(fpSqrt, 0x13, QZS_SVC_FPSQRT)       \
    X(fpAbs, 0x14, QZS_SVC_FPABS)         \
    X(fpMod, 0x15, QZS_SVC_FPMOD)         \
    X(fpToU32, 0x16, QZS_SVC_FPTOU32)     \
    X(fpLn, 0x17, QZS_SVC_FPLN)           \
    X(fpExp, 0x18, QZS_SVC_FPEXP)         \
    X(fpPow, 0x19, QZS_SVC_FPPOW)         \
    X(dpAdd, 0x20, QZS_SVC_DPADD)         \
    X(dpSub, 0x21, QZS_SVC_DPSUB)         \
    X(dpMul, 0x22, QZS_SVC_DPMUL)         \
    X(dpDiv, 0x23, QZS_SVC_DPDIV)         \
    X(dpCmp, 0x24, QZS_SVC_DPCMP)         \
    X(dp2Asc, 0x25, QZS_SVC_DP2ASC)       \
    X(dpToFp, 0x26, QZS_SVC_DPTOFP)       \
    X(fpToDp, 0x27, QZS_SVC_FPTODP)       \
    X(i8ToDp, 0x28, QZS_SVC_I8TODP)       \
    X(i16ToDp, 0x29, QZS_SVC_I16TODP)     \
    X(i32ToDp, 0x2A, QZS_SVC_I32TODP)     \
    X(u8ToDp, 0x2B, QZS_SVC_U8TODP)       \
    X(u16ToDp, 0x2C, QZS_SVC_U16TODP)     \
    X(u32ToDp, 0x2D, QZS_SVC_U32TODP)     \
    X(dpSqrt, 0x2E, QZS_SVC_DPSQRT)       \
    X(dpMod, 0x2F, QZS_SVC_DPMOD)         \
    X(asc2dp, 0x30, QZS_SVC_ASC2DP)       \
    X(dpToU32, 0x31, QZS_SVC_DPTOU32)     \
    X(dpLn, 0x32, QZS_SVC_DPLN)           \
    X(dpExp, 0x33, QZS_SVC_DPEXP)         \
    X(dpPow, 0x34, QZS_SVC_DPPOW)         \
    X(dpToI32, 0x35, QZS_SVC_DPTOI32)     \
    X(dpSin, 0x36, QZS_SVC_DPSIN)         \
    X(dpCos, 0x37, QZS_SVC_DPCOS)         \
    X(dpTan, 0x38, QZS_SVC_DPTAN)         \
    X(dpAtan, 0x39, QZS_SVC_DPATAN)

enum class QZSHostService : uint8_t {
#define QZS_SERVICE_ENUM(name, number, equate) name = number,
    QZS_HOST_SERVICES(QZS_SERVICE_ENUM)
#undef QZS_SERVICE_ENUM
};

// Fixed addresses the services and the ports use.
inline constexpr uint16_t kQZSStagingArea = 0x00B0;
inline constexpr uint16_t kQZSTextPointer = 0x0085;
