#include "gui/ui/prompter.h"

#include <QFileDialog>
#include <QInputDialog>

namespace morvane {

QMessageBox::StandardButton Prompter::question(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button) {
    return QMessageBox::question(parent, title, text, buttons, default_button);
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

namespace {
Prompter default_prompter;
Prompter* current = nullptr;
} // namespace

Prompter& prompter() {
    return current ? *current : default_prompter;
}

void set_prompter(Prompter* p) {
    current = p;
}

} // namespace morvane
