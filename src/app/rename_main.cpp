// The batch renamer as a program of its own.
#include "core/platform/command_line.h"
#include "core/platform/language.h"
#include "core/settings/settings_store.h"
#include "gui/tools/rename/rename_dialog.h"
#include "gui/ui/resources.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    // Qt 6 scales for high-DPI screens by itself.
    QApplication app(argc, argv);
    morvane::install_translations(app, morvane::window_language(*morvane::open_settings()));
    QApplication::setWindowIcon(morvane::icon(QStringLiteral("icon.ico")));
    // The program ends with the dialog, or after the rename still running when it was closed.
    QApplication::setQuitOnLastWindowClosed(false);
    auto* dialog = new morvane::RenameDialog;
    // Files and folders named on the command line come in as a drop does.
    dialog->add_paths(
        morvane::command_line_paths(QCoreApplication::arguments().mid(1), QDir::currentPath()));
    QObject::connect(dialog, &QObject::destroyed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    dialog->exec();
    dialog->dispose_when_idle();
    return app.exec();
}
