/*
 * A process-wide pointer picks the dialogs; while it is null, current() answers with its own
 * static QtDialogs.
 */
#include "kit/Dialogs.h"

#include "kit/QtDialogs.h"

namespace {

Dialogs*& installed() {
    static Dialogs* dialogs = nullptr;
    return dialogs;
}

} // namespace

Dialogs& Dialogs::current() {
    static QtDialogs real;
    return installed() ? *installed() : real;
}

void Dialogs::setCurrent(Dialogs* dialogs) {
    installed() = dialogs;
}
