#include "core/platform/language.h"
#include "core/platform/termination_signals.h"
#include "core/settings/settings_store.h"
#include "gui/tools/video_convert/convert_dialog.h"
#include "gui/ui/resources.h"

#include <QApplication>

// The converter as a program of its own: `morvane-convert [PATH…]`.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    morvane::install_translations(app, morvane::window_language(*morvane::open_settings()));
    QApplication::setWindowIcon(morvane::icon(QStringLiteral("icon.ico")));
    // Ctrl+C or a kill quits at once; the dialog's end stops ffmpeg with its group.
    morvane::TerminationSignals termination;
    QObject::connect(&termination, &morvane::TerminationSignals::received, &app,
                     &QCoreApplication::quit);
    // Closing the window during a run asks whether to stop it; the program ends with the window.
    const auto dialog = morvane::make_standalone_converter(QApplication::arguments());
    dialog->show();
    return app.exec();
}
