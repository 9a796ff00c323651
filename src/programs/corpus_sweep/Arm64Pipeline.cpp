// arm64 pipeline, C harness and runtime archive.
//
// Allocation block of the harness: its mark (8 bytes, the payload's address inverted: the
// generated code's inline counting and the harness's delete take an address for a live block
// only when the mark 44 bytes below it says so), stride (8), element count (8), destructor (8),
// whether it is an array of class instances (8, once freed the freed mark), the 32-bit reference count (the four bytes just
// below the object, which the generated code's inline counting reads), then the payload. A class allocation is one object whatever its two arguments
// say (the lowering hands over the instance size and 1), so its header records one element of
// the whole size and its dealloc runs exactly once when the object dies. Every allocator checks
// the size product for overflow, refuses payloads above 16 MiB and checks what calloc returned:
// the program then ends with a message and status 70 instead of writing through a bad pointer.
#include "programs/corpus_sweep/Arm64Pipeline.h"

#include <set>

#include "arm64/Arm64Backend.h"
#include "common/AssertionFailure.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "host/Arm64Host.h"
#include "programs/corpus_sweep/AllocatorSymbols.h"
#include "programs/corpus_sweep/Arm64StopPlace.h"
#include "programs/corpus_sweep/Arm64StubObjects.h"
#include "programs/corpus_sweep/ExpectedStop.h"
#include "programs/corpus_sweep/FixtureIsolation.h"
#include "programs/corpus_sweep/SweepProcess.h"
#include "programs/corpus_sweep/WeakTable.h"

