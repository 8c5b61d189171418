#include "gui/app/first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <utility>

namespace morvane {

namespace {

// Watches one window for its first paint event, then runs its work once and goes.
class FirstPaintWatch : public QObject {
public:
    // `paint_only`: runs only after a paint, never on the fall-backs for a window that does
    // not paint.
    FirstPaintWatch(QWidget* window, std::function<void()> then, bool paint_only)
        : QObject(window), window_(window), then_(std::move(then)) {
        window->installEventFilter(this);
        if (paint_only)
            return;
        // Not shown by the next turn of the event loop: nothing to wait for.
        QTimer::singleShot(0, this, [this] {
            if (!window_->isVisible())
                finish();
        });
        // Shown but never painted (minimised, or the platform keeps it hidden).
        QTimer::singleShot(1000, this, &FirstPaintWatch::finish);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window's own paint event comes first in the paint of the whole window; the work
        // runs once that paint, its children's and the flush to the screen are done.
        if (watched == window_ && event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, this, &FirstPaintWatch::finish);
        }
        return false;
    }

private:
    void finish() {
        if (done_)
            return;
        done_ = true;
        window_->removeEventFilter(this);
        const std::function<void()> then = std::move(then_);
        deleteLater();
        then();
    }

    QWidget* window_;
    std::function<void()> then_;
    bool painted_ = false;
    bool done_ = false;
};

} // namespace

void after_first_paint(QWidget* window, std::function<void()> then) {
    new FirstPaintWatch(window, std::move(then), false);
}

void report_first_paint(QWidget* window) {
    if (qEnvironmentVariableIsEmpty("MORVANE_REPORT_FIRST_PAINT"))
        return;
    new FirstPaintWatch(
        window,
        [] {
            std::fputs("first-paint\n", stdout);
            std::fflush(stdout);
        },
        true);
}

} // namespace morvane
