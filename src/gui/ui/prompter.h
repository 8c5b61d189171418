#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

namespace morvane {

// The texts of the farm settings dialog.
struct FarmFields {
    QString farm_dir;
    QString partition;
    QString sbatch_args;
    QString visible_paths; // folders separated by ";"
    QString licenses;      // sbatch --licenses for every task, e.g. "nuke_r:1"
};

// Modal message boxes go through this, so that tests can answer them without a dialog.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button);
    // A box with buttons of the given texts: the index of the one pressed (Esc and closing
    // the box press the last one), -1 when none was.
    virtual int choose(QWidget* parent, const QString& title, const QString& text,
                       const QStringList& buttons, int default_index);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    // File choosers, modal like the boxes; an empty result means cancelled.
    virtual QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter);
    virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);
    virtual int integer(QWidget* parent, const QString& title, const QString& label, int value,
                        int min, int max, int step, bool* ok);
    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& dir);
    // One line of text, offered with `value`; nothing when cancelled.
    virtual std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                        const QString& value);
    // "农场设置": the farm folder, partition and sbatch arguments; nothing when cancelled.
    virtual std::optional<FarmFields> farm_settings(QWidget* parent, const FarmFields& current);
};

// The prompter in use; a plain QMessageBox one unless a test installed another.
Prompter& prompter();
// Installs a prompter (nullptr puts the default back); the caller keeps ownership.
void set_prompter(Prompter* p);

} // namespace morvane
