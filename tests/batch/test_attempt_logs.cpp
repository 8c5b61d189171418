#include "common/batch_harness.h"
#include "common/test_env.h"
#include "core/render/attempt_log.h"
#include "core/render/render_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

// Each attempt at a task keeps its Nuke output in a file of its own, beside the day log.
class TestAttemptLogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void folder_and_file_names();
    void file_names_read_back_data();
    void file_names_read_back();
    void only_batch_folders_inside_logs_are_removed_data();
    void only_batch_folders_inside_logs_are_removed();
    void batch_folders_are_never_shared();
    void retry_gets_a_file_of_its_own();
    void chunks_get_a_file_each();
    void uncreatable_file_is_one_day_log_line();

private:
    // A script rendering frames 1-5 to out/x.####.exr after `sim`.
    QString script(const QString& name, const QStringList& sim);
    // The whole text of a file.
    static QString text_of(const QString& path);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestAttemptLogs::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

void TestAttemptLogs::cleanup() {
    dir_.reset();
}

QString TestAttemptLogs::script(const QString& name, const QStringList& sim) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("Root {\n first_frame 1\n last_frame 5\n}\nWrite {\n file out/" + name.toUtf8() +
            ".####.exr\n name Write1\n}\n# sim: output out/" + name.toUtf8() + ".####.exr\n");
    for (const QString& l : sim)
        f.write("# sim: " + l.toUtf8() + "\n");
    return path;
}

QString TestAttemptLogs::text_of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void TestAttemptLogs::folder_and_file_names() {
    const QDateTime start(QDate(2026, 12, 16), QTime(5, 12, 0));
    QCOMPARE(batch_log_folder_name(start, 4242), QStringLiteral("20261216-051200-4242"));
    QCOMPARE(attempt_log_name(3, 1, false, 1, 100), QStringLiteral("3-1.log"));
    QCOMPARE(attempt_log_name(3, 2, true, 11, 20), QStringLiteral("3-2-11-20.log"));
    QCOMPARE(attempt_log_name(1, 1, true, -5, -2), QStringLiteral("1-1--5--2.log"));
}

void TestAttemptLogs::file_names_read_back_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("read"); // "task attempt [first last]", or empty for none
    QTest::newRow("whole task") << "3-1.log"
                                << "3 1";
    QTest::newRow("chunk") << "3-2-11-20.log"
                           << "3 2 11 20";
    QTest::newRow("negative frames") << "1-1--5--2.log"
                                     << "1 1 -5 -2";
    QTest::newRow("farm output") << "chunk-1234_5.out"
                                 << "";
    QTest::newRow("three numbers") << "1-2-3.log"
                                   << "";
    QTest::newRow("no extension") << "1-2"
                                  << "";
    QTest::newRow("huge number") << "12345678901-1.log"
                                 << "";
}

// What `attempt_log_name` made is read back; any other name is not an attempt log.
void TestAttemptLogs::file_names_read_back() {
    QFETCH(QString, name);
    QFETCH(QString, read);
    const auto n = parse_attempt_log_name(name);
    QString got;
    if (n) {
        got = QStringLiteral("%1 %2").arg(n->task_number).arg(n->attempt);
        if (n->chunk)
            got += QStringLiteral(" %1 %2").arg(n->first).arg(n->last);
    }
    QCOMPARE(got, read);
}

void TestAttemptLogs::only_batch_folders_inside_logs_are_removed_data() {
    QTest::addColumn<QString>("folder"); // under the temporary folder
    QTest::addColumn<bool>("removed");
    QTest::newRow("batch folder") << "logs/20261216-051200-7" << true;
    QTest::newRow("second folder of a second") << "logs/20261216-051200-7-2" << true;
    QTest::newRow("other name") << "logs/keep" << false;
    QTest::newRow("deeper") << "logs/sub/20261216-051200-7" << false;
    QTest::newRow("outside logs") << "elsewhere/20261216-051200-7" << false;
    QTest::newRow("out by dots") << "logs/../elsewhere/20261216-051200-7" << false;
    QTest::newRow("link to outside") << "logs/20261216-051200-8" << false;
}

