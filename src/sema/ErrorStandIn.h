// The type an expression gets when an error already reported left it without one (an undefined
// name, a member that does not exist). It behaves as u8 everywhere, so nothing downstream has to
// cope with a missing type, but it is one object of its own: checks that meet it say nothing more,
// and expressions built on it take it over, so one mistake gives one message.
#pragma once

#include "frontend/Type.h"

inline const QZTypePtr& QZErrorStandInType() {
    static const QZTypePtr type = std::make_shared<QZType>(QZTypeKind::U8, "u8");
    return type;
}

inline bool QZIsErrorStandIn(const QZTypePtr& type) { return type && type == QZErrorStandInType(); }
