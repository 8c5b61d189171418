#include "gui/ui/prompter.h"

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
