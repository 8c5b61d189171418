#pragma once

#include <QString>
#include <optional>

class QSystemTrayIcon;
class QWidget;

namespace morvane {

// The program's one tray icon: created from the parent's window icon, or nullptr when the
// desktop has no tray. A second call returns the same icon.
QSystemTrayIcon* init_tray(QWidget* parent);
// A balloon on the tray icon, when there is one: "全部任务已完成", with the elapsed time when
// given and the number of failed tasks when any.
void show_all_done(std::optional<double> total_time = std::nullopt, int failed = 0);
// The balloon text of the end of a batch.
QString all_done_text(std::optional<double> total_time, int failed = 0);

} // namespace morvane
