#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace morvane {

// Modal message boxes go through this, so that tests can answer them without a dialog.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
};

// The prompter in use; a plain QMessageBox one unless a test installed another.
Prompter& prompter();
// Installs a prompter (nullptr puts the default back); the caller keeps ownership.
void set_prompter(Prompter* p);

} // namespace morvane
