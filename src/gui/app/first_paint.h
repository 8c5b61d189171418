#pragma once

#include <functional>

class QWidget;

namespace morvane {

// Runs `then` once, right after the first paint of `window` has been handled (painted and
// handed to the screen), so that work the first sight of the window does not need waits for
// it. A window that is not shown when the event loop next turns, or that has not painted
// within a second (minimised, hidden by the platform), runs it then instead. `then` never
// runs after `window` is gone.
void after_first_paint(QWidget* window, std::function<void()> then);

// When the environment variable MORVANE_REPORT_FIRST_PAINT is set, prints the line
// "first-paint" on standard output once `window` has painted for the first time; the start-up
// benchmark times a start from the process's launch to that line. Does nothing otherwise.
void report_first_paint(QWidget* window);

} // namespace morvane
