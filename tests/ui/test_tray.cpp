/*
 * Checks the tray helpers: the finish-notice text with and without an elapsed time, and that a
 * main window on a desktop without a system tray builds no tray icon, gets false from init_tray,
 * and still logs and closes.
 */
#include "common/test_env.h"
#include "gui/app/main_window.h"
#include "gui/ui/tray_notifications.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

using namespace morvane;

class TestTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void balloon_texts();
    void no_tray_desktop();
};

void TestTray::balloon_texts() {
    // 125.44 seconds comes out as 125.4, one decimal place, while no duration leaves out the time
    // clause entirely.
    QCOMPARE(all_done_text(125.44), QStringLiteral("全部任务已完成，耗时 125.4 秒"));
    QCOMPARE(all_done_text(std::nullopt), QStringLiteral("全部任务已完成"));
}

void TestTray::no_tray_desktop() {
    // The offscreen platform has no system tray: no icon, silent balloons, a working window.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    Main w;
    QVERIFY(!w.findChild<QSystemTrayIcon*>());
    // init_tray reports false when no tray exists, and the window must stay usable after that.
    QVERIFY(!init_tray(&w));
    show_all_done(3.0);
    w.log_msg(QStringLiteral("still working"));
    QVERIFY(w.close());
}

MORVANE_TEST_MAIN(TestTray, QApplication)
#include "test_tray.moc"
