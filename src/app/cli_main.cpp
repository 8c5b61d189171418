#include "cli/cli_main.h"
#include "core/app_info.h"

#include <QCoreApplication>

#if defined(_WIN32)
#include <windows.h>
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    // The program's texts are UTF-8.
    ::SetConsoleOutputCP(CP_UTF8);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(morvane::ORG));
    QCoreApplication::setApplicationName(QLatin1String(morvane::APP));
    return morvane::run_cli(QCoreApplication::arguments().mid(1));
}
