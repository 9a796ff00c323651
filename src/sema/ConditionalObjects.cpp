// The type of a conditional with an object among its arms.
//
// A conditional gives a value, and a value reaching an object is never weak: weakness belongs to
// the place that holds the pointer, so `c ? a.peer : a` reading a weak field is the same object
// pointer as `c ? a : a.peer`, and a strong place given either takes a reference of its own. The
// untyped `pointer` beside an object stands for that object, as the arm written first already
// made `c ? make() : raw` one: `c ? raw : new Item()` is an object pointer in either order, so the
// fresh object is owned by the statement until its place takes it, whichever arm runs.
#include "frontend/PointerType.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"

namespace {

bool reachesObject(const QZTypePtr& type) {
    auto pointee = type_queries::pointeeOf(type);
    return pointee && pointee->kind() == QZTypeKind::Class;
}

// The same object pointer as a value: its place's weakness left behind.
QZTypePtr asValue(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    if (!pointer || !pointer->isWeak()) return type;
    return QZPointerType::pointerToType(pointer->pointeeType(), pointer->placement());
}

}  // namespace

QZTypePtr QZSemanticAnalyzer::conditionalObjectType(const QZTypePtr& widened, const QZTypePtr& a,
                                                    const QZTypePtr& b) {
    if (type_queries::isUntypedPointer(widened)) {
        if (reachesObject(a)) return asValue(a);
        if (reachesObject(b)) return asValue(b);
        return widened;
    }
    return reachesObject(widened) ? asValue(widened) : widened;
}
