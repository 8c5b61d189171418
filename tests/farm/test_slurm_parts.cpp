#include "common/test_env.h"
#include "core/farm/batch_record.h"
#include "core/farm/slurm_script.h"
#include "core/farm/slurm_tools.h"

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
    void shell_words_survive_the_shell_data();
    void shell_words_survive_the_shell();
    void batch_script_picks_the_element_range();
    void squeue_states();
    void written_record_reads_back();
};

void TestSlurmParts::shell_words_survive_the_shell_data() {
    QTest::addColumn<QString>("word");
    QTest::newRow("plain") << "nuke";
    QTest::newRow("space") << "/shows/my show/a.nk";
    QTest::newRow("quote") << "it's";
    QTest::newRow("dollar and backquote") << "$HOME `id` \"x\"";
    QTest::newRow("non-ASCII") << "/项目/镜头 1.nk";
    QTest::newRow("empty") << "";
}

void TestSlurmParts::shell_words_survive_the_shell() {
    QFETCH(QString, word);
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QString::fromUtf8("printf '%s' " + sh_quote(word))});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), word);
}

void TestSlurmParts::batch_script_picks_the_element_range() {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("s1_"));
    // A stand-in for Nuke that prints its arguments.
    const QByteArray script = slurm_batch_script(
        1, 3, QStringLiteral("a\nb.nk"), {{1, 5}, {6, 10}}, base,
        {QStringLiteral("/bin/echo"), QStringLiteral("it's"), QStringLiteral("1-1")});
    QVERIFY(script.contains("# Morvane farm batch 1: task 3, a b.nk\n"));
    const QString path = base + QStringLiteral("batch.sh");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(script), script.size());
    f.close();
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("1"));
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"), {path});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(sh.exitCode(), 0);
    QFile log(base + QStringLiteral("1.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("it's 6-10\n"));
    QFile status(base + QStringLiteral("1.status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    QCOMPARE(status.readAll(), QByteArray("0\n"));
}

void TestSlurmParts::squeue_states() {
    const QHash<QString, QString> states =
        parse_squeue_states("4242_0|RUNNING|None\n  4242_1|PENDING|Priority  \n\nnonsense\n"
                            "4243_0|COMPLETED|None");
    QCOMPARE(states.size(), 3);
    QCOMPARE(states.value(QStringLiteral("4242_0")), QStringLiteral("RUNNING"));
    QCOMPARE(states.value(QStringLiteral("4242_1")), QStringLiteral("PENDING"));
    QCOMPARE(states.value(QStringLiteral("4243_0")), QStringLiteral("COMPLETED"));
    QVERIFY(slurm_state_running(QStringLiteral("COMPLETING")));
    QVERIFY(!slurm_state_running(QStringLiteral("PENDING")));
    QVERIFY(slurm_state_waiting(QStringLiteral("REQUEUE_HOLD")));
    QVERIFY(!slurm_state_waiting(QStringLiteral("COMPLETED")));
    QCOMPARE(squeue_args({QStringLiteral("1"), QStringLiteral("2")}).join(u' '),
             QStringLiteral("-h -r -t all -j 1,2 -o %i|%T|%r"));
}

void TestSlurmParts::written_record_reads_back() {
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("a.nk"));
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    BatchRecord r;
    r.open = true;
    r.started = QDateTime::currentDateTime();
    r.chunk_size = 5;
    r.rules.retries = 2;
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
}

MORVANE_TEST_MAIN(TestSlurmParts, QCoreApplication)
#include "test_slurm_parts.moc"
