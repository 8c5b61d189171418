#pragma once

#include "core/tools/video_convert/convert_job.h"
#include "core/tools/video_convert/convert_rules.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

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
class TestConvertDialog;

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

    // Adds dropped, chosen or named paths: folders give their videos at any depth, files
    // themselves; missing paths are left out.
    void add_paths(const QStringList& paths);
    // Removes the selected rows; does nothing while a conversion runs.
    void remove_selected();
    // Turns every row into a job and starts the runner; does nothing on an empty table or
    // while a conversion runs.
    void start_conversion();
    // The options the fields hold, for the container chosen.
    ConvertOptions options() const;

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

Q_SIGNALS:
    // A run has ended and its output folder has been handed to the desktop.
    void conversion_finished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ::TestConvertDialog;

    void setup_table();
    // Sizes the table's fixed columns, its rows and its least width for the style in use.
    void fit_to_style();
    QWidget* build_options();
    // The pop-up menu of the add button: file and folder choosers.
    void choose_sources();
    // Lets the user choose the output folder.
    void choose_output_folder();
    // Appends one row per existing regular file, with destination, duration and size.
    void append_rows(const QStringList& files);
    void set_row_text(int row, int col, const QString& text, bool tip);
    // The runner's reports on one row, and on the end of the run.
    void show_job_progress(int row, int percent);
    void show_job_state(int row, ConvertState state);
    void finish_run();
    // Greys the options that GIF output ignores and shows the GIF hint.
    void on_container_changed(const QString& mux);
    // Shows the source and destination of the selected (or else the last) row.
    void update_preview();
    // The buttons that change the rows or start a run are usable only while idle.
    void set_idle_buttons(bool idle);

    bool running_ = false;
    QSet<int> ended_rows_; // rows of the current run that reached done or failed
    bool ask_stop_on_close_ = false;
    bool shown_ = false;
    QList<ConvertJob> jobs_;
    QPointer<ConvertThread> thread_;

    QPushButton* add_button_ = nullptr;
    QPushButton* remove_button_ = nullptr;
    QPushButton* browse_button_ = nullptr;
    QLineEdit* out_edit_ = nullptr;
    JobTable* table_ = nullptr;
    QLabel* selected_in_label_ = nullptr;
    QLabel* selected_out_label_ = nullptr;
    QComboBox* mux_box_ = nullptr;
    QComboBox* vcodec_box_ = nullptr;
    QSlider* crf_slider_ = nullptr;
    QLabel* crf_label_ = nullptr;
    QComboBox* preset_box_ = nullptr;
    QCheckBox* resize_check_ = nullptr;
    QSpinBox* width_spin_ = nullptr;
    QSpinBox* height_spin_ = nullptr;
    QCheckBox* fps_check_ = nullptr;
    QSpinBox* fps_spin_ = nullptr;
    QComboBox* acodec_box_ = nullptr;
    QComboBox* abitrate_box_ = nullptr;
    QLabel* gif_hint_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QPushButton* start_button_ = nullptr;
    QProgressBar* total_bar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* options_box_ = nullptr;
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
