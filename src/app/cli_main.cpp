#include "cli/cli_main.h"
#include "core/app_info.h"
#include "core/platform/console.h"
#include "core/platform/language.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // The program's texts are UTF-8.
    morvane::use_utf8_console_output();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(morvane::ORG));
    QCoreApplication::setApplicationName(QLatin1String(morvane::APP));
    // The texts' language: `--lang` if given, else the one LC_ALL / LC_MESSAGES / LANG ask for.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    morvane::install_translations(app,
                                  morvane::language_of_choice(morvane::lang_argument(arguments))
                                      .value_or(morvane::system_language()));
    return morvane::run_cli(arguments);
}
