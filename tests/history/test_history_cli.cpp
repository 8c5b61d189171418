/*
 * Runs the command-line program as a child process against history files made in temporary
 * folders. The render tests check that a render is recorded in the default history, and that an
 * unusable history file only produces a warning. The history tests check listing, filters, text
 * and JSON output, and the exit codes for files that cannot be read. The program finds its history
 * file through the keys::HISTORY_DB setting, so each run writes that setting just before the
 * process starts and removes it afterwards. HistoryStore fills and reads the files directly, and
 * shape reduces both output forms to one word sequence, so that each can be checked against one
 * expected string.
 */
#include "common/test_env.h"
#include "core/app_info.h"
#include "core/history/history_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {
// The programs run here are named by the MORVANE_CLI and MORVANE_NUKE_SIM macros, which are fixed
// at compile time.
const QString CLI = QStringLiteral(MORVANE_CLI);
const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);
} // namespace

// `morvane-cli render` records its batch in the history of the data folder, and renders on
// when the history cannot be written.
class TestHistoryCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void render_is_recorded();
    void unusable_history_is_said_and_the_render_goes_on();
    void history_lists_what_was_asked_data();
    void history_lists_what_was_asked();
    void history_of_one_batch_names_its_log_files();
    void history_says_what_it_cannot_read_data();
    void history_says_what_it_cannot_read();

private:
    // code stays -1 when the process timed out or did not exit normally.
    struct Run {
        int code = -1;
        QString out;
        QString err;
    };
    // Runs `morvane-cli history` with `args` over the history file at `db`.
    Run history(const QString& db, const QStringList& args);
    // A history of two batches: the older with a.nk done and b.nk failed after a retry (its
    // second attempt's log file gone), the newer with c.nk done; their ids in that order.
    QList<qint64> two_batches(const QString& db, const QString& logs);
    // Renders a five-frame script; gives the exit code and standard error.
    std::pair<int, QString> render(const QString& nk);
    QString script(const QTemporaryDir& dir);
};

// These names are the ones QSettings uses here, and the default history path in render_is_recorded
// is built from the same ORG and APP.
void TestHistoryCli::initTestCase() {
    QCoreApplication::setOrganizationName(QLatin1String(ORG));
    QCoreApplication::setApplicationName(QLatin1String(APP));
}

QString TestHistoryCli::script(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("shot.nk"));
    QFile f(path);
    // An empty path is returned when the file cannot be written.
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // Root sets the range 1-5, which is where the five frames checked later come from; the lines
    // starting with "# sim:" are left for the program at SIM to read.
    f.write("Root {\n first_frame 1\n last_frame 5\n}\nWrite {\n file shot/x.####.exr\n name "
            "Write1\n}\n# sim: output shot/x.####.exr\n# sim: render\n");
    return path;
}

std::pair<int, QString> TestHistoryCli::render(const QString& nk) {
    QProcess p;
    p.start(CLI, {QStringLiteral("render"), QStringLiteral("--nuke"), SIM, nk});
    // After a 60-second limit the process is killed and reaped, and the result becomes -1, as it
    // does for a crash.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString()};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

void TestHistoryCli::render_is_recorded() {
    QTemporaryDir dir;
    const QString nk = script(dir);
    const auto [code, err] = render(nk);
    QCOMPARE(code, 0);
    // The warning text for an unusable history must not be printed on a normal run.
    QVERIFY2(!err.contains(QStringLiteral("历史记录不可用")), qPrintable(err));
    // No setting points elsewhere, so the history is looked for at its default place,
    // ORG/APP/history.sqlite under XDG_DATA_HOME.
    const QString path =
        QDir(qEnvironmentVariable("XDG_DATA_HOME"))
            .filePath(
                QStringLiteral("%1/%2/history.sqlite").arg(QLatin1String(ORG), QLatin1String(APP)));
    HistoryStore s;
    QVERIFY2(s.open(path), qPrintable(s.error()));
    const QList<HistoryBatch> batches = s.batches().value_or(QList<HistoryBatch>{});
    QCOMPARE(batches.size(), 1);
    QVERIFY(batches[0].ended.isValid());
    QCOMPARE(batches[0].done, 1);
    const QList<HistoryTask> tasks = s.tasks(batches[0].id).value_or(QList<HistoryTask>{});
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks[0].script, nk);
    QCOMPARE(tasks[0].verdict, QStringLiteral("done"));
    // The task's frame count and its stored frame rows both come to the five frames of the
    // script's range.
    QCOMPARE(tasks[0].frames, 5);
    QCOMPARE(s.frames(tasks[0].id)->size(), 5);
}

