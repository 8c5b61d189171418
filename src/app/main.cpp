#include "core/app_info.h"
#include "core/platform/command_line.h"
#include "core/platform/console.h"
#include "core/platform/language.h"
#include "core/platform/paths.h"
#include "core/platform/single_instance.h"
#include "core/platform/termination_signals.h"
#include "core/settings/settings_store.h"
#include "gui/app/first_paint.h"
#include "gui/app/main_window.h"
#include "gui/app/window_claim.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

// Writes `text` to a console stream as UTF-8, control characters (from a quoted argument) shown
// as U+FFFD so that none reaches the terminal.
void print_to(std::FILE* stream, QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control && c != u'\n')
            c = QChar::ReplacementCharacter;
    }
    morvane::use_utf8_console_output();
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The names come before the data folder is first looked up.
    QCoreApplication::setOrganizationName(QLatin1String(morvane::ORG));
    QCoreApplication::setApplicationName(QLatin1String(morvane::APP));
    // The texts' language is chosen once, at the start.
    morvane::install_translations(app, morvane::window_language(*morvane::open_settings()));

    const morvane::WindowArguments arguments =
        morvane::parse_window_arguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (!arguments.error.isEmpty()) {
        print_to(stderr, QCoreApplication::translate("morvane::CommandLine", "morvane：%1")
                                 .arg(arguments.error) +
                             u'\n' + morvane::window_usage());
        return 2;
    }
    if (arguments.help) {
        print_to(stdout, morvane::window_usage());
        return 0;
    }
    const morvane::Handover& handover = arguments.handover;

    // One window per data folder: a second start hands its files (with their range and node)
    // to the first and ends; the window holds the folder's lock for as long as it lives.
    morvane::SingleInstance instance(morvane::get_default_data_dir());
    switch (morvane::claim_window(instance, handover)) {
    case morvane::WindowStart::Open:
        break;
    case morvane::WindowStart::HandedOver:
        return 0;
    case morvane::WindowStart::Cancelled:
        return 1;
    }

    morvane::Main w;
    // Ctrl+C or a kill quits normally: the task list is saved, and the window's end stops
    // every render with its group.
    morvane::TerminationSignals termination;
    QObject::connect(&termination, &morvane::TerminationSignals::received, &w, [&w] {
        w.save_tasks();
        w.quit_on_signal();
    });
    QObject::connect(&instance, &morvane::SingleInstance::handover_received, &w,
                     &morvane::Main::open_paths);
    morvane::report_first_paint(&w);
    w.show();
    if (!handover.paths.isEmpty())
        w.open_paths(handover);
    return app.exec();
}
