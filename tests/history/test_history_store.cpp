#include "common/test_env.h"
#include "core/history/history_store.h"
#include "history/read_only_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

using namespace morvane;

// The history file: its schema and migrations, files it must refuse, two writers at once, the
// queries and the retention.
class TestHistoryStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void new_file_gets_the_schema();
    void older_schema_migrates_and_keeps_its_rows();
    void newer_schema_is_refused();
    void unusable_file_is_refused_data();
    void unusable_file_is_refused();
    void queries();
    void retention_deletes_old_batches_with_their_rows();
    void retention_names_the_log_folders_of_old_batches();
    void reading_refuses_what_it_cannot_read_data();
    void reading_refuses_what_it_cannot_read();
    void reading_a_file_that_cannot_be_written();
    void last_task_is_the_latest_end();
    void two_writers_at_once();
};

namespace {

// Day must be a valid day of that month (1 to 31); noon by default, so adding or subtracting whole
// days never crosses into another day.
QDateTime at(int day, int hour = 12) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0), Qt::UTC);
}

// A batch started at `started` with one task of `script` that ended as `verdict`, one attempt
// and one frame.
qint64 add_render(HistoryStore& s, const QDateTime& started, const QString& script,
                  const QString& verdict, double elapsed, int first = 1, int last = 10) {
    HistoryBatch b;
    b.started = started;
    // A failed add leaves 0, which the following rows would then point at.
    const qint64 batch = s.add_batch(b).value_or(0);
    HistoryTask t;
    t.batch_id = batch;
    t.script = script;
    t.first = first;
    t.last = last;
    t.node = QStringLiteral("Write1");
    // The task's id is needed before end_task, which updates the row that add_task created.
    t.id = s.add_task(t).value_or(0);
    // Verdict, elapsed and end are set only after the insert, so the task is first written as
    // running and then ended, in two steps.
    t.verdict = verdict;
    t.elapsed = elapsed;
    t.ended = started.addSecs(60);
    s.end_task(t);
    HistoryAttempt a;
    a.task_id = t.id;
    a.first = first;
    a.last = last;
    s.add_attempt(a);
    HistoryFrame f;
    f.task_id = t.id;
    // The single frame is the range's first, which is what queries() reads back as
    // frames()->front().number.
    f.number = first;
    f.reported = started;
    s.add_frame(f);
    return batch;
}

// Runs `statements` on the file through a connection of its own; gives the first column of the
// last row the last statement gave.
QVariant run_sql(const QString& path, const QStringList& statements) {
    // Every call needs a connection name not yet registered with QSqlDatabase; the counter makes
    // each one unique, and removeDatabase frees it again at the end.
    static int n = 0;
    const QString name = QStringLiteral("raw-%1").arg(++n);
    QVariant last;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The QSQLITE driver creates a missing file on open, which is how the schema tests make
        // their hand-built files; if opening fails the result stays an invalid QVariant.
        if (db.open()) {
            QSqlQuery q(db);
            for (const QString& s : statements) {
                // A failed statement is only logged; the rest still run.
                if (!q.exec(s))
                    qWarning("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
            }
            // q is reused for every statement, so only the last statement's rows are read, and
            // last keeps the first column of the final row.
            while (q.isSelect() && q.next())
                last = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return last;
}

qint64 count(const QString& path, const QString& table) {
    // A failed query gives an invalid QVariant, which reads as 0.
    return run_sql(path, {QStringLiteral("SELECT count(*) FROM ") + table}).toLongLong();
}

} // namespace

void TestHistoryStore::new_file_gets_the_schema() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    HistoryStore s;
    QVERIFY2(s.open(path), qPrintable(s.error()));
    QCOMPARE(s.schema_version(), HistoryStore::SCHEMA_VERSION);
    // WAL mode is stored in the file itself, so a second connection sees it too.
    QCOMPARE(run_sql(path, {QStringLiteral("PRAGMA journal_mode")}).toString(),
             QStringLiteral("wal"));
    // Foreign keys are enforced on the store's connection: a task of no batch is refused.
    HistoryTask orphan;
    // A fresh file has no batch 4242.
    orphan.batch_id = 4242;
    orphan.script = QStringLiteral("/a.nk");
    QVERIFY(!s.add_task(orphan));
}

// A file of version 0 (its version table only, as an interrupted first start leaves it) is
// brought up to date; opening a current file again changes nothing.
void TestHistoryStore::older_schema_migrates_and_keeps_its_rows() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    // Makes a file that holds only a version table at version 0, with no other tables.
    run_sql(path, {QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                   QStringLiteral("INSERT INTO schema_version VALUES (0)")});
    {
        HistoryStore s;
        QVERIFY2(s.open(path), qPrintable(s.error()));
        QCOMPARE(s.schema_version(), 1);
        add_render(s, at(1), QStringLiteral("/shots/a.nk"), QStringLiteral("done"), 12.5);
    }
    HistoryStore again;
    QVERIFY(again.open(path));
    QCOMPARE(again.schema_version(), 1);
    QCOMPARE(again.batches()->size(), 1);
    // Migrating and reopening update the single version row rather than adding rows.
    QCOMPARE(count(path, QStringLiteral("schema_version")), 1);
}

