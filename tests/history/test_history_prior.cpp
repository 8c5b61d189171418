#include "common/batch_harness.h"
#include "common/test_env.h"
#include "core/batch/batch_estimate.h"
#include "core/history/history_prior.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

// A batch's time estimate starts from what the history says the same renders took, and never
// waits long on a history file another program holds.
class TestHistoryPrior : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prior_reaches_the_estimate();
    void held_file_gives_no_prior_at_once();
};

namespace {

// Records a finished render of `script` over 1-10 with Write1 that took `elapsed` seconds.
void record(const QString& path, const QString& script, double elapsed) {
    HistoryStore s;
    QVERIFY(s.open(path));
    HistoryBatch b;
    b.started = QDateTime::currentDateTimeUtc().addDays(-1);
    HistoryTask t;
    t.batch_id = s.add_batch(b).value_or(0);
    t.script = script;
    t.first = 1;
    t.last = 10;
    t.node = QStringLiteral("Write1");
    t.id = s.add_task(t).value_or(0);
    t.verdict = QStringLiteral("done");
    t.elapsed = elapsed;
    t.ended = b.started.addSecs(60);
    QVERIFY(s.end_task(t));
}

} // namespace

// Before any frame the batch's time left is the seconds its one task took last time; the next
// batch reads the file again.
void TestHistoryPrior::prior_reaches_the_estimate() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const QString nk = sim_script(dir.filePath(QStringLiteral("s.nk")), {});
    record(path, nk, 120);
    Batch b;
    BatchEstimate estimate(b.controller, b.tasks);
    estimate.set_clock([] { return 0.0; });
    estimate.set_workers(1);
    HistoryPrior prior(estimate, b.controller, path);
    const int row = b.tasks_add(nk, 1, 10);
    b.start({row}, VerdictRules{});
    QCOMPARE(estimate.batch_left(), std::optional<double>(120));
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 30000);

    record(path, nk, 30);
    b.start({row}, VerdictRules{});
    QCOMPARE(estimate.batch_left(), std::optional<double>(30));
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 2 && b.idle(), 30000);
}

// A file locked by another writer (one not in WAL mode, as other tools leave it) gives no
// prior after a short wait, not after the store's usual five seconds.
void TestHistoryPrior::held_file_gives_no_prior_at_once() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const QString nk = dir.filePath(QStringLiteral("s.nk"));
    record(path, nk, 120);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        Batch b;
        BatchEstimate estimate(b.controller, b.tasks);
        HistoryPrior prior(estimate, b.controller, path);
        Task t;
        t.nk = nk;
        t.first = QStringLiteral("1");
        t.last = QStringLiteral("10");
        t.nodes = {QStringLiteral("Write1")};
        t.node = 0;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!prior.seconds(t));
        QVERIFY(!prior.seconds(t)); // no second wait in the same batch
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        // Once the batch has ended the file is read again.
        prior.forget();
        QCOMPARE(prior.seconds(t), std::optional<double>(120));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

MORVANE_TEST_MAIN(TestHistoryPrior, QCoreApplication)
#include "test_history_prior.moc"
