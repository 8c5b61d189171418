/*
 * Starts one elapsed timer at the first call and reports its nanoseconds as seconds.
 */
#include "core/platform/steady_clock.h"

#include <QElapsedTimer>

namespace morvane {

double steady_seconds() {
    static const QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace morvane