namespace {

constexpr double kToolTimeout = QZRunLimits::kToolSeconds;

const std::set<std::string>& scalarElementNames() {
    static const std::set<std::string> names = {"pointer", "bool", "i8",    "u8",     "i16",   "u16",
                                                "i32",     "u32",  "float", "double", "string"};
    return names;
}

bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

const char* const kMathShims =
    "float _qm_sqrtf(float x) { return sqrtf(x); }\n"
    "double _qm_sqrt(double x) { return sqrt(x); }\n"
    "float _qm_sinf(float x) { return sinf(x); }\n"
    "double _qm_sin(double x) { return sin(x); }\n"
    "float _qm_cosf(float x) { return cosf(x); }\n"
    "double _qm_cos(double x) { return cos(x); }\n"
    "float _qm_tanf(float x) { return tanf(x); }\n"
    "double _qm_tan(double x) { return tan(x); }\n"
    "float _qm_atanf(float x) { return atanf(x); }\n"
    "double _qm_atan(double x) { return atan(x); }\n"
    "float _qm_lnf(float x) { return logf(x); }\n"
    "double _qm_ln(double x) { return log(x); }\n"
    "float _qm_expf(float x) { return expf(x); }\n"
    "double _qm_exp(double x) { return exp(x); }\n"
    "float _qm_powf(float x, float y) { return powf(x, y); }\n"
    "double _qm_pow(double x, double y) { return pow(x, y); }\n";

// The block allocator every generated allocator calls. A block comes zero-filled, as the 6502
// heap hands it out: a freed block's old bytes never show through a new one.
//
// An address is looked at as a block (the mark 44 bytes below it read) only inside
// `qzc$block_range`: from the lowest object the allocator handed out (its first word), the number
// of bytes up through the highest one (its second; 0, no address, before the first block). The
// generated counting reads the two words first, so that an address no block can have, a sentinel
// made of a number (`(K@)-1` is all ones), a global, an address outside the heap, is left alone
// without a read below it. Every address in the range can be read: the C library is told at
// start to take every block from its one heap, which it grows and never gives back, rather than
// mapping a large block apart, far from the rest.
const char* const kBlockAllocator =
    "unsigned long qzc$block_range[2];\n"
    "static void _qzc_block_range_takes(unsigned long object) {\n"
    "    unsigned long low = qzc$block_range[0], high = low + qzc$block_range[1] - 1;\n"
    "    if (!qzc$block_range[1]) low = high = object;\n"
    "    if (object < low) low = object;\n"
    "    if (object > high) high = object;\n"
    "    qzc$block_range[0] = low;\n"
    "    qzc$block_range[1] = high - low + 1;\n"
    "}\n"
    "#if defined(__GLIBC__)\n"
    "#include <malloc.h>\n"
    "__attribute__((constructor)) static void _qzc_heap_in_one_piece(void) {\n"
    "    mallopt(M_MMAP_MAX, 0);\n"
    "    mallopt(M_TRIM_THRESHOLD, -1);\n"
    "}\n"
    "#endif\n"
    "void *_qzc_block(unsigned long elements, unsigned long stride, void (*dtor)(void *),\n"
    "                 int oneObject, int instances) {\n"
    "    unsigned long b;\n"
    "    if (__builtin_mul_overflow(elements, stride, &b) || b > 16777216UL) {\n"
    "        fprintf(stderr, \"qzc harness: allocation of %lu x %lu bytes refused\\n\", elements, stride);\n"
    "        _qzc_stop(70);\n"
    "    }\n"
    "    if (b < 256) b = 256;\n"
    "    unsigned char *block = calloc(1, b + 44);\n"
    "#if defined(__linux__) && defined(__aarch64__)\n"
    "    /* The program's objects lie below 2 GB, where a u32 that holds one's address, extended from\n"
    "       its bit 31 when made a pointer again, gives it back: a heap that would grow past is out. */\n"
    "    if (block && (unsigned long)block + b + 44 > 0x80000000UL) block = 0;\n"
    "#endif\n"
    "    if (!block) {\n"
    "        fprintf(stderr, \"qzc harness: out of memory for %lu bytes\\n\", b);\n"
    "        _qzc_stop(70);\n"
    "    }\n"
    "    unsigned long header[4] = {oneObject ? b : stride, oneObject ? 1 : elements, (unsigned long)dtor,\n"
    "                               (unsigned long)instances};\n"
    "    unsigned long mark = ~(unsigned long)(block + 44);\n"
    "    memcpy(block, &mark, sizeof mark);\n"
    "    _qzc_block_range_takes((unsigned long)(block + 44));\n"
    "    memcpy(block + 8, header, sizeof header);\n"
    "    unsigned int count = 1;\n"
    "    memcpy(block + 40, &count, sizeof count);\n"
    "    return block + 44;\n"
    "}\n"
    "static int _qzc_is_block(void *object) {\n"
    "    if ((unsigned long)object - qzc$block_range[0] >= qzc$block_range[1]) return 0;\n"
    "    unsigned long mark;\n"
    "    memcpy(&mark, (unsigned char *)object - 44, sizeof mark);\n"
    "    return mark == ~(unsigned long)object;\n"
    "}\n"
    "/* A weak store of an object whose count says it is dying (its dealloc runs, or waits to run):\n"
    "   the place holds 0 and is registered with 0, as the place of any dead object. */\n"
    "static void *_qzc_weak_live(void **place, void *object) {\n"
    "    if (!_qzc_is_block(object)) return object;\n"
    "    unsigned int count;\n"
    "    memcpy(&count, (unsigned char *)object - 4, sizeof count);\n"
    "    if (count != 0xFFFFFFFFu) return object;\n"
    "    *place = 0;\n"
    "    return 0;\n"
    "}\n"
    "/* A freed block loses its mark: a stale pointer to it is no block. Its freed mark (the address\n"
    "   inverted, the lowest bit flipped, 12 bytes below the object, where the C library's free\n"
    "   list leaves it) stops a count of it until the memory is handed out again. */\n"
    "static void _qzc_free_block(void *object) {\n"
    "    unsigned char *block = (unsigned char *)object - 44;\n"
    "    unsigned long freed = ~(unsigned long)object ^ 1UL;\n"
    "    memset(block, 0, 8);\n"
    "    memcpy(block + 32, &freed, sizeof freed);\n"
    "    free(block);\n"
    "}\n"
    "/* A method dispatched through a null receiver: the run stops naming the method. */\n"
    "void _qzc_null_receiver(const char *method) {\n"
    "    fflush(stdout);\n"
    "    fprintf(stderr, \"qz: '%s' called on a null pointer\\n\", method);\n"
    "    _qzc_stop(3);\n"
    "}\n"
    "/* A call through a function pointer that holds no function's address (0, or an address cut\n"
    "   to 16 bits): the run stops instead of jumping there. */\n"
    "void _qzc_call_through_no_function(void) {\n"
    "    fflush(stdout);\n"
    "    fprintf(stderr, \"qz: call through a function pointer that holds no function's address\\n\");\n"
    "    _qzc_stop(3);\n"
    "}\n"
    "void _qzc_count_of_freed_block(void) {\n"
    "    fflush(stdout);\n"
    "    fprintf(stderr, \"qz: free or release of a heap block that is not allocated\\n\");\n"
    "    _qzc_stop(3);\n"
    "}\n";

// The program runs on a stack in its own data, which a static Linux link puts below 4 GB with
// the globals and the heap, so that a u32 holds the address of a local as it holds theirs (the
// stack the system gives lies above 4 GB under the emulator). 8 MB, what Linux gives a process;
// its lowest 64 KB are made unreadable, so that a recursion that runs out faults as it did on
// the system's stack instead of writing over the data below. Objects from sp up to its top are
// on the stack (`qzc$stack_top`, which the retain and release code reads). Elsewhere (an arm64
// Mac links programs above 4 GB anyway, and a host build of the harness for its own tests) the
// program runs on the system's stack.
const char* const kLowStack =
    "extern void *qzc$stack_top;\n"
    "#if defined(__linux__) && defined(__aarch64__)\n"
    "#include <sys/mman.h>\n"
    "static unsigned char _qzc_low_stack[8 << 20] __attribute__((aligned(65536)));\n"
    "void _qzc_run_on_low_stack(void (*entry)(void)) {\n"
    "    mprotect(_qzc_low_stack, 65536, PROT_NONE);\n"
    "    unsigned char *top = _qzc_low_stack + sizeof _qzc_low_stack;\n"
    "    qzc$stack_top = top;\n"
    "    __asm__ volatile(\"mov x19, sp\\n\\tmov sp, %0\\n\\tblr %1\\n\\tmov sp, x19\"\n"
    "                     :\n"
    "                     : \"r\"(top), \"r\"(entry)\n"
    "                     : \"x0\", \"x1\", \"x2\", \"x3\", \"x4\", \"x5\", \"x6\", \"x7\", \"x8\", \"x9\", \"x10\",\n"
    "                       \"x11\", \"x12\", \"x13\", \"x14\", \"x15\", \"x16\", \"x17\", \"x18\", \"x19\", \"x30\",\n"
    "                       \"v0\", \"v1\", \"v2\", \"v3\", \"v4\", \"v5\", \"v6\", \"v7\", \"v16\", \"v17\", \"v18\",\n"
    "                       \"v19\", \"v20\", \"v21\", \"v22\", \"v23\", \"v24\", \"v25\", \"v26\", \"v27\", \"v28\",\n"
    "                       \"v29\", \"v30\", \"v31\", \"cc\", \"memory\");\n"
    "}\n"
    "#else\n"
    "void _qzc_run_on_low_stack(void (*entry)(void)) {\n"
    "    qzc$stack_top = __builtin_frame_address(0);\n"
    "    entry();\n"
    "}\n"
    "#endif\n";

// A dying object is marked with the count 0xFFFFFFFF (so its dealloc may retain and release it freely),
// its weak places read 0 from then on, also while its dealloc waits, and its dealloc never starts
// inside another one: a release inside a running dealloc puts the
// object on a pending list, which the outermost release works off before it returns. The
// objects one dealloc puts off run right after it, in the order it released them and before
// those put off earlier. This is the order of the 6502 runtime, which must bound the stack a
// chain of deallocs takes, so that a program prints the same lines on both backends. An array of
// class instances is never put off: its instances' deallocs run at once, first to last, as the
// 6502 runtime runs them (it has no room in such a block to link it into the pending list).
//
// While an object's own dealloc runs (`qzc$dying`; not an array of instances, as on the 6502),
// its retains and releases count in `qzc$kept`: what is still retained when the dealloc returns
// is a place that would hold the freed block, so the run stops, naming the class, as the 6502
// runtime stops.
const char* const kReleaseRuntime =
    "struct _qzc_pending { void *object; struct _qzc_pending *next; };\n"
    "static struct _qzc_pending *_qzc_pending_head, *_qzc_pending_last;\n"
    "static int _qzc_dealloc_running;\n"
    "void *qzc$dying;\n"
    "long qzc$kept;\n"
    "static void _qzc_run_dealloc(void *object) {\n"
    "    unsigned char *block = (unsigned char *)object - 44;\n"
    "    unsigned long header[4];\n"
    "    memcpy(header, block + 8, sizeof header);\n"
    "    void (*dtor)(void *) = (void (*)(void *))header[2];\n"
    "    void *outer = qzc$dying;\n"
    "    long outerKept = qzc$kept;\n"
    "    qzc$dying = header[3] ? 0 : object;\n"
    "    qzc$kept = 0;\n"
    "    for (unsigned long i = 0; i < header[1]; ++i) dtor((unsigned char *)object + i * header[0]);\n"
    "    if (qzc$kept) {\n"
    "        fflush(stdout);\n"
    "        fprintf(stderr, \"qz: '%s' was kept by its own dealloc\\n\", _qzc_class_of(dtor));\n"
    "        _qzc_stop(3);\n"
    "    }\n"
    "    qzc$dying = outer;\n"
    "    qzc$kept = outerKept;\n"
    "    _qzc_free_block(object);\n"
    "}\n"
    "void _qzc_dealloc(void *object) {\n"
    "    if (!object) return;\n"
    "    unsigned char *block = (unsigned char *)object - 44;\n"
    "    memset(block + 40, 255, 4);\n"
    "    _qzc_weak_clear(object);\n"
    "    unsigned long header[4];\n"
    "    memcpy(header, block + 8, sizeof header);\n"
    "    if (!header[2]) {\n"
    "        _qzc_free_block(object);\n"
    "        return;\n"
    "    }\n"
    "    if (_qzc_dealloc_running && header[3]) {\n"
    "        _qzc_run_dealloc(object);\n"
    "        return;\n"
    "    }\n"
    "    if (_qzc_dealloc_running) {\n"
    "        struct _qzc_pending *entry = malloc(sizeof *entry);\n"
    "        if (!entry) {\n"
    "            fprintf(stderr, \"qzc harness: out of memory for the pending deallocs\\n\");\n"
    "            _qzc_stop(70);\n"
    "        }\n"
    "        entry->object = object;\n"
    "        struct _qzc_pending **link = _qzc_pending_last ? &_qzc_pending_last->next : &_qzc_pending_head;\n"
    "        entry->next = *link;\n"
    "        *link = entry;\n"
    "        _qzc_pending_last = entry;\n"
    "        return;\n"
    "    }\n"
    "    _qzc_dealloc_running = 1;\n"
    "    _qzc_pending_last = 0;\n"
    "    _qzc_run_dealloc(object);\n"
    "    while (_qzc_pending_head) {\n"
    "        struct _qzc_pending *entry = _qzc_pending_head;\n"
    "        _qzc_pending_head = entry->next;\n"
    "        _qzc_pending_last = 0;\n"
    "        void *next = entry->object;\n"
    "        free(entry);\n"
    "        _qzc_run_dealloc(next);\n"
    "    }\n"
    "    _qzc_dealloc_running = 0;\n"
    "}\n"
    "/* `delete p`: null does nothing and a live block is released, as the 6502 runtime does; any\n"
    "   other address (a 6502 address, a global, a stack instance, the inside of a block, a block\n"
    "   already freed) stops the run, since freeing it would corrupt what lies there. */\n"
    "void _qzc_delete(void *object) {\n"
    "    if (!object) return;\n"
    "    if (!_qzc_is_block(object)) {\n"
    "        fflush(stdout);\n"
    "        fprintf(stderr, \"qz: delete of an address that is not a live heap block\\n\");\n"
    "        _qzc_stop(3);\n"
    "    }\n"
    "    unsigned int count;\n"
    "    memcpy(&count, (unsigned char *)object - 4, sizeof count);\n"
    "    if (count == 0xFFFFFFFFu) return;\n"
    "    count -= 1;\n"
    "    memcpy((unsigned char *)object - 4, &count, sizeof count);\n"
    "    if (!count) _qzc_dealloc(object);\n"
    "}\n";

// `_qzc_class_of`: the name of the class a dealloc belongs to, for the run's stop messages.
std::string classNamesOfDeallocs(const QZIRModule& module) {
    static const std::string kSuffix = "$dealloc";
    std::string declarations, body;
    for (const auto& function : module.functions()) {
        const std::string& name = function->name();
        if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        declarations += QZFormat("extern void %@(void *);\n", name);
        body += QZFormat("    if (dtor == %@) return \"%@\";\n", name, name.substr(0, name.size() - kSuffix.size()));
    }
    return declarations + "const char *_qzc_class_of(void (*dtor)(void *)) {\n" + body +
           "    (void)dtor;\n    return \"an object\";\n}\n";
}

// The C name of a class's dealloc for the harness to call, declared on the way, or "0" when the
// class has none.
std::string deallocOrZero(const std::string& className, const QZIRModule& module, std::string& declarations) {
    const std::string dealloc = className + "$dealloc";
    if (!moduleHasFunction(module, dealloc)) return "0";
    // A "$" in a name is accepted by the C compiler as an identifier character.
    declarations += QZFormat("extern void %@(void *);\n", dealloc);
    return dealloc;
}

uint64_t arm64InstanceSize(uint64_t symbolId, const QZIRModule& module);

// A class's allocator is handed the 6502 layout's instance size; the arm64 instance (8-byte
// pointers) can be larger, so the block is at least the arm64 size.
std::string arm64AllocatorFor(uint64_t symbolId, const QZIRModule& module, std::string& declarations) {
    const std::string& symbolName = module.symbolForId(symbolId)->name;
    const std::string element = symbolName.substr(kNewPrefix.size());
    if (scalarElementNames().count(element))
        return QZFormat("void *%@(unsigned long n) { return _qzc_block(n, 8, 0, 0, 0); }\n", symbolName);
    const std::string dtor = deallocOrZero(element, module, declarations);
    const uint64_t size = arm64InstanceSize(symbolId, module);
    return QZFormat("void *%@(unsigned long count, unsigned long stride) {\n"
                    "    if (count < 1) count = 1;\n"
                    "    if (count * stride < %luUL) return _qzc_block(1, %luUL, %@, 1, 0);\n"
                    "    return _qzc_block(count, stride, %@, 1, 0);\n"
                    "}\n",
                    symbolName, size, size, dtor, dtor);
}

// The pointee type of the pointer the calls of an allocation routine return, if one is called.
std::shared_ptr<const QZIRType> calledRoutinesPointee(uint64_t symbolId, const QZIRModule& module) {
    for (const auto& function : module.functions())
        for (const auto& block : function->blocks())
            for (const auto& insn : block->instructions()) {
                const auto& ops = insn->operands();
                if (!insn->is(QZIROpcode::Call) || ops.empty() || ops[0].kind != QZIROperandKind::Sym ||
                    ops[0].symbolId != symbolId || !insn->result())
                    continue;
                if (auto pointee = insn->result()->type().pointeeType()) return pointee;
            }
    return nullptr;
}

// The arm64 size of the instances a `new C[n]` allocation routine hands out: the pointee of the
// pointer its calls return (the size the routine is passed is the 6502 layout's).
uint64_t arm64InstanceSize(uint64_t symbolId, const QZIRModule& module) {
    auto pointee = calledRoutinesPointee(symbolId, module);
    return pointee && pointee->layout() ? QZArm64Backend::arm64AggSize(*pointee->layout()) : 0;
}

// The arm64 size of the elements a `new T[n]` allocation routine hands out, from the pointee of
// the pointer its calls return: the size the call passes is the 6502 layout's, whose pointers
// take 3 bytes where arm64 ones take 8.
uint64_t arm64ElementSize(uint64_t symbolId, const QZIRModule& module) {
    auto pointee = calledRoutinesPointee(symbolId, module);
    return pointee ? QZArm64Backend::arm64FieldWidth(*pointee) : 0;
}

// `new T[n]` of elements whose size the call passes: a zeroed block of n elements of the arm64
// size (a count past 32 bits is refused by the block allocator as any other).
std::string arm64ElementArrayAllocator(uint64_t symbolId, const QZIRModule& module) {
    const uint64_t size = arm64ElementSize(symbolId, module);
    return QZFormat("void *%@(unsigned int count, unsigned short size) {\n"
                    "    (void)size;\n"
                    "    return _qzc_block(count, %luUL, 0, 0, 0);\n"
                    "}\n",
                    module.symbolForId(symbolId)->name, size);
}

// `new C[n]` of a class: n zeroed instances of the arm64 size in one block; when the class has a
// dealloc, the block's release runs it on every instance.
std::string arm64InstanceArrayAllocator(uint64_t symbolId, const QZIRModule& module, std::string& declarations) {
    const uint64_t size = arm64InstanceSize(symbolId, module);
    const std::string& name = module.symbolForId(symbolId)->name;
    const std::string dtor = deallocOrZero(name.substr(kNewArrayPrefix.size()), module, declarations);
    return QZFormat("void *%@(unsigned long size, unsigned long count) {\n"
                    "    (void)size;\n"
                    "    void *block = _qzc_block(count, %lu, %@, 0, 1);\n"
                    "    memset(block, 0, count * %lu);\n"
                    "    return block;\n"
                    "}\n",
                    name, size, dtor, size);
}

// The C declaration of the program's entry: under the linker name the host layer gives the
// program's own symbols, where that is not the C name.
std::string entryDeclaration(const std::string& entryName) {
    const std::string symbol = QZArm64Host::programSymbol(entryName);
    if (QZArm64Host::runsNatively() || symbol == entryName) return QZFormat("extern void %@(void);\n", entryName);
    return QZFormat("extern void %@(void) __asm__(\"%@\");\n", entryName, symbol);
}

// Why the link did not start: the host refused the module for code the backend could not
// translate (said so, with the first such line), else the compiler's status as for a failure.
std::string unlaunchedLinkMessage(const std::string& text, const QZSweepProcessResult& link) {
    const auto untranslated = QZArm64Host::untranslatedLines(text);
    if (untranslated.empty()) return QZFormat("clang rc=%d", link.status);
    const std::string more = untranslated.size() > 1 ? QZFormat(" (and %lu more)", untranslated.size() - 1) : "";
    return QZFormat("module refused: the arm64 backend could not translate gen.s line %@%@", untranslated.front(), more);
}

}  // namespace

