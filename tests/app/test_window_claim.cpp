// A start of the window program while another window holds the data folder without answering:
// the user is asked, and whatever the answer, no second window opens beside a live one.
#include "common/fake_prompter.h"
#include "common/test_env.h"
#include "core/platform/single_instance.h"
#include "gui/app/window_claim.h"

#include <QApplication>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#if defined(Q_OS_UNIX)
#include "common/lock_holder.h"
#endif

using namespace morvane;

// Each test uses its own temporary data folder, so lock state never carries from one case to the
// next.
class TestWindowClaim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void silent_window_is_asked_about_data();
    void silent_window_is_asked_about();
    void free_folder_opens_without_asking();
};

void TestWindowClaim::silent_window_is_asked_about_data() {
    QTest::addColumn<QList<int>>("choices"); // 0 等待, 1 结束它, 2 取消, -1 closed
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("killed");
    // The fake answers one box per list entry; an empty list plays a closed box, and each wait
    // brings the question back, so two waits and then cancel give three boxes.
    QTest::newRow("取消") << QList<int>{2} << int(WindowStart::Cancelled) << 1 << false;
    QTest::newRow("closed") << QList<int>{} << int(WindowStart::Cancelled) << 1 << false;
    QTest::newRow("等待, then 取消")
        << QList<int>{0, 0, 2} << int(WindowStart::Cancelled) << 3 << false;
    // Only ending the silent window leads to Open, and only then does this process take over the
    // lock.
    QTest::newRow("结束它") << QList<int>{1} << int(WindowStart::Open) << 1 << true;
}

void TestWindowClaim::silent_window_is_asked_about() {
#if defined(Q_OS_UNIX)
    QFETCH(QList<int>, choices);
    QFETCH(int, outcome);
    QFETCH(int, boxes);
    QFETCH(bool, killed);
    QTemporaryDir data;
    // A helper process takes the folder's lock and is then stopped with SIGSTOP, so it holds the
    // lock while alive but cannot answer.
    test::LockHolder owner;
    QVERIFY(owner.start(data.path(), false));
    QCOMPARE(::kill(owner.pid(), SIGSTOP), 0);

    test::FakePrompter fake;
    fake.choices = choices;
    set_prompter(&fake);
    SingleInstance instance(data.path());
    instance.answer_timeout_ms = 200;
    const WindowStart start = claim_window(instance, {QStringLiteral("/a.nk")});
    // The prompter is reset before any check, so a failing check cannot leave it pointing at the
    // local fake.
    set_prompter(nullptr);

    QCOMPARE(int(start), outcome);
    QCOMPARE(fake.boxes.size(), boxes);
    for (const auto& box : fake.boxes) {
        QCOMPARE(box.kind, QStringLiteral("choose"));
        QCOMPARE(box.text,
                 QStringLiteral("另一个 Morvane 窗口（进程 %1）没有响应\n等待/结束它/取消")
                     .arg(owner.pid()));
    }
    qint64 pid = 0;
    QString host;
    QString app;
    // The pid recorded in the lock file shows who holds the folder afterwards: this test process
    // once the owner was killed, the stopped owner otherwise.
    QVERIFY(QLockFile(instance_lock_path(data.path())).getLockInfo(&pid, &host, &app));
    if (killed) {
        owner.wait_ended();
        QVERIFY(owner.killed());
        QCOMPARE(pid, QCoreApplication::applicationPid());
    } else {
        // The silent window still holds its folder, and is still there.
        QCOMPARE(pid, qint64(owner.pid()));
        QVERIFY(!owner.ended());
    }
#else
    QSKIP("the stopped window is played with POSIX signals");
#endif
}

// The first claim on a free folder opens and holds it; a second claim on the same folder finds it
// held and hands its file over, and neither raises a box.
void TestWindowClaim::free_folder_opens_without_asking() {
    QTemporaryDir data;
    test::FakePrompter fake;
    set_prompter(&fake);
    SingleInstance first(data.path());
    QCOMPARE(claim_window(first, {}), WindowStart::Open);
    SingleInstance second(data.path());
    QCOMPARE(claim_window(second, {QStringLiteral("/b.nk")}), WindowStart::HandedOver);
    set_prompter(nullptr);
    QCOMPARE(fake.boxes.size(), 0);
}

MORVANE_TEST_MAIN(TestWindowClaim, QApplication)
#include "test_window_claim.moc"
