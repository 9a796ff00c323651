// Where an arm64 run stopped, in the terms of the program. A runtime check of the harness (a null
// method call, a bad delete) or a signal (a fault, a stack overflow, the end of its time) stops
// the program; the harness then names the qz function the run was in and its callers, walking
// the frame records every function keeps (x29 and the return address at its frame's bottom),
// with the program's own table of its functions beside it:
//
//     qz: delete of an address that is not a live heap block
//     qz: in 'drop' (heap.qz:4) called from 'main' (heap.qz:9)
//
// A signal's line names the innermost function too, and a stack overflow says it is one:
//
//     qz: stack overflow in 'down' (deep.qz:3)
//     qz: in 'down' (deep.qz:3) called from 'down' (deep.qz:3) 87380 times <- 'main' (deep.qz:8)
//
// A recursion through several functions shows its round once, with the number of rounds
// ("called from round 'isEven' (p.qz:2) -> 'isOdd' (p.qz:6) 30 times <- 'main' (p.qz:10)").
#pragma once

#include <string>
#include <string_view>

#include "ir/IRModule.h"

// The label gen.s ends its code with.
inline constexpr std::string_view kArm64CodeEndLabel = "_qzc$code_end";

// The harness's part (in the runtime archive): the signal handlers on their own stack, the walk
// of the frame records, and _qzc_stop(status), which a runtime check calls after its message.
const char* arm64StopPlaceRuntimeC();

// The program's table of its functions, appended to gen.s: each function's code address and the
// text that names it ("'Shape.area' (shapes.qz:8)"), in the order gen.s places them, then the
// label that ends the code. entryName is the name the entry's code carries in gen.s.
std::string arm64FunctionTableAssembly(const QZIRModule& module, const std::string& entryIrName,
                                      const std::string& entryName);