std::string renameSymbol(std::string_view text, std::string_view oldName, std::string_view newName) {
    if (oldName.empty()) return std::string(text);
    const std::string needle = "_" + std::string(oldName);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = text.find(needle, i);
        if (at == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        const size_t end = at + needle.size();
        // \b before "_": the previous character is not a word character; \b after the name:
        // the name's last character is a word character and the next one is not (or the end).
        const bool boundaryBefore = at == 0 || !isWordChar(text[at - 1]);
        const bool lastIsWord = isWordChar(needle.back());
        const bool boundaryAfter = lastIsWord ? (end == text.size() || !isWordChar(text[end]))
                                              : (end < text.size() && isWordChar(text[end]));
        out.append(text.substr(i, at - i));
        if (boundaryBefore && boundaryAfter) {
            out += "_";
            out += newName;
        } else {
            out += needle;
        }
        i = end;
    }
    return out;
}

std::string harnessRuntimeC() {
    std::string text = "#include <stdint.h>\n#include <stdlib.h>\n#include <stdio.h>\n#include <string.h>\n";
    // A runtime check's stop: its message is written, then where the run was, then it ends.
    text += "void _qzc_stop(int status) __attribute__((noreturn));\n";
    text += "void _putc(uint8_t c) { putchar((int)c); }\n";
    text += kBlockAllocator;
    text += arm64WeakTableRuntime();
    text += "const char *_qzc_class_of(void (*dtor)(void *));\n";
    text += kReleaseRuntime;
    // What the program printed stays in stdout's buffer until the buffer fills or the program
    // ends: a run that a signal ends keeps it through the handler, which also says where it
    // stood (Arm64StopPlace.h).
    text += arm64StopPlaceRuntimeC();
    text += kLowStack;
    return text;
}