void TestHistoryCli::unusable_history_is_said_and_the_render_goes_on() {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("broken.sqlite"));
    {
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' do not make an SQLite database, so opening the history has to fail.
        f.write(QByteArray(4096, 'x'));
    }
    {
        QSettings s;
        s.setValue(QLatin1String(keys::HISTORY_DB), db);
        s.sync();
    }
    const auto [code, err] = render(script(dir));
    {
        QSettings s;
        // The setting is removed right after the render, so later runs do not pick up the broken
        // file.
        s.remove(QLatin1String(keys::HISTORY_DB));
    }
    QCOMPARE(code, 0);
    // The warning must appear exactly once; the render still exits with 0.
    QCOMPARE(err.count(QStringLiteral("历史记录不可用，本次渲染不记录历史：")), 1);
    QFile f(db);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The broken file must be byte-for-byte as it was, so the program neither rewrote nor replaced
    // it.
    QCOMPARE(f.readAll(), QByteArray(4096, 'x'));
}

TestHistoryCli::Run TestHistoryCli::history(const QString& db, const QStringList& args) {
    {
        QSettings s;
        s.setValue(QLatin1String(keys::HISTORY_DB), db);
        // The setting is synced before the process starts, so the child reads the new path.
        s.sync();
    }
    QProcess p;
    p.start(CLI, QStringList{QStringLiteral("history")} + args);
    Run r;
    // On timeout the process is killed and code stays -1.
    if (p.waitForFinished(30000))
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    else
        p.kill();
    // The second wait reaps a killed process before its output is read, and returns at once if the
    // process had already finished.
    p.waitForFinished();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    QSettings s;
    s.remove(QLatin1String(keys::HISTORY_DB));
    return r;
}