void TestHistoryStore::newer_schema_is_refused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    run_sql(path, {QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                   QStringLiteral("INSERT INTO schema_version VALUES (99)")});
    HistoryStore s;
    QVERIFY(!s.open(path));
    QVERIFY2(s.error().contains(QStringLiteral("更新的版本")), qPrintable(s.error()));
    // A refused open must not have written anything, so the version is still 99.
    QCOMPARE(run_sql(path, {QStringLiteral("SELECT version FROM schema_version")}).toInt(), 99);
}

void TestHistoryStore::unusable_file_is_refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "corrupt";
    QTest::newRow("folder is a file") << "unwritable";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("read-only") << "readonly";
}

// Each is refused with a reason, and a file that was there is left as it was.
void TestHistoryStore::unusable_file_is_refused() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    test::ReadOnlyFolder read_only;
    QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QByteArray before;
    // Only the corrupt and read-only cases fill before; the other two have no file to compare.
    if (kind == QLatin1String("corrupt")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        before = QByteArray(8192, 'x');
        f.write(before);
    } else if (kind == QLatin1String("unwritable")) {
        // A regular file named plain sits where the folder should be, so nothing can be created
        // under it.
        QFile f(dir.filePath(QStringLiteral("plain")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        path = dir.filePath(QStringLiteral("plain/history.sqlite"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("history.sqlite")));
    } else {
        // The file is made while the folder is still writable, so it is a valid database, and only
        // then is the folder locked.
        path = read_only.file_path(QStringLiteral("history.sqlite"));
        {
            HistoryStore s;
            QVERIFY(s.open(path));
        }
        QFile f(path);
        before = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        QVERIFY(read_only.lock());
    }
    HistoryStore s;
    QVERIFY(!s.open(path));
    QVERIFY(!s.error().isEmpty());
    QVERIFY(!s.is_open());
    // before is empty for the unwritable and folder cases.
    if (!before.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before); // never repaired or replaced
    }
}

void TestHistoryStore::queries() {
    QTemporaryDir dir;
    HistoryStore s;
    QVERIFY(s.open(dir.filePath(QStringLiteral("h.sqlite"))));
    const QString sh010 = QStringLiteral("/shots/sh010_comp.nk");
    const QString done = QStringLiteral("done");
    const QString failed = QStringLiteral("failed");
    // Five batches, one per day: sh010 done 30, sh020 failed 5, sh010 done 42, sh010 failed 2, and
    // sh010 done 99 over frames 1-20.
    add_render(s, at(1), sh010, done, 30);
    add_render(s, at(2), QStringLiteral("/shots/sh020_comp.nk"), failed, 5);
    add_render(s, at(3), sh010, done, 42);
    add_render(s, at(4), sh010, failed, 2);
    add_render(s, at(5), sh010, done, 99, 1, 20);

    auto days = [&](const HistoryQuery& q) {
        QList<int> out;
        const QList<HistoryBatch> batches = s.batches(q).value_or(QList<HistoryBatch>{});
        for (const HistoryBatch& b : batches)
            out << b.started.date().day();
        return out;
    };
    // Batches come newest first.
    QCOMPARE(days({}), (QList<int>{5, 4, 3, 2, 1}));
    // The first field caps the count: 2 gives days 5 and 4.
    QCOMPARE(days({2, {}, false}), (QList<int>{5, 4}));
    // The second field matches the script regardless of case: SH020 finds sh020 on day 2.
    QCOMPARE(days({100, QStringLiteral("SH020"), false}), (QList<int>{2}));
    // The third keeps only batches with a failed task: days 4 and 2.
    QCOMPARE(days({100, {}, true}), (QList<int>{4, 2}));
    QCOMPARE(days({100, QStringLiteral("sh010"), true}), (QList<int>{4}));
    QCOMPARE(days({100, QStringLiteral("%"), false}), QList<int>{}); // text, not a pattern

    // The last done render of the same script, range and node.
    const QString w1 = QStringLiteral("Write1");
    // Day 5 covers 1-20 and day 4 failed, so the latest done render over 1-10 is day 3's, at 42
    // seconds.
    QCOMPARE(s.last_render_seconds(sh010, 1, 10, w1), std::optional<double>(42));
    QCOMPARE(s.last_render_seconds(sh010, 1, 20, w1), std::optional<double>(99));
    QVERIFY(!s.last_render_seconds(sh010, 1, 10, QStringLiteral("Write2")));
    // sh020 was only ever rendered as failed, so it has no done render.
    QVERIFY(!s.last_render_seconds(QStringLiteral("/shots/sh020_comp.nk"), 1, 10, w1));

    // A cap of 1 leaves the newest batch, day 5, whose task spans 1-20 and took 99 seconds.
    const qint64 newest = s.batches({1, {}, false})->front().id;
    const QList<HistoryTask> tasks = *s.tasks(newest);
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks[0].last, 20);
    QCOMPARE(tasks[0].elapsed, std::optional<double>(99));
    QCOMPARE(s.attempts(tasks[0].id)->size(), 1);
    QCOMPARE(s.frames(tasks[0].id)->front().number, std::optional<int>(1));
}

