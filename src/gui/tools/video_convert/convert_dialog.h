#pragma once

#include "core/tools/video_convert/convert_job.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;

namespace morvane {

class ConvertThread;
class JobTable;

// The batch video converter: collects files, turns the chosen options into one job per row
// and follows a ConvertThread's run in the table, the overall bar and the log.
class ConvertDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConvertDialog(QWidget* parent = nullptr);
    // A conversion still going is aborted (its unfinished output removed) and waited for.
    ~ConvertDialog() override;

    // Encoder speed presets: (value, label), in the order the combo box shows them.
    static const QList<QPair<QString, QString>> PRESET_MAP;

    // Adds dropped or chosen paths: folders give their videos at any depth, files themselves.
    void append_drag(const QStringList& paths);
    // The pop-up menu of the add button: file and folder dialogs.
    void act_add();
    // Removes the selected rows; does nothing while a conversion runs.
    void act_rm();
    // Lets the user choose the output folder.
    void act_browse_out();
    // Appends one row per existing regular file, with destination, duration and size.
    void _append_rows(const QStringList& files);
    // The encoder arguments and the GIF filter chain that the options give for `mux`.
    std::pair<QStringList, QString> _build_args(const QString& mux) const;
    // Turns every row into a job and starts the runner.
    void act_start();
    void _on_prog(int row, int percent);
    void _on_state(int row, const QString& state);
    void _on_done();
    // Greys the options that GIF output ignores and shows the GIF hint.
    void _on_mux_changed(const QString& mux);
    void on_selection_changed();
    // Shows the source and destination of the selected (or else the last) row.
    void _update_preview();

    // True from a start until the runner has reported the end.
    bool is_running() const { return running_; }

    // Whether closing the window during a run asks to stop it, as the converter's own program
    // does; otherwise (opened from the main window) the run goes on behind the closed window.
    void set_ask_stop_on_close(bool ask) { ask_stop_on_close_ = ask; }
    // Stops a running conversion: ffmpeg is killed, its unfinished output removed, the rows
    // not yet done are marked as stopped and the dialog is idle again.
    void stop_run();
    // Closing ("取消", Esc, the title bar); see set_ask_stop_on_close.
    void reject() override;

    QPushButton* btn_add = nullptr;
    QPushButton* btn_rm = nullptr;
    QPushButton* btn_browse = nullptr;
    QLineEdit* out_edit = nullptr;
    JobTable* table = nullptr;
    QLabel* lbl_sel_in = nullptr;
    QLabel* lbl_sel_out = nullptr;
    QComboBox* box_mux = nullptr;
    QComboBox* box_vcodec = nullptr;
    QSlider* slider_crf = nullptr;
    QLabel* lab_crf_val = nullptr;
    QComboBox* box_preset = nullptr;
    QCheckBox* cb_resize = nullptr;
    QSpinBox* spin_w = nullptr;
    QSpinBox* spin_h = nullptr;
    QCheckBox* cb_fps = nullptr;
    QSpinBox* spin_fps = nullptr;
    QComboBox* box_acodec = nullptr;
    QComboBox* box_abitrate = nullptr;
    QLabel* lab_mode_hint = nullptr;
    QPushButton* btn_clear_log = nullptr;
    QPlainTextEdit* log = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_cancel = nullptr;
    QProgressBar* bar_total = nullptr;

    QList<ConvertJob> jobs;
    QPointer<ConvertThread> th;

Q_SIGNALS:
    // A run has ended and its output folder has been handed to the desktop.
    void conversion_finished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _setup_table();
    // Sizes the table's fixed columns, its rows and its least width for the style in use.
    void fit_to_style();
    QWidget* build_options();
    void set_row_text(int row, int col, const QString& text, bool tip);

    bool running_ = false;
    QSet<int> ended_rows_; // rows of the current run that reached done or failed
    bool ask_stop_on_close_ = false;
    bool shown_ = false;
    QSplitter* splitter = nullptr;
    QWidget* options_box = nullptr;
};

// Opens the converter modally over `parent`; a conversion still running when the dialog is
// closed goes on, and the dialog is released when it ends.
void open_converter(QWidget* parent);

// Releases a closed converter dialog now, or once its running conversion has ended.
void release_converter(ConvertDialog* dialog);

// The converter as a program of its own, given that program's arguments (the program's name
// first): files and folders named after it are added as a drop adds them, and closing the
// window during a run asks whether to stop it.
std::unique_ptr<ConvertDialog> make_standalone_converter(const QStringList& arguments);

} // namespace morvane
