// Where an arm64 run stopped (see Arm64StopPlace.h).
#include "programs/corpus_sweep/Arm64StopPlace.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/Format.h"
#include "common/Paths.h"

namespace {

// The frame walk trusts only what it can check: a frame record lies between the stack pointer
// and the top of the stack the harness's main noted, each one above the last, at an 8-byte
// address. A return address is looked up one instruction back, so that a call that ends its
// function (a call that never returns) is the caller's, not the next function's.
//
// A signal can stop a function before its prologue set x29 (a stack overflow stops at the store
// of the frame record): x29 is still the caller's, and the return address in x30 names the
// caller. Past the prologue, x30 may hold a stale address inside the function itself, so it is
// read only before the function's "mov x29, sp" has run, or in a routine of the C library that
// keeps no frame record of its own.
const char* const kStopPlaceRuntime = R"C(
#include <signal.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/ucontext.h>
#else
#include <ucontext.h>
#endif
struct _qzc_function { const char *start; const char *name; };
extern const struct _qzc_function qzc$functions[] __attribute__((weak));
extern const unsigned long qzc$function_count __attribute__((weak));
extern const char qzc$code_end[] __attribute__((weak));
extern void *qzc$stack_top;
#define QZC_DEEPEST 1048576UL
static unsigned int _qzc_chain[QZC_DEEPEST];
static unsigned long _qzc_depth;
static char _qzc_text[8192];
static unsigned long _qzc_used;
static int _qzc_cut;
static long _qzc_function_at(const char *pc) {
    if (!&qzc$function_count || !qzc$function_count || !qzc$code_end) return -1;
    if (pc < qzc$functions[0].start || pc >= qzc$code_end) return -1;
    unsigned long low = 0, high = qzc$function_count;
    while (high - low > 1) {
        unsigned long middle = (low + high) / 2;
        if (qzc$functions[middle].start <= pc) low = middle;
        else high = middle;
    }
    return (long)low;
}
static void _qzc_note(const char *pc) {
    long function = _qzc_function_at(pc);
    if (function >= 0 && _qzc_depth < QZC_DEEPEST) _qzc_chain[_qzc_depth++] = (unsigned int)function;
}
static void _qzc_walk(void **fp, void **lowest) {
    void **top = (void **)qzc$stack_top;
    while (fp && fp >= lowest && (!top || fp < top) && ((unsigned long)fp & 7) == 0) {
        _qzc_note((const char *)fp[1] - 4);
        void **next = (void **)fp[0];
        if (next <= fp) break;
        fp = next;
    }
}
static int _qzc_before_frame(long function, const char *pc) {
    for (const unsigned int *word = (const unsigned int *)qzc$functions[function].start; (const char *)word < pc; ++word)
        if (*word == 0x910003FDu) return 0; /* mov x29, sp */
    return 1;
}
/* A line longer than the buffer keeps its start and ends in "..." (one newline still fits). */
static void _qzc_put(const char *text) {
    while (*text && !_qzc_cut && _qzc_used < sizeof _qzc_text - 5) _qzc_text[_qzc_used++] = *text++;
    if (*text && !_qzc_cut) {
        memcpy(_qzc_text + _qzc_used, "...", 3);
        _qzc_used += 3;
        _qzc_cut = 1;
    }
}
static void _qzc_put_count(unsigned long n) {
    char digits[24];
    int k = 23;
    digits[k] = 0;
    do digits[--k] = (char)('0' + n % 10);
    while (n /= 10);
    _qzc_put(digits + k);
}
static int _qzc_rounds_agree(unsigned long a, unsigned long b, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i)
        if (_qzc_chain[a + i] != _qzc_chain[b + i]) return 0;
    return 1;
}
/* The callers from chain[k] on: a function or a round of functions repeated in a row is shown
   once with its count, the round that covers the most calls winning (the shorter on a tie). */
