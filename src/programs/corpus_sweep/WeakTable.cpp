// Weak references in the two harnesses (see WeakTable.h).
#include "programs/corpus_sweep/WeakTable.h"

namespace {

// The text comes in by value, so the edits are made in a copy and a caller has to assign the
// result back. The searched text must not be empty: find would match it at every position and the
// loop would not end. A text that does not hold it comes back unchanged.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search goes on behind the text just put in, so a replacement that itself holds the
    // searched text is not replaced again. Turning "a" into "aa" in "ba" matches at 1, gives "baa"
    // and goes on from 3, the end, where nothing more is found. Going on from 1 instead would
    // match the new text again and again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A weak place's entry sits in two structures: a hash table from the place to its entry, for a
// store or an unregister, and the doubly linked chain of its object, whose head a second hash
// table keeps, for the death. Both tables probe linearly, double when half full and drop a key
// by moving the keys behind it back, so every step takes constant time on average. The memory
// comes from malloc; when it runs out the program stops as the 6502 runtime does when its heap
// cannot give an entry.
const char* const kArm64WeakRuntime =
    "struct _qzc_weak_entry { void **place; void *object; struct _qzc_weak_entry *prev, *next; };\n"
    "struct _qzc_weak_map { void **keys; struct _qzc_weak_entry **values; unsigned long mask, used; };\n"
    "static struct _qzc_weak_map _qzc_weak_places, _qzc_weak_objects;\n"
    "static void *_qzc_weak_memory(unsigned long bytes) {\n"
    "    void *memory = calloc(1, bytes);\n"
    "    if (!memory) {\n"
    "        fflush(stdout);\n"
    "        fprintf(stderr, \"qz: heap out of memory\\n\");\n"
    "        _qzc_stop(3);\n"
    "    }\n"
    "    return memory;\n"
    "}\n"
    "static unsigned long _qzc_weak_home(const struct _qzc_weak_map *map, void *key) {\n"
    "    unsigned long k = (unsigned long)key;\n"
    "    k ^= k >> 31;\n"
    "    k *= 0x9E3779B97F4A7C15UL;\n"
    "    return (k >> 20) & map->mask;\n"
    "}\n"
    "static unsigned long _qzc_weak_slot(const struct _qzc_weak_map *map, void *key) {\n"
    "    unsigned long i = _qzc_weak_home(map, key);\n"
    "    while (map->keys[i] && map->keys[i] != key) i = (i + 1) & map->mask;\n"
    "    return i;\n"
    "}\n"
    "static struct _qzc_weak_entry *_qzc_weak_get(const struct _qzc_weak_map *map, void *key) {\n"
    "    return map->keys ? map->values[_qzc_weak_slot(map, key)] : 0;\n"
    "}\n"
    "static void _qzc_weak_put(struct _qzc_weak_map *map, void *key, struct _qzc_weak_entry *value);\n"
    "static void _qzc_weak_grow(struct _qzc_weak_map *map) {\n"
    "    struct _qzc_weak_map old = *map;\n"
    "    unsigned long size = old.keys ? 2 * (old.mask + 1) : 64;\n"
    "    map->keys = _qzc_weak_memory(size * sizeof *map->keys);\n"
    "    map->values = _qzc_weak_memory(size * sizeof *map->values);\n"
    "    map->mask = size - 1;\n"
    "    map->used = 0;\n"
    "    for (unsigned long i = 0; old.keys && i <= old.mask; ++i)\n"
    "        if (old.keys[i]) _qzc_weak_put(map, old.keys[i], old.values[i]);\n"
    "    free(old.keys);\n"
    "    free(old.values);\n"
    "}\n"
    "static void _qzc_weak_put(struct _qzc_weak_map *map, void *key, struct _qzc_weak_entry *value) {\n"
    "    if (!map->keys || 2 * (map->used + 1) > map->mask + 1) _qzc_weak_grow(map);\n"
    "    unsigned long i = _qzc_weak_slot(map, key);\n"
    "    if (!map->keys[i]) map->used += 1;\n"
    "    map->keys[i] = key;\n"
    "    map->values[i] = value;\n"
    "}\n"
    "static void _qzc_weak_erase(struct _qzc_weak_map *map, void *key) {\n"
    "    if (!map->keys) return;\n"
    "    unsigned long hole = _qzc_weak_slot(map, key);\n"
    "    if (!map->keys[hole]) return;\n"
    "    map->used -= 1;\n"
    "    /* a key behind the hole moves into it unless its home lies between the two */\n"
    "    for (unsigned long i = (hole + 1) & map->mask; map->keys[i]; i = (i + 1) & map->mask) {\n"
    "        unsigned long home = _qzc_weak_home(map, map->keys[i]);\n"
    "        if (((i - home) & map->mask) < ((i - hole) & map->mask)) continue;\n"
    "        map->keys[hole] = map->keys[i];\n"
    "        map->values[hole] = map->values[i];\n"
    "        hole = i;\n"
    "    }\n"
    "    map->keys[hole] = 0;\n"
    "    map->values[hole] = 0;\n"
    "}\n"
    "static void _qzc_weak_unlink(struct _qzc_weak_entry *entry) {\n"
    "    if (entry->next) entry->next->prev = entry->prev;\n"
    "    if (entry->prev) entry->prev->next = entry->next;\n"
    "    else if (entry->next) _qzc_weak_put(&_qzc_weak_objects, entry->object, entry->next);\n"
    "    else _qzc_weak_erase(&_qzc_weak_objects, entry->object);\n"
    "}\n"
    "/* An object whose count is 0 is dying: its places were cleared, and it takes no new ones. An\n"
    "   array of class instances keeps none either, as on the 6502, whose array has no room for them,\n"
    "   nor does what is no heap block (a sentinel made of a number, a static or stack instance),\n"
    "   which never dies. */\n"
    "static int _qzc_weak_untracked(void *object) {\n"
    "    unsigned int count;\n"
    "    unsigned long instances;\n"
    "    if (!_qzc_is_block(object)) return 1;\n"
    "    memcpy(&count, (unsigned char *)object - 4, sizeof count);\n"
    "    memcpy(&instances, (unsigned char *)object - 12, sizeof instances);\n"
    "    return count == 0xFFFFFFFFu || instances;\n"
    "}\n"
    "/* Returns what the place is to hold: the object, or 0 for one whose dealloc runs or waits. */\n"
    "void *_qzc_weak_register(void **place, void *object) {\n"
    "    object = _qzc_weak_live(place, object);\n"
    "    struct _qzc_weak_entry *entry = _qzc_weak_get(&_qzc_weak_places, place);\n"
    "    if (entry && entry->object == object) return object;\n"
    "    if (entry) _qzc_weak_unlink(entry);\n"
    "    if (!object || _qzc_weak_untracked(object)) {\n"
    "        if (!entry) return object;\n"
    "        _qzc_weak_erase(&_qzc_weak_places, place);\n"
    "        free(entry);\n"
    "        return object;\n"
    "    }\n"
    "    if (!entry) {\n"
    "        entry = _qzc_weak_memory(sizeof *entry);\n"
    "        entry->place = place;\n"
    "        _qzc_weak_put(&_qzc_weak_places, place, entry);\n"
    "    }\n"
    "    struct _qzc_weak_entry *head = _qzc_weak_get(&_qzc_weak_objects, object);\n"
    "    entry->object = object;\n"
    "    entry->prev = 0;\n"
    "    entry->next = head;\n"
    "    if (head) head->prev = entry;\n"
    "    _qzc_weak_put(&_qzc_weak_objects, object, entry);\n"
    "    return object;\n"
    "}\n"
    "void _qzc_weak_unregister(void **place) {\n"
    "    struct _qzc_weak_entry *entry = _qzc_weak_get(&_qzc_weak_places, place);\n"
    "    if (!entry) return;\n"
    "    _qzc_weak_unlink(entry);\n"
    "    _qzc_weak_erase(&_qzc_weak_places, place);\n"
    "    free(entry);\n"
    "}\n"
    "void *_qzc_weak_load(void **place) { return *place; }\n"
    "static void _qzc_weak_clear(void *object) {\n"
    "    struct _qzc_weak_entry *entry = _qzc_weak_get(&_qzc_weak_objects, object);\n"
    "    if (!entry) return;\n"
    "    _qzc_weak_erase(&_qzc_weak_objects, object);\n"
    "    while (entry) {\n"
    "        struct _qzc_weak_entry *next = entry->next;\n"
    "        *entry->place = 0;\n"
    "        _qzc_weak_erase(&_qzc_weak_places, entry->place);\n"
    "        free(entry);\n"
    "        entry = next;\n"
    "    }\n"
    "}\n";

}  // namespace

