#include "cli/cli_main.h"
#include "core/app_info.h"
#include "core/platform/console.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // The program's texts are UTF-8.
    morvane::use_utf8_console_output();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(morvane::ORG));
    QCoreApplication::setApplicationName(QLatin1String(morvane::APP));
    return morvane::run_cli(QCoreApplication::arguments().mid(1));
}
