#include "common/batch_harness.h"
#include "common/test_env.h"
#include "core/history/history_recorder.h"
#include "core/platform/paths.h"
#include "core/render/attempt_log.h"
#include "history/read_only_folder.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace morvane;
using namespace morvane::test;

// Batches recorded in the history as they run: everything of a batch with chunks and a retry,
// and a history that cannot be written, which leaves the batch alone.
class TestHistoryRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void batch_with_chunks_and_a_retry_is_recorded();
    void pruned_batches_take_their_log_folders();
    void unusable_history_says_so_once_data();
    void unusable_history_says_so_once();
};

namespace {

// A script of ten frames whose outputs the batch checks; `extra` are further "# sim:" lines.
QString checked_script(const QTemporaryDir& dir, const QString& name, const QByteArray& extra) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("Write {\n file " + name.toUtf8() + ".####.exr\n name Write1\n}\n# sim: output " +
            name.toUtf8() + ".####.exr\n" + extra + "# sim: render 10\n");
    return path;
}

QStringList ranges(const QList<HistoryAttempt>& attempts) {
    QStringList out;
    for (const HistoryAttempt& a : attempts)
        out << QStringLiteral("%1:%2").arg(a.retry).arg(a.frames);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Two tasks of ten frames in chunks of three: one clean, one whose frame 5 fails once per try
// and is tried again alone. The batch, both tasks, every chunk's attempt and every frame are
// in the file when the batch has ended; a batch older than the retention is gone.
void TestHistoryRecorder::batch_with_chunks_and_a_retry_is_recorded() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    qint64 old = 0;
    {
        HistoryStore s;
        QVERIFY(s.open(path));
        HistoryBatch b;
        b.started = QDateTime::currentDateTimeUtc().addDays(-40);
        old = s.add_batch(b).value_or(0);
    }
    Batch b;
    HistoryRecorder recorder(b.controller, b.tasks, path, 30);
    QSignalSpy unavailable(&recorder, &HistoryRecorder::unavailable);
    QSignalSpy pruned(&recorder, &HistoryRecorder::batches_pruned);
    const QString clean_nk = checked_script(dir, QStringLiteral("clean.nk"), "");
    const int clean = b.tasks_add(clean_nk, 1, 10);
    const int broken = b.tasks_add(
        checked_script(dir, QStringLiteral("broken.nk"), "# sim: fail-frame 5\n"), 1, 10);
    b.settings.rules.retries = 1;
    b.settings.threads = 2;
    b.settings.attempt_logs = dir.filePath(QStringLiteral("logs"));
    b.start({clean, broken}, b.settings.rules, 3);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 2 && b.idle(), 30000);
    recorder.flush();
    QTRY_COMPARE(pruned.count(), 1);
    QCOMPARE(unavailable.count(), 0);
    QCOMPARE(pruned[0][0].value<QList<qint64>>(), QList<qint64>{old});

    HistoryStore s;
    QVERIFY(s.open(path));
    const QList<HistoryBatch> batches = *s.batches();
    QCOMPARE(batches.size(), 1);
    const HistoryBatch& batch = batches[0];
    QVERIFY(batch.ended.isValid());
    QCOMPARE(batch.engine, QStringLiteral("local"));
    QCOMPARE(batch.chunk_size, 3);
    QCOMPARE(batch.retries, 1);
    QCOMPARE(batch.threads, 2);
    QCOMPARE(batch.tasks, 2);
    QCOMPARE(batch.done, 1);
    QCOMPARE(batch.failed, 1);
    QVERIFY(!batch.host.isEmpty());

    const QList<HistoryTask> tasks = *s.tasks(batch.id);
    QCOMPARE(tasks.size(), 2);
    const HistoryTask& c = tasks[0].number == 1 ? tasks[0] : tasks[1];
    const HistoryTask& f = tasks[0].number == 1 ? tasks[1] : tasks[0];
    QCOMPARE(c.script, clean_nk);
    QCOMPARE(c.first, 1);
    QCOMPARE(c.last, 10);
    QCOMPARE(c.node, QStringLiteral("Write1"));
    QCOMPARE(c.verdict, QStringLiteral("done"));
    QCOMPARE(c.frames, 10);
    QVERIFY(c.elapsed.has_value());
    QCOMPARE(*c.elapsed, *b.tasks.at(clean).elapsed); // what the row's 用时 shows
    // From its launch as this thread heard of it: it may start a little after the first frame.
    QVERIFY(c.seconds.has_value() && *c.seconds > 0 && *c.seconds < 60);
    QCOMPARE(f.verdict, QStringLiteral("failed"));
    QCOMPARE(f.reason, QStringLiteral("missing"));
    QCOMPARE(f.status, QStringLiteral("失败 · 缺帧 1"));
    QCOMPARE(f.missing, 1);

    QCOMPARE(ranges(*s.attempts(c.id)), (QStringList{"0:1-3", "0:10", "0:4-6", "0:7-9"}));
    // Each attempt names its own log file: its chunk's, of its try.
    for (const qint64 task : {c.id, f.id}) {
        const QList<HistoryAttempt> attempts = s.attempts(task).value_or(QList<HistoryAttempt>{});
        QVERIFY(!attempts.isEmpty());
        for (const HistoryAttempt& a : attempts) {
            const auto name = parse_attempt_log_name(QFileInfo(a.log_path).fileName());
            QVERIFY2(name && QFileInfo(a.log_path).isFile(), qPrintable(a.log_path));
            QCOMPARE(name->attempt, a.retry + 1);
            QVERIFY2(name->chunk && name->first <= a.first && a.last <= name->last,
                     qPrintable(a.log_path));
        }
    }
    const QList<HistoryAttempt> tries = *s.attempts(f.id);
    QCOMPARE(ranges(tries), (QStringList{"0:1-3", "0:10", "0:4-6", "0:7-9", "1:5"}));
    for (const HistoryAttempt& a : tries) {
        QVERIFY(a.started.isValid() && a.ended.isValid() && a.started <= a.ended);
        // The chunk holding frame 5 printed its error line, in both of its attempts.
        QCOMPARE(a.first_error.isEmpty(), !(a.first <= 5 && a.last >= 5));
    }

    QHash<qint64, HistoryAttempt> chunks;
    const QList<HistoryAttempt> clean_attempts = s.attempts(c.id).value_or(QList<HistoryAttempt>{});
    for (const HistoryAttempt& a : clean_attempts)
        chunks.insert(a.id, a);
    QList<int> numbers;
    const QList<HistoryFrame> frames = s.frames(c.id).value_or(QList<HistoryFrame>{});
    for (const HistoryFrame& fr : frames) {
        QVERIFY(fr.reported.isValid());
        numbers << fr.number.value_or(-1);
        // Nuke's own time for it ("took 0.01 seconds"), and the chunk's attempt that made it.
        QCOMPARE(fr.took, std::optional<double>(0.01));
        QVERIFY2(chunks.contains(fr.attempt_id), qPrintable(QString::number(fr.attempt_id)));
        const HistoryAttempt& a = chunks[fr.attempt_id];
        QVERIFY(a.first <= numbers.last() && numbers.last() <= a.last);
    }
    std::sort(numbers.begin(), numbers.end());
    QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The estimate's source: the last done render of the clean script.
    QCOMPARE(s.last_render_seconds(clean_nk, 1, 10, QStringLiteral("Write1")), c.elapsed);
}