QList<qint64> TestHistoryCli::two_batches(const QString& db, const QString& logs) {
    HistoryStore s;
    if (!s.open(db))
        return {};
    QList<qint64> ids;
    // Both batches start in the past, two days ago and one day ago.
    const QDateTime day = QDateTime::currentDateTimeUtc().addDays(-2);
    // Adds a task, then ends it with its verdict and status. It then adds and ends one attempt per
    // log path, using the path's index as the retry number.
    auto task = [&s](qint64 batch, int number, const QString& script, const QString& verdict,
                     const QString& status, const QStringList& files) {
        HistoryTask t;
        t.batch_id = batch;
        t.number = number;
        t.script = script;
        t.first = 1;
        t.last = 10;
        t.node = QStringLiteral("Write1");
        // A failed add leaves the task id at 0.
        t.id = s.add_task(t).value_or(0);
        t.verdict = verdict;
        t.reason = verdict == QLatin1String("failed") ? QStringLiteral("missing") : QString();
        t.status = status;
        t.elapsed = 75;
        t.ended = QDateTime::currentDateTimeUtc();
        s.end_task(t);
        for (int i = 0; i < files.size(); ++i) {
            HistoryAttempt a;
            a.task_id = t.id;
            a.retry = i;
            a.first = 1;
            a.last = 10;
            a.log_path = files[i];
            // Only retries record frames, so the second attempt of b.nk covers 5-6 alone.
            a.frames = i > 0 ? QStringLiteral("5-6") : QString(); // a retry of two frames
            // Only the first attempt of a failed task carries an error line.
            a.first_error = i == 0 && verdict == QLatin1String("failed")
                                ? QStringLiteral("ERROR: Write1: cannot open")
                                : QString();
            a.id = s.add_attempt(a).value_or(0);
            s.end_attempt(a);
        }
    };
    HistoryBatch b;
    b.started = day;
    b.mode = QStringLiteral("parallel");
    b.engine = QStringLiteral("local");
    // On a fresh file the two batches get ids 1 and 2, which the expected shapes rely on.
    ids << s.add_batch(b).value_or(0);
    // The capital in A.nk is what lets the case-insensitive script filter be tested with a.NK.
    task(ids[0], 1, QStringLiteral("/shots/A.nk"), "done", "完成", {logs + "/1-1.log"});
    task(ids[0], 2, QStringLiteral("/shots/b.nk"), "failed", "失败 · 缺帧 2",
         {logs + "/2-1.log", logs + "/2-2.log"});
    // The older batch is closed after 300 s with one task done and one failed.
    b.ended = day.addSecs(300);
    b.id = ids[0];
    b.tasks = 2;
    b.done = 1;
    b.failed = 1;
    b.seconds = 300;
    s.end_batch(b);
    b.started = day.addDays(1);
    ids << s.add_batch(b).value_or(0);
    // The newer batch holds only c.nk; its log is named 1-1.log, the same as A.nk's.
    task(ids[1], 1, QStringLiteral("/shots/c.nk"), "done", "完成", {logs + "/1-1.log"});
    return ids;
}

namespace {

// What an answer holds, in order: "batch<id>", "task<script>" and "log<file>" for each batch,
// task and attempt, from the text or the JSON lines.
QString shape(const QString& out, bool json) {
    QStringList words;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        if (json) {
            // Each line is one JSON object. A batch event adds its id, a task event adds its
            // script's base name, and each of its attempts adds its log's base name.
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            const QString event = o[u"event"].toString();
            if (event == QLatin1String("batch"))
                words << QStringLiteral("batch%1").arg(o[u"batch"].toInteger());
            // Events other than batch and task add nothing.
            if (event != QLatin1String("task"))
                continue;
            words << QStringLiteral("task") + QFileInfo(o[u"script"].toString()).baseName();
            for (const QJsonValue a : o[u"attempts"].toArray())
                words << QStringLiteral("log") + QFileInfo(a[u"log"].toString()).baseName();
        } else if (line.startsWith(QStringLiteral("批次 "))) {
            // The second space-separated word of a batch header is its id.
            words << QStringLiteral("batch") + line.section(u' ', 1, 1);
        } else if (line.startsWith(QStringLiteral("      "))) {
            // Attempt lines are checked before task lines because both start with two spaces. The
            // last tab field is the log path, cut where the full-width parenthesis of the
            // missing-file note begins, so ".../2-2.log（...）" gives 2-2.
            words << QStringLiteral("log") +
                         QFileInfo(line.section(u'\t', -1).section(QStringLiteral("（"), 0, 0))
                             .baseName();
        } else if (line.startsWith(QStringLiteral("  "))) {
            // The third tab field of a task line is its script, so /shots/A.nk gives A.
            words << QStringLiteral("task") + QFileInfo(line.section(u'\t', 2, 2)).baseName();
        }
    }
    return words.join(u' ');
}

} // namespace

