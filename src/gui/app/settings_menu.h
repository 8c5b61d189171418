#pragma once

#include <QMenu>
#include <QSettings>

namespace morvane {

// The window's "设置" menu: each entry asks for one setting of the batch and stores it.
class SettingsMenu : public QMenu {
    Q_OBJECT
public:
    SettingsMenu(QSettings& settings, QWidget* parent = nullptr);

Q_SIGNALS:
    // A setting was stored; `message` says which, for the log.
    void changed(const QString& message);
    // "并行线程数…" stored this count.
    void threads_set(int threads);
    // A language was chosen and stored for the next start; `message` says which.
    void language_set(const QString& message);
    // "显示缩略图" was turned on or off.
    void thumbnails_set(bool on);

private:
    void set_threads();
    void set_chunk_size();
    void set_retries();
    void set_stall_timeout();
    void set_errors_fail(bool on);
    void set_thumbnails(bool on);
    // "设置查看器…": the command that opens a row's frames.
    void set_viewer_command();
    // The farm folder, the Slurm partition, sbatch arguments and the farm-visible folders.
    void edit_farm_settings();
    // The "语言" submenu: the system's language, Chinese or English, for the next start.
    void build_language_menu();
    void set_language(const QString& value, const QString& name);

    QSettings& s_;
};

} // namespace morvane