// The retention takes the log folders of the batches it deletes with them, inside the data
// folder's logs only: a link there to a folder elsewhere, and a recent batch's folder, stay.
void TestHistoryRecorder::pruned_batches_take_their_log_folders() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const QDir logs(QDir(get_default_data_dir()).filePath(QStringLiteral("logs")));
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    const QString gone = logs.filePath(QStringLiteral("20250101-000000-1"));
    const QString link = logs.filePath(QStringLiteral("20250101-000000-2"));
    const QString recent = logs.filePath(QStringLiteral("20991231-000000-3"));
    for (const QString& folder : {gone, outside, recent}) {
        QVERIFY(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("/1-1.log"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(outside, link));
    QVERIFY(QFile::link(outside, gone + QStringLiteral("/inside")));
    {
        HistoryStore s;
        QVERIFY(s.open(path));
        auto add = [&s](const QDateTime& started, const QString& log) {
            HistoryBatch b;
            b.started = started;
            HistoryTask t;
            t.batch_id = s.add_batch(b).value_or(0);
            t.script = QStringLiteral("/a.nk");
            HistoryAttempt a;
            a.task_id = s.add_task(t).value_or(0);
            a.log_path = log + QStringLiteral("/1-1.log");
            return s.add_attempt(a).has_value();
        };
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-40);
        QVERIFY(add(old, gone));
        QVERIFY(add(old, link));
        QVERIFY(add(old, outside));
        QVERIFY(add(QDateTime::currentDateTimeUtc(), recent));
    }
    Batch b;
    HistoryRecorder recorder(b.controller, b.tasks, path, 30);
    QSignalSpy pruned(&recorder, &HistoryRecorder::batches_pruned);
    const int row = b.tasks_add(sim_script(dir.filePath(QStringLiteral("s.nk")), {}), 1, 2);
    b.start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 30000);
    recorder.flush();
    QTRY_COMPARE(pruned.count(), 1);
    QCOMPARE(pruned[0][0].value<QList<qint64>>().size(), 3);
    QVERIFY(!QFileInfo::exists(gone));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/1-1.log")));
    QVERIFY(QFileInfo::exists(recent + QStringLiteral("/1-1.log")));
}