void TestHistoryCli::history_lists_what_was_asked_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shape"); // with ids 1 (older) and 2 (newer)
    // With no arguments every batch is listed, newest first. Attempt logs appear only in the rows
    // that ask for one batch with --batch.
    QTest::newRow("newest first") << QStringList{} << "batch2 taskc batch1 taskA taskb";
    QTest::newRow("last one") << QStringList{"--last", "1"} << "batch2 taskc";
    QTest::newRow("failed") << QStringList{"--failed"} << "batch1 taskb";
    // a.NK matches /shots/A.nk but not b.nk or c.nk, so the match ignores case.
    QTest::newRow("script, any case") << QStringList{"--script", "a.NK"} << "batch1 taskA";
    QTest::newRow("one batch") << QStringList{"--batch", "1"}
                               << "batch1 taskA log1-1 taskb log2-1 log2-2";
    QTest::newRow("one batch, failed")
        << QStringList{"--batch", "1", "--failed"} << "batch1 taskb log2-1 log2-2";
}

// The batches (newest first) with their tasks, as text and as JSON lines alike.
void TestHistoryCli::history_lists_what_was_asked() {
    QFETCH(QStringList, args);
    QFETCH(QString, shape);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("h.sqlite"));
    // The expected shapes name batches 1 and 2, so both ids must come out exactly.
    QCOMPARE(two_batches(db, dir.filePath(QStringLiteral("logs"))), (QList<qint64>{1, 2}));
    const Run text = history(db, args);
    QCOMPARE(text.code, 0);
    QCOMPARE(::shape(text.out, false), shape);
    const Run json = history(db, args + QStringList{QStringLiteral("--json")});
    QCOMPARE(json.code, 0);
    QCOMPARE(::shape(json.out, true), shape);
    // A JSON run must write nothing to standard error.
    QVERIFY2(json.err.isEmpty(), qPrintable(json.err));
}