// The stub holds what differs between programs; what is the same in all of them is compiled once
// per sweep into the runtime archive (harnessRuntimeC), so that the stub includes no C library
// header unless its shims call the library, and each program's build compiles a few lines.
std::string buildStubCForFunction(const QZIRFunction*, const std::string& entryName, const QZIRModule& module) {
    bool printShims = false, mathShims = false;
    for (const auto& symbol : module.symbols()) {
        printShims |= symbol->name == "_qzc_pf" || symbol->name == "_qzc_pd" || symbol->name == "_qzc_pd6";
        mathShims |= symbol->name.starts_with("_qm_");
    }
    std::string text = "void *_qzc_block(unsigned long elements, unsigned long stride, void (*dtor)(void *),\n"
                       "                 int oneObject, int instances);\n"
                       "void *memset(void *, int, __SIZE_TYPE__);\n"
                       "void _qzc_keep_output_on_stop(void);\n"
                       "void _qzc_run_on_low_stack(void (*entry)(void));\n";
    if (printShims)
        text += "int printf(const char *, ...);\n"
                "void _qzc_pf(float f){ printf(\"%.6f\", (double)f); }\n"
                "void _qzc_pd(double d){ printf(\"%.10f\", d); }\n"
                "void _qzc_pd6(double d){ printf(\"%.6f\", d); }\n";
    if (mathShims) {
        text += "#include <math.h>\n";
        text += kMathShims;
    }
    std::string declarations, allocators;
    for (uint64_t id = 0; id < module.symbols().size(); ++id) {
        const auto& symbol = module.symbols()[id];
        if (symbol->kind == QZIRSymbolKind::Runtime && symbol->name.starts_with(kNewPrefix))
            allocators += arm64AllocatorFor(id, module, declarations);
        else if (symbol->kind == QZIRSymbolKind::Runtime && symbol->name.starts_with(kNewElementsPrefix))
            allocators += arm64ElementArrayAllocator(id, module);
        else if (symbol->kind == QZIRSymbolKind::Runtime && symbol->name.starts_with(kNewArrayPrefix))
            allocators += arm64InstanceArrayAllocator(id, module, declarations);
    }
    text += declarations;
    text += allocators;
    text += classNamesOfDeallocs(module);
    text += entryDeclaration(entryName);
    // Objects between sp and this address are on the stack and keep no count. Defined here (the
    // module's common symbol of the name yields to it), so the harness links without a module too.
    text += "void *qzc$stack_top;\n";
    text += QZFormat("int main(void) {\n"
                     "    _qzc_keep_output_on_stop();\n"
                     "    _qzc_run_on_low_stack(%@);\n"
                     "    return 0;\n"
                     "}\n",
                     entryName);
    return text;
}

