#include "core/app_info.h"
#include "core/platform/command_line.h"
#include "core/platform/paths.h"
#include "core/platform/single_instance.h"
#include "core/platform/termination_signals.h"
#include "gui/app/first_paint.h"
#include "gui/app/main_window.h"
#include "gui/app/window_claim.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The names come before the data folder is first looked up.
    QCoreApplication::setOrganizationName(QLatin1String(morvane::ORG));
    QCoreApplication::setApplicationName(QLatin1String(morvane::APP));

    // One window per data folder: a second start hands its files to the first and ends; the
    // window holds the folder's lock for as long as it lives.
    const QStringList paths =
        morvane::command_line_paths(QCoreApplication::arguments().mid(1), QDir::currentPath());
    morvane::SingleInstance instance(morvane::get_default_data_dir());
    switch (morvane::claim_window(instance, paths)) {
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
    QObject::connect(&instance, &morvane::SingleInstance::paths_received, &w,
                     &morvane::Main::open_paths);
    morvane::report_first_paint(&w);
    w.show();
    if (!paths.isEmpty())
        w.open_paths(paths);
    return app.exec();
}