// A batch's tasks with their verdicts, reasons, first errors and every attempt's log file; a
// log file no longer there is said so.
void TestHistoryCli::history_of_one_batch_names_its_log_files() {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("h.sqlite"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    two_batches(db, logs);
    // The log files are created after the store, and 2-2.log is left out so that it shows as
    // missing.
    QVERIFY(QDir().mkpath(logs));
    for (const char* name : {"1-1.log", "2-1.log"}) {
        QFile f(logs + u'/' + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const Run text = history(db, {QStringLiteral("--batch"), QStringLiteral("1")});
    QCOMPARE(text.code, 0);
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    // Six lines: the batch header, task 1 with its attempt, then task 2 with its two attempts.
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines[0].startsWith(QStringLiteral("批次 1 · ")) &&
                 lines[0].contains(QStringLiteral("并行")) &&
                 lines[0].contains(QStringLiteral("完成 1，失败 1，取消 0")) &&
                 lines[0].contains(QStringLiteral("用时 5m00.0s")),
             qPrintable(lines[0]));
    // A task line holds the number, the status, the script, the range, the node and the elapsed
    // time; 75 s is shown as 1m15.0s.
    QCOMPARE(lines[3], QStringLiteral("  2\t失败 · 缺帧 2\t/shots/b.nk\t1-10\tWrite1\t1m15.0s"));
    // Attempt lines count from 1, and the first error sits between the range and the log path.
    QCOMPARE(lines[4], QStringLiteral("      第 1 次 1-10\tERROR: Write1: cannot open\t") + logs +
                           QStringLiteral("/2-1.log"));
    // The retry shows its own frames, 5-6, and its missing log file is marked after the path.
    QCOMPARE(lines[5], QStringLiteral("      第 2 次 5-6\t") + logs +
                           QStringLiteral("/2-2.log（文件已不存在）"));

    // The script filter leaves one batch event and the task event of b.nk.
    const Run json = history(db, {"--batch", "1", "--json", "--script", "b.nk"});
    QCOMPARE(json.code, 0);
    const QStringList events = json.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(events.size(), 2);
    const QJsonObject t = QJsonDocument::fromJson(events[1].toUtf8()).object();
    QCOMPARE(t[u"event"].toString(), QStringLiteral("task"));
    QCOMPARE(t[u"verdict"].toString(), QStringLiteral("failed"));
    QCOMPARE(t[u"reason"].toString(), QStringLiteral("missing"));
    QCOMPARE(t[u"seconds"].toDouble(), 75.0);
    const QJsonArray attempts = t[u"attempts"].toArray();
    QCOMPARE(attempts.size(), 2);
    // The second attempt is reported as attempt 2, although it was stored with retry 1.
    QCOMPARE(attempts[1][u"attempt"].toInt(), 2);
    QCOMPARE(attempts[1][u"log"].toString(), logs + QStringLiteral("/2-2.log"));
    QCOMPARE(attempts[0][u"first_error"].toString(), QStringLiteral("ERROR: Write1: cannot open"));
}

void TestHistoryCli::history_says_what_it_cannot_read_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said"); // on standard error, or standard output when code is 0
    // Exit code 1 means an unreadable file, 0 means an empty history or no match, and 2 means bad
    // arguments or an unknown batch.
    QTest::newRow("missing") << "missing" << QStringList{} << 1 << "历史记录文件不存在";
    QTest::newRow("corrupt") << "corrupt" << QStringList{} << 1 << "已损坏";
    QTest::newRow("newer") << "newer" << QStringList{} << 1 << "更新的版本";
    QTest::newRow("empty") << "empty" << QStringList{} << 0 << "还没有渲染记录。";
    // With --json the empty-history message goes to standard error, and standard output stays
    // empty.
    QTest::newRow("empty, json") << "empty" << QStringList{"--json"} << 0 << "还没有渲染记录。";
    QTest::newRow("nothing matches")
        << "two" << QStringList{"--script", "zz"} << 0 << "没有符合条件的批次。";
    QTest::newRow("unknown batch")
        << "two" << QStringList{"--batch", "9"} << 2 << "历史记录中没有批次 9";
    QTest::newRow("bad count") << "two" << QStringList{"--last", "0"} << 2 << "--last";
    QTest::newRow("bad batch") << "two" << QStringList{"--batch", "x"} << 2 << "--batch";
}

// A file that cannot be read is a clear message and a failure, and is left as it was; an empty
// history is one clear line and a success.
void TestHistoryCli::history_says_what_it_cannot_read() {
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("h.sqlite"));
    if (kind == QLatin1String("corrupt")) {
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    } else if (kind == QLatin1String("newer")) {
        {
            HistoryStore s;
            QVERIFY(s.open(db));
        }
        // A separate connection named "raw" changes the file directly, outside HistoryStore.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
        raw.setDatabaseName(db);
        QVERIFY(raw.open());
        // Marks the file as written by a newer schema than the program knows.
        QVERIFY(QSqlQuery(raw).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        raw.close();
        // The last QSqlDatabase handle is dropped before removeDatabase, which keeps Qt from
        // reporting the connection as still in use.
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    } else if (kind == QLatin1String("empty")) {
        HistoryStore s;
        QVERIFY(s.open(db));
    } else if (kind == QLatin1String("two")) {
        two_batches(db, dir.path());
    }
    QByteArray before;
    // For the missing kind the open fails, so before stays empty.
    if (QFile f(db); f.open(QIODevice::ReadOnly))
        before = f.readAll();
    const Run r = history(db, args);
    QCOMPARE(r.code, code);
    const bool json = args.contains(QStringLiteral("--json"));
    // Messages are looked for on standard output only for a successful text run, and on standard
    // error otherwise.
    const QString where = code == 0 && !json ? r.out : r.err;
    QVERIFY2(where.contains(said), qPrintable(r.out + r.err));
    if (json)
        QVERIFY(r.out.isEmpty());
    // Reading a missing history must not create the file.
    if (kind == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(db));
    else if (kind != QLatin1String("empty") && kind != QLatin1String("two")) {
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

MORVANE_TEST_MAIN(TestHistoryCli, QCoreApplication)
#include "test_history_cli.moc"
