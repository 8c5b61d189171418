#include "common/fake_prompter.h"
#include "common/test_env.h"
#include "gui/app/first_paint.h"
#include "gui/app/main_window.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <memory>

using namespace morvane;

namespace {

// A window that counts its paints.
class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

// Work that waits for a window's first paint, and the window's own start-up steps that wait.
class TestFirstPaint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void runs_once_after_the_first_paint();
    void runs_for_a_window_not_shown();
    void never_runs_after_the_window_is_gone();
    void report_waits_for_a_paint();
    void window_gets_its_icon_after_the_first_paint();

private:
    test::FakePrompter prompter_;
};

void TestFirstPaint::initTestCase() {
    set_prompter(&prompter_);
}

void TestFirstPaint::runs_once_after_the_first_paint() {
    CountingWindow w;
    w.resize(200, 100);
    int runs = 0;
    int paints_seen = -1;
    after_first_paint(&w, [&] {
        ++runs;
        paints_seen = w.paints;
    });
    w.show();
    QTRY_COMPARE(runs, 1);
    QCOMPARE(paints_seen, 1);
    w.update();
    QTRY_COMPARE(w.paints, 2);
    QTest::qWait(1100); // past the fall-back for a window that never paints
    QCOMPARE(runs, 1);
}

void TestFirstPaint::runs_for_a_window_not_shown() {
    CountingWindow w;
    bool ran = false;
    after_first_paint(&w, [&] { ran = true; });
    QVERIFY(!ran);
    QTRY_VERIFY_WITH_TIMEOUT(ran, 500); // at the next turn of the event loop, not the fall-back
    QCOMPARE(w.paints, 0);
}

void TestFirstPaint::never_runs_after_the_window_is_gone() {
    bool ran = false;
    {
        auto w = std::make_unique<CountingWindow>();
        w->show();
        after_first_paint(w.get(), [&] { ran = true; });
    }
    QTest::qWait(50);
    QVERIFY(!ran);
}

void TestFirstPaint::report_waits_for_a_paint() {
    // Without the variable nothing is watched; with it, a window never shown reports nothing.
    qputenv("MORVANE_REPORT_FIRST_PAINT", "1");
    CountingWindow w;
    report_first_paint(&w);
    QTest::qWait(50);
    QCOMPARE(w.children().size(), 1); // still waiting
    w.show();
    QTRY_VERIFY(w.children().isEmpty());
    qunsetenv("MORVANE_REPORT_FIRST_PAINT");
    report_first_paint(&w);
    QVERIFY(w.children().isEmpty());
}

void TestFirstPaint::window_gets_its_icon_after_the_first_paint() {
    Main w;
    w.show();
    QTRY_VERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(w.close());
}

MORVANE_TEST_MAIN(TestFirstPaint, QApplication)
#include "test_first_paint.moc"
