#include "gui/app/main_window.h"
#include "gui/ui/resources.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(morvane::icon(QStringLiteral("icon.ico")));
    morvane::Main w;
    w.show();
    return app.exec();
}
