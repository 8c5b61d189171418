#include "core/platform/termination_signals.h"
#include "gui/app/main_window.h"
#include "gui/ui/resources.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(morvane::icon(QStringLiteral("icon.ico")));
    // Ctrl+C or a kill quits normally, and the window's end stops every render with its group.
    morvane::TerminationSignals termination;
    QObject::connect(&termination, &morvane::TerminationSignals::received, &app,
                     &QCoreApplication::quit);
    morvane::Main w;
    w.show();
    return app.exec();
}