// Walks functions, blocks and instructions and stops at the first weak one. Whether a function is
// ever called plays no part, so a weak instruction in an uncalled function counts too. A module
// without instructions gives false.
bool moduleHasWeakPlaces(const QZIRModule& module) {
    // One of the three opcodes is enough: a module that only loads from a weak place, or only
    // unregisters one, counts as well as one that registers. A new weak opcode in the IR would
    // have to join this test, or a module that uses it alone would be reported as having no weak
    // places.
    for (const auto& function : module.functions())
        for (const auto& block : function->blocks())
            for (const auto& insn : block->instructions())
                if (insn->is(QZIROpcode::WeakRegister) || insn->is(QZIROpcode::WeakUnregister) ||
                    insn->is(QZIROpcode::WeakLoad))
                    return true;
    return false;
}

// Fills two placeholders, the hook that clears an object's weak places and the routines
// themselves, both from the same flag, so that the clearing call is put in only together with the
// include of weak-table.asm. A change to one branch usually needs its counterpart in the other. A
// placeholder the template does not hold is passed over without an error, so a renamed one in the
// template has to be renamed here too.
std::string fillWeakPlaceholders(std::string retainTemplate, bool weakPlaces) {
    if (!weakPlaces) {
        // The hook becomes an assembler comment, so an image without weak places spends neither
        // bytes nor cycles on a call there.
        retainTemplate = replaceAll(retainTemplate, "{{weak.zeroAllHook}}", "; (corpus: no weak places)");
        // Only an include directive is put in; the assembler resolves its path later. This text
        // brings its own four blanks, whereas the hook's text has none and stands wherever the
        // template put the placeholder.
        return replaceAll(retainTemplate, "{{weak.routines}}",
                          "    .include \"support/6502/asm/heap/weak-untracked.asm\"");
    }
    // Here the hook is a real subroutine call, so qzrt_weak_clear_object must be defined in
    // whatever is assembled with the template.
    retainTemplate = replaceAll(retainTemplate, "{{weak.zeroAllHook}}", "JSR qzrt_weak_clear_object");
    return replaceAll(retainTemplate, "{{weak.routines}}", "    .include \"support/6502/asm/heap/weak-table.asm\"");
}

// The result is C source to be compiled into the harness. It uses calloc, memcpy, _qzc_stop,
// _qzc_is_block and _qzc_weak_live without declaring them, so their declarations must come before
// it. _qzc_weak_clear is static, so its caller must be in the same translation unit. In both
// tables a null key marks a free slot, and growth keeps at least half of the slots free, which is
// what ends each probe: 64 slots take 32 keys, and the put after that doubles them, since 2 * 33
// is more than 64.
std::string arm64WeakTableRuntime() { return kArm64WeakRuntime; }