void TestHistoryStore::retention_deletes_old_batches_with_their_rows() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.sqlite"));
    HistoryStore s;
    QVERIFY(s.open(path));
    // Renders at 120, 91 and 89 days before now, and at now; with 90 days kept, only the first two
    // are older.
    const QDateTime now = at(31);
    const QString done = QStringLiteral("done");
    const qint64 old1 = add_render(s, now.addDays(-120), QStringLiteral("/a.nk"), done, 1);
    const qint64 old2 = add_render(s, now.addDays(-91), QStringLiteral("/b.nk"), done, 1);
    add_render(s, now.addDays(-89), QStringLiteral("/c.nk"), done, 1);
    add_render(s, now, QStringLiteral("/d.nk"), done, 1);

    // prune returns the ids of the batches it deleted.
    QCOMPARE(s.prune(90, now), std::optional<QList<qint64>>(QList<qint64>{old1, old2}));
    QCOMPARE(s.batches()->size(), 2);
    // Each add_render gave one row per table, so 2 rows left in each table means the deleted
    // batches took their tasks, attempts and frames with them.
    for (const char* table : {"tasks", "attempts", "frames"})
        QCOMPARE(count(path, QString::fromLatin1(table)), 2);
    // Nothing left to delete gives an empty list, not an empty optional.
    QCOMPARE(s.prune(90, now), std::optional<QList<qint64>>(QList<qint64>{}));
}

// The folders of the old batches' attempt logs, each once; the new batches' stay unnamed.
void TestHistoryStore::retention_names_the_log_folders_of_old_batches() {
    QTemporaryDir dir;
    HistoryStore s;
    QVERIFY(s.open(dir.filePath(QStringLiteral("h.sqlite"))));
    const QDateTime now = at(31);
    // Adds further attempts, each with a log path, to the batch's only task.
    auto add_logs = [&](qint64 batch, const QStringList& logs) {
        const qint64 task = s.tasks(batch)->front().id;
        for (const QString& log : logs) {
            HistoryAttempt a;
            a.task_id = task;
            a.log_path = log;
            s.add_attempt(a);
        }
    };
    const qint64 old = add_render(s, now.addDays(-100), QStringLiteral("/a.nk"), "done", 1);
    // Two logs share one folder and a third lies in another, so two folders are expected, each
    // named once.
    add_logs(old, {"/logs/20260901-100000-7/1-1.log", "/logs/20260901-100000-7/1-2.log",
                   "/logs/20260901-100000-7-2/2-1.log"});
    const qint64 recent = add_render(s, now, QStringLiteral("/b.nk"), "done", 1);
    add_logs(recent, {"/logs/20261231-120000-9/1-1.log"});
    QStringList folders;
    QCOMPARE(s.prune(90, now, &folders), std::optional<QList<qint64>>(QList<qint64>{old}));
    // Sorted so the comparison does not depend on the order prune reports them in.
    folders.sort();
    QCOMPARE(folders, (QStringList{"/logs/20260901-100000-7", "/logs/20260901-100000-7-2"}));
}

void TestHistoryStore::reading_refuses_what_it_cannot_read_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << "missing"
                             << "历史记录文件不存在";
    QTest::newRow("not a database") << "corrupt"
                                    << "已损坏";
    QTest::newRow("empty file") << "empty"
                                << "还没有历史记录";
    QTest::newRow("a folder") << "folder"
                              << "不是普通文件";
    QTest::newRow("newer") << "newer"
                           << "更新的版本";
}