// Only a real folder with a batch folder's name right inside the logs folder goes, and a link
// inside it goes without what it points at.
void TestAttemptLogs::only_batch_folders_inside_logs_are_removed() {
    QFETCH(QString, folder);
    QFETCH(bool, removed);
    QDir root(dir_->path());
    const QString outside = root.filePath(QStringLiteral("elsewhere/20261216-051200-7"));
    for (const QString& f :
         {QStringLiteral("logs/20261216-051200-7"), QStringLiteral("logs/20261216-051200-7-2"),
          QStringLiteral("logs/keep"), QStringLiteral("logs/sub/20261216-051200-7"), outside}) {
        QVERIFY(root.mkpath(f));
        QFile log(root.filePath(f + QStringLiteral("/1-1.log")));
        QVERIFY(log.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(outside, root.filePath(QStringLiteral("logs/20261216-051200-8"))));
    QVERIFY(QFile::link(outside, root.filePath(QStringLiteral("logs/20261216-051200-7/out"))));
    const QString path = root.filePath(folder);
    QCOMPARE(remove_batch_log_folder(root.filePath(QStringLiteral("logs")), path), removed);
    QCOMPARE(QFileInfo::exists(path), !removed);
    // What the links point at is never touched.
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/1-1.log")));
}

// Two batches started in the same second by the same process get folders of their own, and
// the root is made when missing.
void TestAttemptLogs::batch_folders_are_never_shared() {
    const QDateTime start(QDate(2026, 12, 16), QTime(5, 12, 0));
    const QString root = dir_->filePath(QStringLiteral("data/logs"));
    const QString a = make_batch_log_folder(root, start, 7);
    const QString b = make_batch_log_folder(root, start, 7);
    QCOMPARE(a, root + QStringLiteral("/20261216-051200-7"));
    QCOMPARE(b, root + QStringLiteral("/20261216-051200-7-2"));
    QVERIFY(QFileInfo(a).isDir());
    QVERIFY(QFileInfo(b).isDir());
}

// A task that fails once and renders on its retry: each attempt has its own file with the
// render's header, its output and its end, the controller lists both in order, and the day log
// still holds both render sections.
void TestAttemptLogs::retry_gets_a_file_of_its_own() {
    Batch b;
    b.settings.log_file = dir_->filePath(QStringLiteral("day.log"));
    b.settings.attempt_logs = dir_->filePath(QStringLiteral("logs"));
    b.tasks_add(script(QStringLiteral("other.nk"), {QStringLiteral("render 10")}), 1, 5);
    const int flaky = b.tasks_add(script(QStringLiteral("flaky.nk"), {QStringLiteral("fail-once"),
                                                                      QStringLiteral("render 10")}),
                                  1, 5);
    QStringList reported;
    connect(&b.controller, &BatchController::task_log, this, [&](int row, const QString& path) {
        if (row == flaky)
            reported << path;
    });
    VerdictRules rules;
    rules.retries = 1;
    b.start({0, flaky}, rules);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 2 && b.idle(), 30000);
    QCOMPARE(status_text(b.tasks.at(flaky).status), QStringLiteral("完成"));

    const QStringList batches =
        QDir(b.settings.attempt_logs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(int(batches.size()), 1);
    QVERIFY(batches.first().endsWith(u'-' + QString::number(QCoreApplication::applicationPid())));
    const QDir folder(QDir(b.settings.attempt_logs).filePath(batches.first()));
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
             (QStringList{"1-1.log", "2-1.log", "2-2.log"}));
    const QStringList expected{folder.filePath(QStringLiteral("2-1.log")),
                               folder.filePath(QStringLiteral("2-2.log"))};
    QCOMPARE(reported, expected);
    QCOMPARE(b.controller.task_logs(flaky), expected);

    const QString first = text_of(expected[0]);
    QVERIFY(first.contains(QStringLiteral("=== Render flaky.nk")));
    QVERIFY(first.contains(QStringLiteral("CMD: ")));
    QVERIFY(first.contains(QStringLiteral("Node execution error: first run fails")));
    QVERIFY(first.contains(done_line(QStringLiteral("1"), 0)));
    QVERIFY(!first.contains(QStringLiteral("other.nk")));
    const QString second = text_of(expected[1]);
    QVERIFY(!second.contains(QStringLiteral("first run fails")));
    QVERIFY(second.contains(done_line(QStringLiteral("0"), 5)));
    // The day log is as it was: both sections of the task, and the other task's.
    const QString day = text_of(b.settings.log_file);
    QCOMPARE(day.count(QStringLiteral("=== Render flaky.nk")), 2);
    QCOMPARE(day.count(QStringLiteral("=== Render other.nk")), 1);
    QVERIFY(day.contains(QStringLiteral("first run fails")));
    QVERIFY(!day.contains(QStringLiteral("ATTEMPT LOG FAILED")));
}

