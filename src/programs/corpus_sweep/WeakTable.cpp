// The weak-reference side table of the two harnesses (see WeakTable.h).
#include "programs/corpus_sweep/WeakTable.h"

#include "common/Format.h"
#include "programs/corpus_sweep/CorpusFrontend.h"

namespace {

constexpr uint16_t kDefaultWeakEntries = 64;
// A place and its object, three bytes each.
constexpr unsigned kWeakEntryBytes = 6;

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

uint16_t weakTableCapacity() {
    static const uint16_t capacity = [] {
        const auto model = qz6502CorpusModel();
        return model && model->weakTableEntries() ? model->weakTableEntries() : kDefaultWeakEntries;
    }();
    return capacity;
}

std::string weakTableFullMessage(uint16_t capacity) {
    return QZFormat("weak-reference table full: more than %u weak pointers hold objects at once "
                    "(the layout's [weak] entries sets the table's size)",
                    static_cast<unsigned>(capacity));
}

bool moduleHasWeakPlaces(const QZIRModule& module) {
    for (const auto& function : module.functions())
        for (const auto& block : function->blocks())
            for (const auto& insn : block->instructions())
                if (insn->is(QZIROpcode::WeakRegister) || insn->is(QZIROpcode::WeakUnregister) ||
                    insn->is(QZIROpcode::WeakLoad))
                    return true;
    return false;
}

std::string fillWeakPlaceholders(std::string retainTemplate, bool weakPlaces, uint16_t capacity) {
    if (!weakPlaces) {
        retainTemplate = replaceAll(retainTemplate, "{{weak.zeroAllHook}}", "; (corpus: no weak side-table)");
        return replaceAll(retainTemplate, "{{weak.routines}}",
                          "    .include \"support/6502/asm/heap/weak-untracked.asm\"");
    }
    retainTemplate = replaceAll(retainTemplate, "{{weak.zeroAllHook}}", "JSR qzrt_weak_clear_object");
    return replaceAll(retainTemplate, "{{weak.routines}}",
                      QZFormat("QZRT_WEAK_ENTRIES = %u\n"
                               "qzrt_msg_weak_full: .string \"%@\"\n"
                               "qzrt_weak_table: .space %u\n"
                               "    .include \"support/6502/asm/heap/weak-table.asm\"",
                               static_cast<unsigned>(capacity), weakTableFullMessage(capacity),
                               static_cast<unsigned>(capacity) * kWeakEntryBytes));
}

std::string arm64WeakTableRuntime(uint16_t capacity) {
    // Entries in use lie at the front; a removed one takes the last one's place. A place has at
    // most one entry, a place holding 0 none; a dying object's places are set to 0.
    return QZFormat(
        "struct _qzc_weak_entry { void **place; void *object; };\n"
        "static struct _qzc_weak_entry _qzc_weak_table[%u];\n"
        "static unsigned _qzc_weak_used;\n"
        "static struct _qzc_weak_entry *_qzc_weak_find(void **place) {\n"
        "    for (unsigned i = 0; i < _qzc_weak_used; ++i)\n"
        "        if (_qzc_weak_table[i].place == place) return &_qzc_weak_table[i];\n"
        "    return 0;\n"
        "}\n"
        "static void _qzc_weak_remove(struct _qzc_weak_entry *entry) { *entry = _qzc_weak_table[--_qzc_weak_used]; }\n"
        "void _qzc_weak_register(void **place, void *object) {\n"
        "    object = _qzc_weak_live(place, object);\n"
        "    struct _qzc_weak_entry *entry = _qzc_weak_find(place);\n"
        "    if (entry && !object) _qzc_weak_remove(entry);\n"
        "    if (!object) return;\n"
        "    if (!entry) {\n"
        "        if (_qzc_weak_used == %u) {\n"
        "            fflush(stdout);\n"
        "            fprintf(stderr, \"qz: %@\\n\");\n"
        "            exit(3);\n"
        "        }\n"
        "        entry = &_qzc_weak_table[_qzc_weak_used++];\n"
        "        entry->place = place;\n"
        "    }\n"
        "    entry->object = object;\n"
        "}\n"
        "void _qzc_weak_unregister(void **place) {\n"
        "    struct _qzc_weak_entry *entry = _qzc_weak_find(place);\n"
        "    if (entry) _qzc_weak_remove(entry);\n"
        "}\n"
        "void *_qzc_weak_load(void **place) { return *place; }\n"
        "static void _qzc_weak_clear(void *object) {\n"
        "    for (unsigned i = 0; i < _qzc_weak_used;) {\n"
        "        if (_qzc_weak_table[i].object != object) {\n"
        "            ++i;\n"
        "            continue;\n"
        "        }\n"
        "        *_qzc_weak_table[i].place = 0;\n"
        "        _qzc_weak_remove(&_qzc_weak_table[i]);\n"
        "    }\n"
        "}\n",
        static_cast<unsigned>(capacity), static_cast<unsigned>(capacity), weakTableFullMessage(capacity));
}