// Reading never makes, changes or migrates a file it refuses, and says why.
void TestHistoryStore::reading_refuses_what_it_cannot_read() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    // The empty case leaves a zero-byte file, which must read as no history yet rather than as
    // corrupt.
    if (kind == QLatin1String("corrupt") || kind == QLatin1String("empty")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("corrupt"))
            f.write(QByteArray(4096, 'x'));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("history.sqlite")));
    } else if (kind == QLatin1String("newer")) {
        run_sql(path, {QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                       QStringLiteral("INSERT INTO schema_version VALUES (99)")});
    }
    QByteArray before;
    // Only a regular file has contents to compare afterwards; the missing and folder cases skip
    // this.
    if (QFileInfo(path).isFile()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    HistoryStore s;
    QVERIFY(!s.open_for_reading(path, 100));
    QVERIFY2(s.error().contains(said), qPrintable(s.error()));
    QVERIFY(!s.is_open());
    if (kind == QLatin1String("missing")) {
        // Reading a missing file must not create it.
        QVERIFY(!QFileInfo::exists(path));
    } else if (QFileInfo(path).isFile()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

// A file in a folder this user cannot write is read all the same.
void TestHistoryStore::reading_a_file_that_cannot_be_written() {
    test::ReadOnlyFolder read_only;
    const QString path = read_only.file_path(QStringLiteral("history.sqlite"));
    {
        HistoryStore s;
        QVERIFY(s.open(path));
        add_render(s, at(1), QStringLiteral("/a.nk"), QStringLiteral("done"), 3);
    }
    // After the lock the store cannot write here, which is what open() needs (see
    // unusable_file_is_refused), yet open_for_reading still succeeds.
    QVERIFY(read_only.lock());
    HistoryStore s;
    QVERIFY2(s.open_for_reading(path, 100), qPrintable(s.error()));
    QCOMPARE(s.batches()->size(), 1);
}

// The last task that ended over a script, range and node, whatever its verdict; a task still
// running (or cut off) is not an end.
void TestHistoryStore::last_task_is_the_latest_end() {
    QTemporaryDir dir;
    HistoryStore s;
    QVERIFY(s.open(dir.filePath(QStringLiteral("h.sqlite"))));
    const QString a = QStringLiteral("/shots/a.nk");
    const QString w1 = QStringLiteral("Write1");
    // Day 3 failed is the latest end over 1-10: day 4 has an empty verdict and day 5 covers 1-20.
    // Day 2 is inserted after day 3, so insertion order is not what picks the last task.
    add_render(s, at(1), a, QStringLiteral("done"), 30);
    add_render(s, at(3), a, QStringLiteral("failed"), 5);
    add_render(s, at(2), a, QStringLiteral("cancelled"), 5);
    add_render(s, at(4), a, QString(), 5); // never ended
    add_render(s, at(5), a, QStringLiteral("done"), 7, 1, 20);
    const auto last = s.last_task(a, 1, 10, w1);
    QVERIFY(last);
    QCOMPARE(last->verdict, QStringLiteral("failed"));
    QCOMPARE(last->ended, at(3).addSecs(60));
    QCOMPARE(s.last_task(a, 1, 20, w1)->verdict, QStringLiteral("done"));
    QVERIFY(!s.last_task(a, 1, 10, QStringLiteral("Write2")));
    QVERIFY(!s.last_task(QStringLiteral("/shots/b.nk"), 1, 10, w1));
    // Lookups that find nothing are not errors and leave error() empty.
    QVERIFY(s.error().isEmpty());
}

// Two programs writing the same file at once: every row of both arrives.
void TestHistoryStore::two_writers_at_once() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.sqlite"));
    constexpr int EACH = 150;
    // Each thread opens its own HistoryStore, like a separate program, and writes 150 renders,
    // each in its own transaction, so the two writers' transactions interleave on the file.
    auto writer = [&](const QString& script, QString* error) {
        // Each thread writes only its own error string, and these are read only after wait() has
        // returned.
        return QThread::create([path, script, error] {
            HistoryStore s;
            if (!s.open(path)) {
                *error = s.error();
                return;
            }
            for (int i = 0; i < EACH; ++i) {
                if (!s.begin()) {
                    *error = s.error();
                    return;
                }
                add_render(s, at(1).addSecs(i), script, QStringLiteral("done"), i);
                if (!s.commit()) {
                    *error = s.error();
                    return;
                }
            }
        });
    };
    QString error_a, error_b;
    // The unique_ptrs delete the threads after the waits below; a QThread must not be destroyed
    // while it still runs.
    std::unique_ptr<QThread> a(writer(QStringLiteral("/a.nk"), &error_a));
    std::unique_ptr<QThread> b(writer(QStringLiteral("/b.nk"), &error_b));
    a->start();
    b->start();
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    QVERIFY2(error_a.isEmpty(), qPrintable(error_a));
    QVERIFY2(error_b.isEmpty(), qPrintable(error_b));
    // 300 batches and 300 frames: every commit of both writers arrived.
    QCOMPARE(count(path, QStringLiteral("batches")), 2 * EACH);
    QCOMPARE(count(path, QStringLiteral("frames")), 2 * EACH);
}

MORVANE_TEST_MAIN(TestHistoryStore, QCoreApplication)
#include "test_history_store.moc"
