// The version request against a real HTTP server on 127.0.0.1.
#include "common/test_env.h"
#include "core/update/update_check_worker.h"
#include "fake_update_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace morvane;
using morvane::test::FakeUpdateServer;

// Each test builds its own UpdateCheckWorker aimed at one path of the shared fake server and spies
// on finished and failed; one run is expected to emit exactly one of them.
class TestUpdateWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void replies_data();
    void replies();
    void sends_user_agent_and_query();
    void follows_redirect();
    void refuses_redirect_off_the_web();
    void undecodable_bytes_are_replaced();
    void times_out_data();
    void times_out();
    void connection_refused();
    void oversized_reply_data();
    void oversized_reply();
    void runs_on_its_own_thread();
    void destroyed_while_waiting();

private:
    // One server lives for the whole class. Tests that count requests clear its log first, because
    // earlier tests leave their own requests in it.
    FakeUpdateServer server_;
};

// Listening once gives the port that every test reuses; install_standard_replies sets up the paths
// requested below.
void TestUpdateWorker::initTestCase() {
    QVERIFY(server_.listen());
    test::install_standard_replies(server_);
}

// Each row gives a path, whether finished should fire, and the failure text to expect. A JSON
// value that is not an object must give the exact format-error text. Error statuses must carry
// their HTTP reason. Invalid JSON only needs a non-empty description.
void TestUpdateWorker::replies_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message"); // expected failure text, or a part of it
    QTest::newRow("object") << QByteArray("/newer") << true << QString();
    QTest::newRow("array") << QByteArray("/array") << false
                           << QStringLiteral("版本接口返回格式异常");
    QTest::newRow("bare string") << QByteArray("/string") << false
                                 << QStringLiteral("版本接口返回格式异常");
    QTest::newRow("invalid json") << QByteArray("/invalid") << false << QString();
    QTest::newRow("404") << QByteArray("/not_found") << false << QStringLiteral("Not Found");
    QTest::newRow("500") << QByteArray("/server_error") << false
                         << QStringLiteral("Internal Server Error");
}

void TestUpdateWorker::replies() {
    QFETCH(QByteArray, path);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    UpdateCheckWorker worker(QString::fromLatin1(server_.url(path)));
    QSignalSpy finished(&worker, &UpdateCheckWorker::finished);
    QSignalSpy failed(&worker, &UpdateCheckWorker::failed);
    worker.run();
    // Polls the sum for up to 10 s because failing rows never emit finished.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size() + failed.size(), 1, 10000);
    // Exactly one signal, even after the reply object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(finished.size() + failed.size(), 1);
    QCOMPARE(finished.size(), ok ? 1 : 0);
    if (ok) {
        const QVariantMap reply = finished.at(0).at(0).toMap();
        QCOMPARE(reply.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
        // The version still has its spaces, so the worker hands the decoded map on unchanged and
        // leaves trimming to read_update_reply.
        QCOMPARE(reply.value(QStringLiteral("latest_version")).toString(), QStringLiteral(" 3.7 "));
        return;
    }
    const QString text = failed.at(0).at(0).toString();
    QVERIFY2(!text.isEmpty(), "a failure always carries a description");
    // For status and parse failures the text must contain the expected fragment and also differ
    // from the format-error text, so an HTTP error is never reported as a bad format.
    if (message == QStringLiteral("版本接口返回格式异常"))
        QCOMPARE(text, message);
    else
        QVERIFY2(text.contains(message) && text != QStringLiteral("版本接口返回格式异常"),
                 qPrintable(text));
}

// A clean log and a single request let the test read the exact target and headers that the worker
// sent.
void TestUpdateWorker::sends_user_agent_and_query() {
    server_.requests.clear();
    UpdateCheckWorker worker(QString::fromLatin1(server_.url("/same?product_id=velmorine")));
    QSignalSpy finished(&worker, &UpdateCheckWorker::finished);
    worker.run();
    QVERIFY(finished.wait(10000));
    QCOMPARE(server_.requests.size(), 1);
    QCOMPARE(server_.requests[0].target, QByteArray("/same?product_id=velmorine"));
    QCOMPARE(server_.requests[0].headers.value("user-agent"), QByteArray("Talvique/3.6"));
}

// /redirect answers with a redirect to /newer. Two logged requests show the worker followed it
// itself, and the payload is the one /newer serves, untrimmed.
void TestUpdateWorker::follows_redirect() {
    server_.requests.clear();
    UpdateCheckWorker worker(QString::fromLatin1(server_.url("/redirect")));
    QSignalSpy finished(&worker, &UpdateCheckWorker::finished);
    worker.run();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toMap().value(QStringLiteral("download_link")).toString(),
             QStringLiteral(" https://example.invalid/dl "));
    QCOMPARE(server_.requests.size(), 2);
    QCOMPARE(server_.requests[1].target, QByteArray("/newer"));
}

// /redirect_file sends the worker toward a non-web scheme. The run must end in failed with a
// description and never in finished.
void TestUpdateWorker::refuses_redirect_off_the_web() {
    UpdateCheckWorker worker(QString::fromLatin1(server_.url("/redirect_file")));
    QSignalSpy finished(&worker, &UpdateCheckWorker::finished);
    QSignalSpy failed(&worker, &UpdateCheckWorker::failed);
    worker.run();
    QVERIFY(failed.wait(10000));
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    QCOMPARE(finished.size(), 0);
}

