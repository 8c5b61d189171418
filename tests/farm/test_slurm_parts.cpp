/*
 * Tests, without a Slurm cluster, the farm-mode pieces that talk to it: shell quoting, the
 * generated batch script, parsing of squeue replies, hold and release arguments, and the batch
 * record on disk. Scripts run through /bin/sh for real, and all files go into a QTemporaryDir that
 * is removed when each test ends. The data-driven slots get their rows from the matching _data
 * slot, which QtTest runs first. No slot depends on another's state.
 */
#include "common/test_env.h"
#include "core/farm/batch_record.h"
#include "core/farm/slurm_script.h"
#include "core/farm/slurm_tools.h"
#include "core/render/stage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

// The parts of the farm mode that need no cluster: the batch script, squeue's reply and the
// batch record as written.
class TestSlurmParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls each _data slot before its partner and runs the partner once per row.
    void shell_words_survive_the_shell_data();
    void shell_words_survive_the_shell();
    void batch_script_picks_the_element_range();
    void squeue_states();
    void squeue_lines_checked_data();
    void squeue_lines_checked();
    void held_jobs_show_paused();
    void written_record_reads_back();
};

void TestSlurmParts::shell_words_survive_the_shell_data() {
    QTest::addColumn<QString>("word");
    QTest::newRow("plain") << "nuke";
    QTest::newRow("space") << "/shows/my show/a.nk";
    // A single quote cannot sit inside a word wrapped in single quotes, so this row tests that
    // sh_quote handles it another way.
    QTest::newRow("quote") << "it's";
    QTest::newRow("dollar and backquote") << "$HOME `id` \"x\"";
    QTest::newRow("non-ASCII") << "/项目/镜头 1.nk";
    // An empty word must still come back as nothing.
    QTest::newRow("empty") << "";
}

// The quoted word is the only argument to printf '%s', so stdout must equal the word byte for
// byte. Any word splitting, expansion of $ or backquotes, or broken UTF-8 would make it differ.
void TestSlurmParts::shell_words_survive_the_shell() {
    QFETCH(QString, word);
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QString::fromUtf8("printf '%s' " + sh_quote(word))});
    // A 10-second cap makes a hung shell fail the test instead of blocking it.
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), word);
}

