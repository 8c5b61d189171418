#pragma once

#include "core/batch/render_mode.h"

#include <QFrame>
#include <QSettings>

class QCheckBox;
class QLabel;
class QPushButton;

namespace morvane {

class ArrowComboBox;
class ArrowSpinBox;
class ExecLineEdit;

// The header of the main window: the task counter and tools, the Nuke executable card, the
// render settings (mode, threads, shutdown afterwards) and the batch's action buttons. It keeps
// the executable, the mode and the thread count in the settings store as the user changes them.
class HeaderBar : public QFrame {
    Q_OBJECT
public:
    HeaderBar(QSettings& settings, QWidget* parent = nullptr);

    // The executable as the field names it.
    QString nuke_field() const;
    RenderMode mode() const;
    void set_mode(RenderMode mode);
    // "完成后 60s 自动关机" is ticked.
    bool shutdown_after() const;
    // While a batch renders, starts and clearing are off, the pause and the stop are on;
    // rows can still be added and removed.
    void set_rendering(bool rendering);
    // The pause button says "继续" while the batch is paused, "暂停" otherwise.
    void show_paused(bool paused);
    void set_task_counts(int total, int selected);
    // The thread count chosen elsewhere ("设置 › 并行线程数…"), without storing it again.
    void show_threads(int threads);

Q_SIGNALS:
    void add_requested();
    void remove_requested();
    void clear_requested();
    void start_requested();
    void start_selected_requested();
    void stop_requested();
    void pause_requested();
    void rerender_failed_requested();
    void log_requested();
    // The user picked another mode; it is stored already.
    void mode_changed(RenderMode mode);

private:
    QWidget* build_task_row();
    QWidget* build_settings_row();
    void show_args(const QString& args);
    void browse_exe();
    void on_mode_changed();
    // The threads box is disabled in farm mode, where the cluster decides, with a tip saying so.
    void show_threads_for_mode();

    QSettings& s_;
    QLabel* task_info_ = nullptr;
    ExecLineEdit* exec_edit_ = nullptr;
    QLabel* args_preview_ = nullptr;
    ArrowComboBox* mode_cb_ = nullptr;
    ArrowSpinBox* threads_spin_ = nullptr;
    QCheckBox* shutdown_cb_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* start_selected_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* rerender_failed_ = nullptr;
};

} // namespace morvane