void TestHistoryRecorder::unusable_history_says_so_once_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("corrupt") << "corrupt";
    QTest::newRow("read-only") << "readonly";
    QTest::newRow("folder is a file") << "unwritable";
}

// A history file that cannot be written: one message, nothing more
// recorded, and the batch renders and ends as it would have.
void TestHistoryRecorder::unusable_history_says_so_once() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    ReadOnlyFolder read_only;
    QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (kind == QLatin1String("corrupt")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x7f'));
    } else if (kind == QLatin1String("readonly")) {
        path = read_only.file_path(QStringLiteral("history.sqlite"));
        {
            HistoryStore s;
            QVERIFY(s.open(path));
        }
        QVERIFY(read_only.lock());
    } else {
        QFile f(dir.filePath(QStringLiteral("plain")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        path = dir.filePath(QStringLiteral("plain/history.sqlite"));
    }
    Batch b;
    HistoryRecorder recorder(b.controller, b.tasks, path);
    QSignalSpy unavailable(&recorder, &HistoryRecorder::unavailable);
    QList<int> rows;
    for (int i = 0; i < 3; ++i)
        rows << b.tasks_add(
            sim_script(dir.filePath(QStringLiteral("s%1.nk").arg(i)), {QStringLiteral("burst")}), 1,
            5);
    b.start(rows, VerdictRules{}, 2);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 3 && b.idle(), 30000);
    recorder.flush();
    for (int row : rows)
        QCOMPARE(status_text(b.tasks.at(row).status), QStringLiteral("完成"));
    QTRY_COMPARE(unavailable.count(), 1);
    QVERIFY2(unavailable[0][0].toString().startsWith(
                 QStringLiteral("历史记录不可用，本次渲染不记录历史：")),
             qPrintable(unavailable[0][0].toString()));
    QVERIFY(recorder.failed());
    // A second batch says nothing more.
    b.ended = 0;
    b.start(rows, VerdictRules{}, 2);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 3 && b.idle(), 30000);
    recorder.flush();
    QCoreApplication::processEvents();
    QCOMPARE(unavailable.count(), 1);
}

MORVANE_TEST_MAIN(TestHistoryRecorder, QCoreApplication)
#include "test_history_recorder.moc"
