/*
 * Maps a task status to its table background as a "#RRGGBB" string. Waiting, done and cancelled
 * have fixed colours, and a running task takes the colour of its current stage. A failed task
 * shares the Stage::Failed colour only when failed_in_render holds; otherwise it takes the
 * cancelled colour.
 */
#include "gui/tasks/status_colour.h"

namespace morvane {

namespace {

QString stage_colour(Stage s) {
    switch (s) {
    case Stage::Preparing:
        return QStringLiteral("#E5E7EB");
    case Stage::Launching:
        return QStringLiteral("#CBD5E1");
    case Stage::Loading:
        return QStringLiteral("#BFDBFE");
    case Stage::Plugins:
        return QStringLiteral("#DDD6FE");
    case Stage::PreparingRender:
        return QStringLiteral("#FDE68A");
    case Stage::Rendering:
        return QStringLiteral("#FFF176");
    case Stage::Queued:
        return QStringLiteral("#E0E7FF");
    case Stage::Retry:
        return QStringLiteral("#FFCC80");
    case Stage::Failed:
        return QStringLiteral("#EF9A9A");
    case Stage::Preview:
        return QStringLiteral("#B2EBF2");
    }
    // Reached only for a Stage value that no case lists; the empty text tells data() to set no
    // background.
    return QString();
}

} // namespace

QString status_colour(const TaskStatus& s) {
    switch (s.kind) {
    case TaskStatus::Kind::Waiting:
        return QStringLiteral("#C0C0C0");
    case TaskStatus::Kind::Running:
        return stage_colour(s.stage.stage);
    case TaskStatus::Kind::Done:
        return QStringLiteral("#AED581");
    case TaskStatus::Kind::Failed:
        // A row refused at the start shows the light red of a cancelled one.
        return s.failed_in_render() ? QStringLiteral("#EF9A9A") : QStringLiteral("#FFCDD2");
    case TaskStatus::Kind::Cancelled:
        return QStringLiteral("#FFCDD2");
    }
    // Same fallback for an unlisted kind: callers treat the empty text as no colour.
    return QString();
}

} // namespace morvane
