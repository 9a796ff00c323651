// The runtime's routines a program may declare and call by name. The runtimes define more under
// `_qzc_` (allocation, reference counting, stops), but those are the compiler's own entries,
// called with conventions of its own: a program that declares one is not calling a routine.
#include "sema/RuntimeRoutines.h"

#include <array>

#include "sema/NearNames.h"

namespace {

// Each is defined by both runtimes: the byte printer of the harnesses, the printers and the exit
// of the runtime library (support/generic/lib/Stdio.qz and System.qz declare them), the float
// and double printers of the harnesses, and the mathematics Math.qz declares.
constexpr std::array<std::string_view, 26> kRoutines = {
    "_putc",          "_qz_exit",     "_qz_put_text", "_qz_put_unsigned", "_qz_put_u16", "_qz_put_signed",
    "_qz_put_i16",    "_qzc_pf",      "_qzc_pd",      "_qzc_pd6",         "_qm_sqrtf",   "_qm_sinf",
    "_qm_cosf",       "_qm_tanf",     "_qm_atanf",    "_qm_lnf",          "_qm_expf",    "_qm_powf",
    "_qm_sqrt",       "_qm_sin",      "_qm_cos",      "_qm_tan",          "_qm_atan",    "_qm_ln",
    "_qm_exp",        "_qm_pow"};

}  // namespace

std::span<const std::string_view> QZRuntimeRoutines() { return kRoutines; }

bool QZRuntimeDefinesRoutine(std::string_view name) {
    for (std::string_view routine : kRoutines)
        if (routine == name) return true;
    return false;
}

std::optional<std::string> QZRuntimeRoutineNear(std::string_view name) {
    for (std::string_view routine : kRoutines)
        if (routine != name && (QZSameNameIgnoringCase(routine, name) || QZOneEditApart(routine, name)))
            return std::string(routine);
    return std::nullopt;
}