// Runs the generated script as Slurm would run array element 1, with /bin/echo in place of the
// renderer. The log shows the trailing "1-1" argument replaced by that element's frame range.
void TestSlurmParts::batch_script_picks_the_element_range() {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("s1_"));
    // A stand-in for Nuke that prints its arguments.
    const QByteArray script = slurm_batch_script(
        1, 3, QStringLiteral("a\nb.nk"), {{1, 5}, {6, 10}}, base,
        {QStringLiteral("/bin/echo"), QStringLiteral("it's"), QStringLiteral("1-1")});
    // The newline in the script name comes out as a space in the header, so the name stays on one
    // comment line.
    QVERIFY(script.contains("# Morvane farm batch 1: task 3, a b.nk\n"));
    const QString path = base + QStringLiteral("batch.sh");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(script), script.size());
    f.close();
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Slurm sets SLURM_ARRAY_TASK_ID for each array element. Element 1 picks the second chunk, {6,
    // 10}, so chunks are indexed from zero.
    env.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("1"));
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"), {path});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(sh.exitCode(), 0);
    QFile log(base + QStringLiteral("1.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // "it's" arrives intact, so arguments are quoted in the script. "1-1" has become "6-10".
    QCOMPARE(log.readAll(), QByteArray("it's 6-10\n"));
    QFile status(base + QStringLiteral("1.status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    // The status file holds the command's exit code, here echo's 0.
    QCOMPARE(status.readAll(), QByteArray("0\n"));
}

// Of the five input lines, three are kept. Leading and trailing blanks are trimmed, and the empty
// line and "nonsense" are skipped.
void TestSlurmParts::squeue_states() {
    const QHash<QString, QString> states =
        parse_squeue_states("4242_0|RUNNING|None\n  4242_1|PENDING|Priority  \n\nnonsense\n"
                            "4243_0|COMPLETED|None");
    QCOMPARE(states.size(), 3);
    QCOMPARE(states.value(QStringLiteral("4242_0")), QStringLiteral("RUNNING"));
    QCOMPARE(states.value(QStringLiteral("4242_1")), QStringLiteral("PENDING"));
    QCOMPARE(states.value(QStringLiteral("4243_0")), QStringLiteral("COMPLETED"));
    // COMPLETING counts as running and REQUEUE_HOLD counts as waiting.
    QVERIFY(slurm_state_running(QStringLiteral("COMPLETING")));
    QVERIFY(!slurm_state_running(QStringLiteral("PENDING")));
    QVERIFY(slurm_state_waiting(QStringLiteral("REQUEUE_HOLD")));
    QVERIFY(!slurm_state_waiting(QStringLiteral("COMPLETED")));
    // -h drops the header, -r lists each array element, and -t all includes every state. The -o
    // format gives the id|state|reason lines that the parsers read.
    QCOMPARE(squeue_args({QStringLiteral("1"), QStringLiteral("2")}).join(u' '),
             QStringLiteral("-h -r -t all -j 1,2 -o %i|%T|%r"));
}

// A line of squeue's reply is taken only in the form asked for; anything else is skipped.
void TestSlurmParts::squeue_lines_checked_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("state"); // empty: skipped
    QTest::addColumn<QString>("reason");
    QTest::newRow("held") << QByteArray("4242_3|PENDING|JobHeldUser") << "PENDING"
                          << "JobHeldUser";
    QTest::newRow("no reason") << QByteArray("4242_3|RUNNING") << "RUNNING"
                               << "";
    QTest::newRow("reason naming nodes")
        << QByteArray("4242_3|PENDING|ReqNodeNotAvail, UnavailableNodes:n[1-3]") << "PENDING"
        << "ReqNodeNotAvail, UnavailableNodes:n[1-3]";
    // An id with no _N suffix is a whole job, not an array element, so it is skipped.
    QTest::newRow("not an element") << QByteArray("4242|PENDING|None") << ""
                                    << "";
    QTest::newRow("id not digits") << QByteArray("42a2_0|PENDING|None") << ""
                                   << "";
    QTest::newRow("id too long") << QByteArray("123456789012345678901_0|RUNNING|None") << ""
                                 << "";
    QTest::newRow("state not a state") << QByteArray("4242_0|running|None") << ""
                                       << "";
    QTest::newRow("state too long") << QByteArray("4242_0|" + QByteArray(40, 'A') + "|None") << ""
                                    << "";
    QTest::newRow("reason too long") << QByteArray("4242_0|PENDING|" + QByteArray(300, 'x')) << ""
                                     << "";
    QTest::newRow("control in reason") << QByteArray("4242_0|PENDING|a\x1b[2Jb") << ""
                                       << "";
    QTest::newRow("extra field") << QByteArray("4242_0|PENDING|None|x") << ""
                                 << "";
}

void TestSlurmParts::squeue_lines_checked() {
    QFETCH(QByteArray, line);
    QFETCH(QString, state);
    QFETCH(QString, reason);
    const QHash<QString, SlurmElementState> parsed =
        parse_squeue_elements("1_0|COMPLETED|None\n" + line + "\n");
    QCOMPARE(parsed.value(QStringLiteral("1_0")).state, QStringLiteral("COMPLETED"));
    // The key is the text before the first '|'. For a skipped row it is absent, so value() gives
    // an empty state and reason, which match the row's empty expectations.
    const QString id = QString::fromLatin1(line.left(line.indexOf('|')));
    QCOMPARE(parsed.size(), state.isEmpty() ? 1 : 2);
    QCOMPARE(parsed.value(id).state, state);
    QCOMPARE(parsed.value(id).reason, reason);
}

// JobHeldUser and JobHeldAdmin count as held, other pending reasons do not. A held queued job gets
// an extra paused segment in its stage text.
void TestSlurmParts::held_jobs_show_paused() {
    QVERIFY(slurm_reason_held(QStringLiteral("JobHeldUser")));
    QVERIFY(slurm_reason_held(QStringLiteral("JobHeldAdmin")));
    QVERIFY(!slurm_reason_held(QStringLiteral("Licenses")));
    QCOMPARE(stage_text(StageReport::queued(true)), QStringLiteral("排队中 · 已暂停"));
    QCOMPARE(stage_text(StageReport::queued(false)), QStringLiteral("排队中"));
    // Job ids are joined with commas into one argument. The first flag picks hold or release.
    QCOMPARE(scontrol_hold_args(true, {QStringLiteral("1"), QStringLiteral("2")}),
             (QStringList{QStringLiteral("hold"), QStringLiteral("1,2")}));
    QCOMPARE(scontrol_hold_args(false, {QStringLiteral("1")}),
             (QStringList{QStringLiteral("release"), QStringLiteral("1")}));
}

void TestSlurmParts::written_record_reads_back() {
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("a.nk"));
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script file is created empty so that the task's path names a real file.
    f.close();
    BatchRecord r;
    r.open = true;
    r.started = QDateTime::currentDateTime();
    r.chunk_size = 5;
    r.rules.retries = 2;
    // Aggregates are filled by position. The trailing fields, cancelled on the task and held on
    // the job, are left at their defaults here and read back false.
    r.tasks.append({0, nk, QStringLiteral("Write1"), 1, 10, {}, {{{1, 5}}, {{6, 10}}}});
    r.jobs.append({0, QStringLiteral("4242"), 1, 1, {{0, {1, 5}}, {1, {6, 10}}}});
    QVERIFY(bool(write_batch_record(dir.path(), r)));
    QString error;
    const std::optional<BatchRecord> back = read_batch_record(dir.path(), &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->open, true);
    QCOMPARE(back->chunk_size, 5);
    QCOMPARE(back->rules.retries, 2);
    QCOMPARE(back->tasks.size(), 1);
    QCOMPARE(back->tasks[0].script, nk);
    QCOMPARE(back->tasks[0].chunks.size(), 2);
    QCOMPARE(back->jobs.size(), 1);
    QCOMPARE(back->jobs[0].id, QStringLiteral("4242"));
    QCOMPARE(back->jobs[0].elements.size(), 2);
    QCOMPARE(back->jobs[0].elements[1].chunk, 1);
    QCOMPARE(back->jobs[0].elements[1].span.last, 10);
    QVERIFY(!back->tasks[0].cancelled);
    QVERIFY(!back->jobs[0].held);

    // A task that joined later under a key of its own, stopped; an array held by the pause.
    r.tasks.append({7, nk, QStringLiteral("Write1"), 1, 2, {}, {{{1, 2}}}, true});
    r.jobs.append({7, QStringLiteral("4243"), 2, 1, {{0, {1, 2}}}, true});
    // Writing to the same directory again replaces the record, so the read gives two tasks, not
    // three.
    QVERIFY(bool(write_batch_record(dir.path(), r)));
    const std::optional<BatchRecord> more = read_batch_record(dir.path(), &error);
    QVERIFY2(more, qPrintable(error));
    QCOMPARE(more->tasks.size(), 2);
    QCOMPARE(more->tasks[1].row, 7);
    QVERIFY(more->tasks[1].cancelled);
    // The flags stay with their own entries: the stopped row 7 does not mark row 0.
    QVERIFY(!more->tasks[0].cancelled);
    QCOMPARE(more->jobs[1].row, 7);
    QVERIFY(more->jobs[1].held);
    QVERIFY(!more->jobs[0].held);
}

MORVANE_TEST_MAIN(TestSlurmParts, QCoreApplication)
#include "test_slurm_parts.moc"
