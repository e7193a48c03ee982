#pragma once

#include <QApplication>
#include <QPointer>

namespace ApplicationFilter {

// Installs one `Filter` on the application; a second call keeps the first.
template <typename Filter> void installOnce() {
    static QPointer<Filter> filter;
    if (!filter) {
        filter = new Filter(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace ApplicationFilter
