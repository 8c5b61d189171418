#include "common/test_env.h"
#include "core/platform/termination_signals.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#if !defined(_WIN32)
#include <csignal>
#endif

using namespace morvane;

// Signals that end the program arrive as a Qt signal, once; ignored ones stay ignored.
class TestTerminationSignals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signals_become_a_quit_request();
};

void TestTerminationSignals::signals_become_a_quit_request() {
#if defined(_WIN32)
    QSKIP("POSIX signals");
#else
    // Started with SIGHUP ignored, as under nohup.
    ::signal(SIGHUP, SIG_IGN);
    {
        TerminationSignals signals_in;
        QSignalSpy spy(&signals_in, &TerminationSignals::received);
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toInt(), SIGTERM);
        // The first signal put the default action back, for a quit that hangs.
        struct sigaction now = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_DFL);
        QCOMPARE(::sigaction(SIGINT, nullptr, &now), 0);
        QVERIFY(now.sa_handler != SIG_DFL); // not received yet: still ours
    }
    struct sigaction after = {};
    QCOMPARE(::sigaction(SIGINT, nullptr, &after), 0);
    QVERIFY(after.sa_handler == SIG_DFL);
    QCOMPARE(::sigaction(SIGHUP, nullptr, &after), 0);
    QVERIFY(after.sa_handler == SIG_IGN);
    ::signal(SIGHUP, SIG_DFL);
#endif
}

MORVANE_TEST_MAIN(TestTerminationSignals, QCoreApplication)
#include "test_termination_signals.moc"