static void _qzc_put_callers(unsigned long k) {
    const char *joint = " called from ";
    while (k < _qzc_depth) {
        unsigned long length = 1, rounds = 1;
        for (unsigned long p = 1; p <= 64 && k + 2 * p <= _qzc_depth; ++p) {
            unsigned long r = 1;
            while (k + (r + 1) * p <= _qzc_depth && _qzc_rounds_agree(k, k + r * p, p)) ++r;
            if (r > 1 && p * r > length * rounds) length = p, rounds = r;
        }
        _qzc_put(joint);
        joint = " <- ";
        if (length > 1) {
            /* outermost first, as the calls go round */
            _qzc_put("round ");
            for (unsigned long i = length; i-- > 0;) {
                _qzc_put(qzc$functions[_qzc_chain[k + i]].name);
                if (i) _qzc_put(" -> ");
            }
        } else {
            _qzc_put(qzc$functions[_qzc_chain[k]].name);
        }
        if (rounds > 1) {
            _qzc_put(" ");
            _qzc_put_count(rounds);
            _qzc_put(" times");
        }
        k += length * rounds;
    }
}
static void _qzc_say(void) {
    _qzc_text[_qzc_used++] = '\n';
    (void)!write(2, _qzc_text, _qzc_used);
    _qzc_used = 0;
    _qzc_cut = 0;
}
static void _qzc_say_where(void) {
    if (!_qzc_depth) return;
    _qzc_put("qz: in ");
    _qzc_put(qzc$functions[_qzc_chain[0]].name);
    _qzc_put_callers(1);
    _qzc_say();
}
/* A runtime check's stop, after its message: where the run was, then the end with the status. */
__attribute__((noinline, noreturn)) void _qzc_stop(int status) {
    fflush(stdout);
    _qzc_depth = 0;
    void **fp = (void **)__builtin_frame_address(0);
    _qzc_walk(fp, fp);
    _qzc_say_where();
    exit(status);
}
static const char *_qzc_signal_text(int sig) {
    switch (sig) {
    case SIGSEGV: return "segmentation fault (signal 11)";
    case SIGBUS: return "bus error (a misaligned or unmapped access)";
    case SIGILL: return "illegal instruction";
    case SIGFPE: return "arithmetic fault";
    case SIGTRAP: return "trap";
    case SIGABRT: return "abort";
    case SIGXCPU: return "processor time ran out";
    case SIGTERM: return "stopped from outside (signal 15)";
    case SIGINT: return "interrupted (signal 2)";
    default: return "stopped by a signal";
    }
}
/* What was printed is written out; then the run says where it stood and ends. A fault ends with
   the status a shell gives a process the signal ended; a stop from outside (the deadline, the
   processor time) ends by the signal itself, which its caller tells apart. */
static void _qzc_on_signal(int sig, siginfo_t *info, void *context) {
    fflush(stdout);
    ucontext_t *state = (ucontext_t *)context;
#if defined(__APPLE__) && defined(__aarch64__)
    const char *pc = (const char *)state->uc_mcontext->__ss.__pc;
    const char *sp = (const char *)state->uc_mcontext->__ss.__sp;
    void **fp = (void **)state->uc_mcontext->__ss.__fp;
    const char *lr = (const char *)state->uc_mcontext->__ss.__lr;
#elif defined(__aarch64__)
    const char *pc = (const char *)state->uc_mcontext.pc;
    const char *sp = (const char *)state->uc_mcontext.sp;
    void **fp = (void **)state->uc_mcontext.regs[29];
    const char *lr = (const char *)state->uc_mcontext.regs[30];
#else
    /* another machine (a test of the harness on the host): no place */
    const char *pc = 0, *sp = 0, *lr = 0;
    void **fp = 0;
    (void)state;
#endif
    _qzc_depth = 0;
    _qzc_note(pc);
    long function = _qzc_function_at(pc);
    int frameless = function < 0 || _qzc_before_frame(function, pc);
    if (frameless && !(fp && ((unsigned long)fp & 7) == 0 && (void **)sp <= fp && fp[1] == (void *)lr))
        _qzc_note(lr - 4);
    _qzc_walk(fp, (void **)sp);
    const char *at = (const char *)info->si_addr;
    int overflow = (sig == SIGSEGV || sig == SIGBUS) && at + 65536 > sp && at < sp + 65536;
    _qzc_put(overflow ? "qz: stack overflow" : "qz: ");
    if (!overflow) _qzc_put(_qzc_signal_text(sig));
    if (_qzc_depth) {
        _qzc_put(" in ");
        _qzc_put(qzc$functions[_qzc_chain[0]].name);
    }
    _qzc_say();
    _qzc_say_where();
    if (sig == SIGTERM || sig == SIGINT || sig == SIGXCPU) {
        signal(sig, SIG_DFL);
        raise(sig);
    }
    _exit(128 + sig);
}
void _qzc_keep_output_on_stop(void) {
    static char alternate[65536];
    stack_t stack = {0};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, 0);
    static const int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGTERM, SIGINT, SIGXCPU};
    for (unsigned i = 0; i < sizeof signals / sizeof signals[0]; ++i) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_sigaction = _qzc_on_signal;
        action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
        sigaction(signals[i], &action, 0);
    }
}
)C";

}  // namespace

