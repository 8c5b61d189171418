#include "core/platform/termination_signals.h"
#include "gui/tools/video_convert/convert_dialog.h"
#include "gui/ui/resources.h"

#include <QApplication>

// The converter as a program of its own.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(morvane::icon(QStringLiteral("icon.ico")));
    // A window closed during a conversion lets the conversion finish before the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // Ctrl+C or a kill quits at once; the dialog's end stops ffmpeg with its group.
    morvane::TerminationSignals termination;
    QObject::connect(&termination, &morvane::TerminationSignals::received, &app,
                     &QCoreApplication::quit);
    morvane::ConvertDialog dialog;
    QObject::connect(&dialog, &QDialog::finished, &app, [&dialog] {
        if (!dialog.is_running())
            QCoreApplication::quit();
    });
    QObject::connect(&dialog, &morvane::ConvertDialog::conversion_finished, &app, [&dialog] {
        if (!dialog.isVisible())
            QCoreApplication::quit();
    });
    dialog.show();
    return app.exec();
}