std::optional<std::string> ensureLibqzArchive() {
    // Built once per run (and again when the archive is gone: a test's tree removed meanwhile);
    // a failed build is not tried again.
    static bool built = false, failed = false;
    const std::string dir = "build/corpus";
    const std::string archivePath = QZPathJoin(dir, "libqz.a");
    if (failed) return std::nullopt;
    if (built && QZFileExists(archivePath)) return archivePath;
    failed = true;
    forgetArm64StubObjects();
    QZCreateDirectories(dir);
    QZSweepStreams streams{std::nullopt, QZPathJoin(dir, "libqz.err"), kToolTimeout};
    const std::string harnessSource = QZPathJoin(dir, "harness-runtime.c");
    if (QZWriteFileAtomically(harnessSource, harnessRuntimeC())) return std::nullopt;
    std::vector<std::string> objects;
    for (const std::string& source : {std::string("support/arm64/runtime/libqz.c"), harnessSource}) {
        objects.push_back(QZPathJoin(dir, QZPathDeletingExtension(QZPathLastComponent(source)) + ".o"));
        const auto compiled =
            sweepProcessResult(QZArm64Host::compileObject(source, objects.back(), streams.hostStreams()));
        // A build cut off by its deadline (a busy machine) is tried again for the next fixture.
        if (compiled.timedOut) failed = false;
        if (!compiled.launched || compiled.status != 0) return std::nullopt;
    }
    (void)QZRemoveFile(archivePath);  // "ar rcs" adds to an existing archive
    const auto archived = sweepProcessResult(QZArm64Host::makeArchive(archivePath, objects, streams.hostStreams()));
    if (archived.timedOut) failed = false;
    if (!archived.launched || archived.status != 0) return std::nullopt;
    built = true;
    failed = false;
    return archivePath;
}