// The text is static storage, so the caller has nothing to free. It is no translation unit of its
// own: it uses fflush, exit, memcpy and memset without including their headers, so those includes
// must stand ahead of it. Something linked in must also define qzc$stack_top; while that is null,
// the frame walk has no upper bound. The symbols of the function table are weak references, so a
// program without the table still links, and every lookup then yields -1 and no place is named.
const char* arm64StopPlaceRuntimeC() { return kStopPlaceRuntime; }

// Builds the table that _qzc_function_at searches by halving, so the rows must rise by address.
// Nothing here sorts them: they follow module.functions(), and the code must be laid out in that
// same order, with this text placed after the last function. With starts 0x100, 0x140, 0x200 and
// code end 0x260, pc 0x150 narrows low/high from 0/3 to 1/3 to 1/2 and picks row 1. Labels carry a
// leading underscore that the C names lack.
std::string arm64FunctionTableAssembly(const QZIRModule& module, const std::string& entryIrName,
                                      const std::string& entryName) {
    // Rows are collected first because their number is written ahead of them and is known only
    // after functions without a body have been left out.
    std::vector<std::string> rows;
    // The name strings gather apart from the rows, since C reads the rows as one array and bytes
    // between two of them would shift every later entry.
    std::string names;
    for (const auto& function : module.functions()) {
        // A row for such a function would point at an address outside this program's run of code
        // and break the rising order the search relies on. If every function is skipped, the count
        // is 0 and the lookup gives up before it reads the first row.
        if (function->blocks().empty()) continue;  // declared here, defined elsewhere
        std::string name = function->name();
        // Taken before the '$' replacement below, because the row must name the symbol exactly as
        // the assembly defines it. Only the entry goes by another symbol, and its shown name stays
        // the IR one: with entryIrName "Game$run" and entryName "start", the row points at _start
        // while the message says 'Game.run'.
        const std::string label = name == entryIrName ? entryName : name;
        std::replace(name.begin(), name.end(), '$', '.');  // a method is lowered as "Class$method"
        const QZIRSourcePoint& at = function->declaration();
        // The quotes belong to the stored text, as the C side prints it unchanged: "qz: in
        // 'Game.run' (Game.src:12)". The file is dereferenced only when the point is known;
        // otherwise the name stands alone.
        const std::string text = at.isKnown()
                                     ? QZFormat("'%@' (%@:%u)", name, QZPathLastComponent(*at.file), at.line)
                                     : QZFormat("'%@'", name);
        // The size before the push is the index of the row about to be added, so each label is
        // unique and skipped functions use up no number.
        const std::string nameLabel = QZFormat("_qzc$function_name$%lu", rows.size());
        // Two 8-byte words, matching the two pointers of struct _qzc_function in that order: the
        // start address, then the name. A change to either side needs the same change in the
        // other.
        rows.push_back(QZFormat("    .quad _%@\n    .quad %@\n", label, nameLabel));
        names += nameLabel + ":\n";
        // Writing bytes spares any escaping of quotes or backslashes for the assembler. The
        // unsigned char matters for non-ASCII names: where plain char is signed, 0xC3 would widen
        // to 0xFFFFFFC3, which is no byte value.
        for (unsigned char c : text) names += QZFormat("    .byte 0x%02X\n", static_cast<unsigned>(c));
        // _qzc_put copies up to a zero byte, so without this one a name would run on into the
        // next.
        names += "    .byte 0x00\n";
    }
    // The leading newline keeps the first line clear of whatever the text is appended to. The
    // symbols are global so that the harness, compiled separately, can resolve its weak references
    // to them.
    std::string table = "\n// The program's functions, for the harness's account of where a run stopped.\n"
                        "    .section __DATA,__data\n    .globl _qzc$function_count\n    .p2align 3\n"
                        "_qzc$function_count:\n";
    // The count must equal the rows that follow, because the search starts with it as its upper
    // bound; one too many could make it read name bytes as an address. Both objects are aligned to
    // 8 bytes (2 to the power 3), as C expects of an unsigned long and of pointers.
    table += QZFormat("    .quad %lu\n    .globl _qzc$functions\n    .p2align 3\n_qzc$functions:\n", rows.size());
    for (const auto& row : rows) table += row;
    table += names;
    // The label after the last function: a return address past it is no qz function's (the C
    // library's code, linked after the program's).
    table += QZFormat(".text\n    .globl %@\n%@:\n", kArm64CodeEndLabel, kArm64CodeEndLabel);
    // The text ends in the .text section, with the end label as its last line. The label's own
    // address is already outside: if the last function ends in a call at 0x25C, the return address
    // 0x260 equals the label, and the walk still finds the function because it looks up 0x25C.
    return table;
}
