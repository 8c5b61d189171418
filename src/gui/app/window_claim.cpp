#include "gui/app/window_claim.h"

#include "core/platform/single_instance.h"
#include "gui/ui/prompter.h"
#include "gui/ui/resources.h"

#include <QApplication>

namespace morvane {

WindowStart claim_window(SingleInstance& instance, const Handover& handover) {
    enum { WAIT, END, CANCEL };
    for (;;) {
        switch (instance.start(handover)) {
        case SingleInstance::Role::Primary:
        case SingleInstance::Role::Alone:
            return WindowStart::Open;
        case SingleInstance::Role::HandedOver:
            return WindowStart::HandedOver;
        case SingleInstance::Role::Blocked:
            break;
        }
        // The question is the first thing this process shows: it carries the program's icon.
        if (QApplication::windowIcon().isNull())
            QApplication::setWindowIcon(icon(QStringLiteral("icon.ico")));
        const QString pid = QString::number(instance.owner_pid());
        const int choice =
            prompter().choose(nullptr, QStringLiteral("Morvane"),
                              QCoreApplication::translate("morvane::WindowClaim",
                                                          "另一个 Morvane 窗口（进程 %1）没有响应")
                                  .arg(pid),
                              {QCoreApplication::translate("morvane::WindowClaim", "等待"),
                               QCoreApplication::translate("morvane::WindowClaim", "结束它"),
                               QCoreApplication::translate("morvane::WindowClaim", "取消")},
                              WAIT);
        if (choice == END) {
            if (!instance.end_owner())
                prompter().warning(
                    nullptr, QStringLiteral("Morvane"),
                    QCoreApplication::translate("morvane::WindowClaim", "无法结束进程 %1。")
                        .arg(pid));
        } else if (choice != WAIT) {
            return WindowStart::Cancelled;
        }
        // Waiting, or after the end: ask again (a window that came back takes the paths).
    }
}

} // namespace morvane