// A task in chunks: one file per chunk, named by its frames, each with only its own frames.
void TestAttemptLogs::chunks_get_a_file_each() {
    Batch b;
    b.settings.log_file = dir_->filePath(QStringLiteral("day.log"));
    b.settings.attempt_logs = dir_->filePath(QStringLiteral("logs"));
    const int row =
        b.tasks_add(script(QStringLiteral("chunked.nk"), {QStringLiteral("render 10")}), 1, 5);
    b.start({row}, VerdictRules{}, 3);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 30000);
    QCOMPARE(status_text(b.tasks.at(row).status), QStringLiteral("完成"));

    const QStringList batches =
        QDir(b.settings.attempt_logs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(int(batches.size()), 1);
    const QDir folder(QDir(b.settings.attempt_logs).filePath(batches.first()));
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
             (QStringList{"1-1-1-3.log", "1-1-4-5.log"}));
    QStringList listed = b.controller.task_logs(row);
    listed.sort();
    QCOMPARE(listed, (QStringList{folder.filePath(QStringLiteral("1-1-1-3.log")),
                                  folder.filePath(QStringLiteral("1-1-4-5.log"))}));
    const QString low = text_of(folder.filePath(QStringLiteral("1-1-1-3.log")));
    QVERIFY(low.contains(QStringLiteral("chunked.nk.0003.exr")));
    QVERIFY(!low.contains(QStringLiteral("chunked.nk.0004.exr")));
    QVERIFY(low.contains(done_line(QStringLiteral("0"), 3)));
    const QString high = text_of(folder.filePath(QStringLiteral("1-1-4-5.log")));
    QVERIFY(high.contains(QStringLiteral("chunked.nk.0005.exr")));
    QVERIFY(!high.contains(QStringLiteral("chunked.nk.0001.exr")));
}

// The logs folder cannot be made (a file holds its name): the render goes on and ends done, and
// each attempt says so in one day-log line.
void TestAttemptLogs::uncreatable_file_is_one_day_log_line() {
    const QString blocker = dir_->filePath(QStringLiteral("logs"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a folder\n");
    }
    Batch b;
    b.settings.log_file = dir_->filePath(QStringLiteral("day.log"));
    b.settings.attempt_logs = blocker;
    const int row = b.tasks_add(script(QStringLiteral("flaky.nk"),
                                       {QStringLiteral("fail-once"), QStringLiteral("render 10")}),
                                1, 5);
    VerdictRules rules;
    rules.retries = 1;
    b.start({row}, rules);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 30000);
    QCOMPARE(status_text(b.tasks.at(row).status), QStringLiteral("完成"));
    QCOMPARE(text_of(blocker), QStringLiteral("not a folder\n"));
    const QString day = text_of(b.settings.log_file);
    QCOMPARE(day.count(QStringLiteral("!!! ATTEMPT LOG FAILED: ")), 2);
    QCOMPARE(day.count(QStringLiteral("=== Render flaky.nk")), 2);
    QVERIFY(day.contains(done_line(QStringLiteral("0"), 5)));
}

MORVANE_TEST_MAIN(TestAttemptLogs, QCoreApplication)
#include "test_attempt_logs.moc"