std::string stageErrorText(const std::string& streamPath, const std::string& fallback) {
    auto text = QZReadFile(streamPath);
    if (!text || text->empty()) return fallback;
    if (text->back() != '\n') text->push_back('\n');
    return *text;
}

std::string failedToolReason(const std::string& tool, int status, const std::string& stageErrors) {
    std::string_view first;
    std::string_view firstError;
    size_t start = 0;
    while (start < stageErrors.size() && firstError.empty()) {
        size_t end = stageErrors.find('\n', start);
        if (end == std::string::npos) end = stageErrors.size();
        const std::string_view line(stageErrors.data() + start, end - start);
        if (!line.empty() && first.empty()) first = line;
        if (line.find("error") != std::string_view::npos) firstError = line;
        start = end + 1;
    }
    const std::string_view shown = firstError.empty() ? first : firstError;
    // A reason is one line of the sweep's output: a long message keeps its start.
    constexpr size_t kLongest = 200;
    const std::string text = shown.size() > kLongest ? std::string(shown.substr(0, kLongest)) + "..." : std::string(shown);
    return text.empty() ? QZFormat("%@ rc=%d", tool, status) : QZFormat("%@ rc=%d: %@", tool, status, text);
}

// The arm64 backend has no 6502 to run inline assembly on and leaves each block out: a warning
// at each block says so, since the program's output there may differ from the 6502's.
static std::string inlineAsmLeftOutWarnings(const QZIRModule& module) {
    std::string text;
    for (const auto& function : module.functions())
        for (const auto& block : function->blocks())
            for (const auto& insn : block->instructions()) {
                if (!insn->is(QZIROpcode::Asm)) continue;
                const QZIRSourcePoint& at = insn->dbgLoc();
                const std::string where = at.isKnown() ? QZFormat("%@:%u:%u: ", *at.file, at.line, at.column)
                                                       : QZFormat("in '%@': ", function->name());
                text += where + "warning: inline assembly is left out on arm64: the block runs on the 6502 alone\n";
            }
    return text;
}