// A bad byte in the body becomes U+FFFD and the surrounding JSON still parses, so invalid UTF-8
// does not make the reply fail.
void TestUpdateWorker::undecodable_bytes_are_replaced() {
    UpdateCheckWorker worker(QString::fromLatin1(server_.url("/bad_utf8")));
    QSignalSpy finished(&worker, &UpdateCheckWorker::finished);
    worker.run();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toMap().value(QStringLiteral("release_notes")).toString(),
             QStringLiteral("a\uFFFDb"));
}

// Covers both ways a server can stall: never answering, or stopping part way through the body.
void TestUpdateWorker::times_out_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("no reply at all") << QByteArray("/stall");
    QTest::newRow("reply stops half way") << QByteArray("/stall_body");
}

void TestUpdateWorker::times_out() {
    QFETCH(QByteArray, path);
    UpdateCheckWorker worker(QString::fromLatin1(server_.url(path)));
    // A 300 ms limit keeps the test quick. The message below gives the limit in seconds with one
    // decimal, so 300 ms reads as 0.3 s.
    worker.set_timeout_ms(300);
    QSignalSpy finished(&worker, &UpdateCheckWorker::finished);
    QSignalSpy failed(&worker, &UpdateCheckWorker::failed);
    QElapsedTimer clock;
    clock.start();
    worker.run();
    QVERIFY(failed.wait(5000));
    // Checking against 250 rather than 300 leaves room for timer coarseness while still showing
    // the worker waited about its limit.
    QVERIFY(clock.elapsed() >= 250);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("Connection timed out after 0.3 s without data"));
    QCOMPARE(finished.size(), 0);
}

void TestUpdateWorker::connection_refused() {
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    // Port 0 lets the system pick a free port. Closing the probe leaves nothing there, so the
    // worker must turn the refused connection into a non-empty failure.
    const quint16 port = probe.serverPort();
    probe.close();
    UpdateCheckWorker worker(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    QSignalSpy failed(&worker, &UpdateCheckWorker::failed);
    worker.run();
    QVERIFY(failed.wait(10000));
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
}

// One path declares a 3 GB Content-Length and the other streams chunks without end; both must fail
// on size.
void TestUpdateWorker::oversized_reply_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("Content-Length of 3 GB") << QByteArray("/huge_length");
    QTest::newRow("chunked body without end") << QByteArray("/endless");
}

void TestUpdateWorker::oversized_reply() {
    QFETCH(QByteArray, path);
    // The server counts the bytes it has streamed. Resetting the count lets the bound below
    // measure only this run.
    server_.streamed = 0;
    UpdateCheckWorker worker(QString::fromLatin1(server_.url(path)));
    // The 6 s limit lies above the 4 s bound checked below, so a run that ended by time-out
    // instead of size would show in both the text and the elapsed time.
    worker.set_timeout_ms(6000);
    QSignalSpy finished(&worker, &UpdateCheckWorker::finished);
    QSignalSpy failed(&worker, &UpdateCheckWorker::failed);
    QElapsedTimer clock;
    clock.start();
    worker.run();
    QVERIFY(failed.wait(15000));
    // Failed for its size, long before the time-out, having read little more than the limit.
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Reply larger than 1048576 bytes"));
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    // A 16 MiB bound requires the worker to stop soon after passing its 1 MiB limit rather than
    // drain the stream.
    QVERIFY2(server_.streamed < 16 * 1024 * 1024, qPrintable(QString::number(server_.streamed)));
    QCOMPARE(finished.size(), 0);
}

void TestUpdateWorker::runs_on_its_own_thread() {
    QThread thread;
    auto* worker = new UpdateCheckWorker(QString::fromLatin1(server_.url("/newer")));
    worker->moveToThread(&thread);
    QThread* ran_on = nullptr;
    // run is queued from started, so it executes in the worker's new thread and not in the test's
    // thread.
    connect(&thread, &QThread::started, worker, &UpdateCheckWorker::run);
    // The direct connection runs the lambda in the emitting thread, so it records where finished
    // was actually sent.
    connect(
        worker, &UpdateCheckWorker::finished, worker,
        [&ran_on] { ran_on = QThread::currentThread(); }, Qt::DirectConnection);
    // deleteLater on the thread's finished disposes of the worker after quit, inside its own
    // thread.
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    QSignalSpy finished(worker, &UpdateCheckWorker::finished);
    thread.start();
    QVERIFY(finished.wait(10000));
    QCOMPARE(ran_on, &thread);
    thread.quit();
    QVERIFY(thread.wait(5000));
}

void TestUpdateWorker::destroyed_while_waiting() {
    server_.requests.clear();
    auto* worker = new UpdateCheckWorker(QString::fromLatin1(server_.url("/stall")));
    QSignalSpy failed(worker, &UpdateCheckWorker::failed);
    QSignalSpy finished(worker, &UpdateCheckWorker::finished);
    worker->run();
    // Waits until the server has logged the request, so the delete below happens while the reply
    // is pending.
    QTRY_COMPARE_WITH_TIMEOUT(server_.requests.size(), 1, 10000);
    delete worker; // must not crash or report
    // Deleting the worker mid-request must emit neither signal.
    QCOMPARE(failed.size() + finished.size(), 0);
}

MORVANE_TEST_MAIN(TestUpdateWorker, QCoreApplication)
#include "test_update_worker.moc"
