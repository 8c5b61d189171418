/*
 * Puts the application's prompts behind one Prompter. Each method forwards to a Qt standard
 * dialog, except choose, which builds a warning box of custom buttons, and farm_settings, which
 * runs a form of cluster settings and checks it before accepting. Callers reach it through
 * prompter(), which gives the object installed with set_prompter or else a built-in default, so
 * another object can stand in for the real dialogs.
 */
#include "gui/ui/prompter.h"

#include "core/farm/slurm_settings.h"
#include "core/platform/shell_words.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace morvane {

QMessageBox::StandardButton Prompter::question(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button) {
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

int Prompter::choose(QWidget* parent, const QString& title, const QString& text,
                     const QStringList& buttons, int default_index) {
    // Starts with no buttons so that only the given labels appear, all with the accept role.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> made;
    for (const QString& label : buttons)
        made.append(box.addButton(label, QMessageBox::AcceptRole));
    // An out-of-range default index, such as -1, leaves Qt's own choice of default in place.
    if (default_index >= 0 && default_index < made.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(made.at(default_index)));
    if (!made.isEmpty())
        box.setEscapeButton(made.last());
    box.exec();
    // indexOf gives -1 when the clicked button is none of the made ones, as with an empty label
    // list.
    return int(made.indexOf(box.clickedButton()));
}

void Prompter::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void Prompter::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void Prompter::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

QStringList Prompter::open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString Prompter::open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

int Prompter::integer(QWidget* parent, const QString& title, const QString& label, int value,
                      int min, int max, int step, bool* ok) {
    return QInputDialog::getInt(parent, title, label, value, min, max, step, ok);
}

QString Prompter::existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QString> Prompter::text(QWidget* parent, const QString& title, const QString& label,
                                      const QString& value) {
    bool ok = false;
    const QString entered =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, value, &ok);
    // Cancel gives no value, so an empty string that was entered can be told apart from
    // cancelling.
    if (!ok)
        return std::nullopt;
    return entered;
}

std::optional<FarmFields> Prompter::farm_settings(QWidget* parent, const FarmFields& current) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QCoreApplication::translate("morvane::Prompter", "农场设置"));
    dialog.setMinimumWidth(520);
    // Every widget and layout is parented to the dialog on the stack and is deleted with it when
    // the function returns.
    auto* form = new QFormLayout(&dialog);
    auto* dir = new QLineEdit(current.farm_dir, &dialog);
    dir->setPlaceholderText(
        QCoreApplication::translate("morvane::Prompter", "各节点上路径相同的共享文件夹"));
    auto* browse =
        new QPushButton(QCoreApplication::translate("morvane::Prompter", "浏览…"), &dialog);
    // Capturing the dialog by reference holds because the connection is tied to the dialog, which
    // outlives exec.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, dir] {
        const QString chosen = QFileDialog::getExistingDirectory(
            &dialog, QCoreApplication::translate("morvane::Prompter", "选择农场文件夹"),
            dir->text());
        // A cancelled chooser returns an empty string, which leaves the typed folder as it was.
        if (!chosen.isEmpty())
            dir->setText(chosen);
    });
    auto* dir_row = new QHBoxLayout;
    dir_row->addWidget(dir, 1);
    dir_row->addWidget(browse);
    form->addRow(QCoreApplication::translate("morvane::Prompter", "农场文件夹："), dir_row);
    auto* partition = new QLineEdit(current.partition, &dialog);
    partition->setPlaceholderText(
        QCoreApplication::translate("morvane::Prompter", "留空为集群默认分区"));
    form->addRow(QCoreApplication::translate("morvane::Prompter", "Slurm 分区："), partition);
    auto* args = new QLineEdit(current.sbatch_args, &dialog);
    args->setPlaceholderText(
        QCoreApplication::translate("morvane::Prompter", "例如 --mem=16G --time=4:00:00"));
    form->addRow(QCoreApplication::translate("morvane::Prompter", "sbatch 参数："), args);
    auto* paths = new QLineEdit(current.visible_paths, &dialog);
    paths->setPlaceholderText(
        QCoreApplication::translate("morvane::Prompter", "可选：各节点可见的文件夹，以 ; 分隔"));
    form->addRow(QCoreApplication::translate("morvane::Prompter", "共享路径："), paths);
    auto* licenses = new QLineEdit(current.licenses, &dialog);
    licenses->setPlaceholderText(QCoreApplication::translate(
        "morvane::Prompter", "可选：每个任务占用的许可证，例如 nuke_r:1"));
    form->addRow(QCoreApplication::translate("morvane::Prompter", "许可证："), licenses);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The accepted signal goes through a check instead of straight to accept, so invalid input
    // keeps the dialog open with focus on the bad field.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, args, licenses] {
        // Arguments that cannot be split would be dropped at the next submit.
        if (!split_user_args(args->text(), Platform::Linux)) {
            QMessageBox::warning(&dialog,
                                 QCoreApplication::translate("morvane::Prompter", "农场设置"),
                                 //: A message ended as a sentence.
                                 QCoreApplication::translate("morvane::Prompter", "%1。")
                                     .arg(unsplittable_args_text(QCoreApplication::translate(
                                         "morvane::Prompter", "sbatch 参数"))));
            args->setFocus();
            return;
        }
        // Licenses are checked trimmed, the same form that is returned.
        if (!valid_slurm_licenses(licenses->text().trimmed())) {
            QMessageBox::warning(&dialog,
                                 QCoreApplication::translate("morvane::Prompter", "农场设置"),
                                 QCoreApplication::translate("morvane::Prompter", "%1。")
                                     .arg(invalid_licenses_text()));
            licenses->setFocus();
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Cancel, Esc or closing the window returns no value and discards every edit.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // All five fields are returned trimmed, in the order FarmFields declares them.
    return FarmFields{dir->text().trimmed(), partition->text().trimmed(), args->text().trimmed(),
                      paths->text().trimmed(), licenses->text().trimmed()};
}

namespace {
Prompter default_prompter;
// Not owned: an installed Prompter must outlive its use, and set_prompter(nullptr) brings the
// default back.
Prompter* current = nullptr;
} // namespace

Prompter& prompter() {
    return current ? *current : default_prompter;
}

void set_prompter(Prompter* p) {
    current = p;
}

} // namespace morvane