QZPipelineResult runArm64Pipeline(const QZIRModulePtr& module, const QZIRFunction& entry, const std::string& workDir,
                                  const QZRunLimits& limits) {
    QZPipelineResult result;
    const std::string leftOut = inlineAsmLeftOutWarnings(*module);
    result.stageErrors = leftOut;
    auto fail = [&](QZCorpusOutcome outcome, std::string message) {
        result.verdict = {outcome, std::move(message)};
        return result;
    };
    std::string text;
    enterSweepStage("arm64 code generation");
    try {
        text = QZArm64Backend::assemblyFromModule(module);
    } catch (const QZAssertionFailure& failure) {
        result.stageErrors = leftOut + QZFormat("codegen exception: %@\n", failure.what());
        return fail(QZCorpusOutcome::Codegen, QZFormat("codegen exception: %@", failure.what()));
    }
    enterSweepStage("the arm64 build and run");
    std::string entryName = entry.name();
    if (entryName == "main") {
        // The C stub's own main calls the entry under a new name, one the program does not use.
        entryName = "qz_main";
        while (module->symbolForName(entryName)) entryName += "_";
        text = renameSymbol(text, "main", entryName);
    }
    text += arm64FunctionTableAssembly(*module, entry.name(), entryName);
    const std::string genPath = QZPathJoin(workDir, "gen.s");
    const std::string stubPath = QZPathJoin(workDir, "stub.c");
    const std::string binPath = QZPathJoin(workDir, "bin");
    const std::string stderrPath = QZPathJoin(workDir, "stderr.txt");
    const std::string stdoutPath = QZPathJoin(workDir, "stdout.txt");
    (void)QZWriteFileAtomically(genPath, text);
    const std::string stubText = buildStubCForFunction(&entry, entryName, *module);
    (void)QZWriteFileAtomically(stubPath, stubText);

    // The archive first: its first build of a run empties the compiled stubs of the run before.
    const auto archive = ensureLibqzArchive();
    std::vector<std::string> inputs = {arm64StubObject(stubText).value_or(stubPath), genPath};
    if (archive) inputs.push_back(*archive);
    const QZSweepStreams linkStreams{std::nullopt, stderrPath, kToolTimeout};
    const auto link = sweepProcessResult(QZArm64Host::linkExecutable(inputs, binPath, linkStreams.hostStreams()));
    if (!link.launched) return fail(QZCorpusOutcome::AssembleLink, unlaunchedLinkMessage(text, link));
    if (link.timedOut) {
        result.stageErrors = leftOut + stageErrorText(stderrPath, "");
        return fail(QZCorpusOutcome::Timeout, toolTimeoutMessage("the link", kToolTimeout));
    }
    if (link.status != 0) {
        result.stageErrors = leftOut + stageErrorText(stderrPath, "link failed\n");
        return fail(QZCorpusOutcome::AssembleLink, QZFormat("clang rc=%d", link.status));
    }

    QZSweepStreams runStreams{stdoutPath, stderrPath, limits.wallSeconds()};
    runStreams.processorSeconds = limits.processorSeconds;
    const auto run = sweepProcessResult(
        runWithCappedOutput([&] { return QZArm64Host::runExecutable(binPath, {}, runStreams.hostStreams()); }));
    if (auto cut = cutOutputVerdict({stdoutPath, stderrPath})) return fail(cut->outcome, *cut->message);
    if (run.timedOut || ranOutOfProcessorTime(run)) {
        // What the run said before it was stopped (the line naming the function it was in among
        // it) goes to the diagnostics, as the 6502's place does.
        result.stageErrors = leftOut + stageErrorText(stderrPath, "");
        return fail(QZCorpusOutcome::Timeout, runTimeoutMessage("the program", limits, run.timedOut));
    }
    const auto stop = expectedStopFor(workDir);
    if (stop.unreadable) return fail(stop.unreadable->outcome, *stop.unreadable->message);
    if (stop.stop && run.launched) {
        // The lines that say where the run stood are compared when the fixture writes them; one
        // that runs on both backends leaves them out (the 6502 names the place in its diagnostics).
        const auto captured = QZReadFile(stderrPath);
        const std::string said = captured ? *captured : std::string();
        const bool wholeStop = namesStopPlace(stop.stop->standardError);
        if (auto mismatch = stopMismatchForText(*stop.stop, run.status, wholeStop ? said : withoutStopPlaceLines(said))) {
            result.stageErrors = leftOut + stageErrorText(stderrPath, QZFormat("binary exited rc=%d\n", run.status));
            return fail(mismatch->outcome, *mismatch->message);
        }
    } else if (!run.launched || run.status != 0) {
        // The runtime's reason ("qz: 'Shape.area' called on a null pointer") when it gave one.
        result.stageErrors = leftOut + stageErrorText(stderrPath, QZFormat("binary exited rc=%d\n", run.status));
        return fail(QZCorpusOutcome::Runtime, failedToolReason("binary exited", run.status, stageErrorText(stderrPath, "")));
    }

    const auto oracle = checkOracle(workDir, stdoutPath);
    result.verdict = oracle.verdict;
    result.oracleRead = oracle.oracleRead;
    return result;
}
