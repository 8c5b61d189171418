/*
 * Keeps the program's one tray icon in a function-local QPointer. init_tray creates that icon
 * once, and show_all_done reads it, doing nothing when no icon exists. all_done_text picks one of
 * four translated texts, depending on whether an elapsed time is given and whether any task
 * failed.
 */
#include "gui/ui/tray_notifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace morvane {

namespace {
// The icon is a child of the parent passed to init_tray, so when that widget is destroyed, the
// QPointer turns null. After that, show_all_done shows nothing until init_tray creates a new icon.
QPointer<QSystemTrayIcon>& icon_ref() {
    static QPointer<QSystemTrayIcon> icon;
    return icon;
}
} // namespace

QSystemTrayIcon* init_tray(QWidget* parent) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    if (!icon_ref()) {
        auto* t = new QSystemTrayIcon(parent ? parent->windowIcon() : QIcon(), parent);
        t->setToolTip(QStringLiteral("Morvane"));
        t->setVisible(true);
        icon_ref() = t;
    }
    return icon_ref();
}

// With 12.34 seconds and 2 failures, the first branch is taken: the time prints as 12.3, and
// translate fills %n with 2 using the plural form. A failed count of zero or below leaves out the
// failure part.
QString all_done_text(std::optional<double> total_time, int failed) {
    if (total_time && failed > 0)
        return QCoreApplication::translate("morvane::TrayNotifications",
                                           "全部任务已完成，耗时 %1 秒，%n 个任务失败", nullptr,
                                           failed)
            .arg(*total_time, 0, 'f', 1);
    if (total_time)
        return QCoreApplication::translate("morvane::TrayNotifications",
                                           "全部任务已完成，耗时 %1 秒")
            .arg(*total_time, 0, 'f', 1);
    if (failed > 0)
        return QCoreApplication::translate("morvane::TrayNotifications",
                                           "全部任务已完成，%n 个任务失败", nullptr, failed);
    return QCoreApplication::translate("morvane::TrayNotifications", "全部任务已完成");
}

void show_all_done(std::optional<double> total_time, int failed) {
    // The balloon stays up for 5000 ms, if the platform honours the timeout.
    if (QSystemTrayIcon* icon = icon_ref())
        icon->showMessage(QCoreApplication::translate("morvane::TrayNotifications", "批量渲染完成"),
                          all_done_text(total_time, failed), QSystemTrayIcon::Information, 5000);
}

} // namespace morvane
