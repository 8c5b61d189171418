#include "common/test_env.h"
#include "core/app_info.h"
#include "core/history/history_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/mount.h>
#include <unistd.h>
#endif

using namespace morvane;

namespace {
const QString CLI = QStringLiteral(MORVANE_CLI);
const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);

// How long a finished task may take to reach the file: the recorder gathers its writes for
// half a second, then writes them in one transaction.
constexpr qint64 RECORD_DELAY_MS = 1500;

// Writes `count` scripts of five checked frames, `ms` each, into `dir`.
QStringList scripts(const QTemporaryDir& dir, int count, int ms) {
    QStringList out;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("shot%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = dir.filePath(name + QStringLiteral(".nk"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("Root {\n first_frame 1\n last_frame 5\n}\nWrite {\n file out/" + name.toUtf8() +
                ".####.exr\n name Write1\n}\n# sim: output out/" + name.toUtf8() +
                ".####.exr\n# sim: render " + QByteArray::number(ms) + "\n");
        out << path;
    }
    return out;
}

QString history_file() {
    return QDir(qEnvironmentVariable("XDG_DATA_HOME"))
        .filePath(
            QStringLiteral("%1/%2/history.sqlite").arg(QLatin1String(ORG), QLatin1String(APP)));
}

// SQLite's own check of every page and index of the file.
QString integrity(const QString& path) {
    const QString name = QStringLiteral("integrity");
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                result = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

// The history survives what a night on a farm can bring: the console program killed without
// warning in the middle of a batch, and a disk that is full.
class TestHistoryDurability : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killed_render_keeps_finished_tasks();
    void full_disk_is_said_once_and_the_render_goes_on();
};

void TestHistoryDurability::initTestCase() {
    QCoreApplication::setOrganizationName(QLatin1String(ORG));
    QCoreApplication::setApplicationName(QLatin1String(APP));
}

// Three batches, each killed (SIGKILL) at another point while tasks still run. After each kill
// the file opens, passes SQLite's integrity check, still holds the earlier batches, and holds
// every task whose end the program announced a recording delay before the kill, as done.
void TestHistoryDurability::killed_render_keeps_finished_tasks() {
#if !defined(Q_OS_LINUX)
    QSKIP("SIGKILL is a POSIX signal");
#else
    QTemporaryDir dir;
    const QStringList nks = scripts(dir, 24, 100);
    QCOMPARE(nks.size(), 24);
    const QString path = history_file();
    QFile::remove(path);
    for (int round = 0; round < 3; ++round) {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{QStringLiteral("render"), QStringLiteral("--json"),
                         QStringLiteral("--nuke"), SIM,
                         QStringLiteral("-j"),     QStringLiteral("2")};
        p.start(CLI, args + nks);
        QVERIFY(p.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        QHash<int, qint64> ended; // task number → when its end was announced
        QByteArray pending;
        // Killed a little later each round, with tasks ended early enough to be owed and others
        // still to run; measured from the first end, so that a busy machine changes nothing.
        const qint64 wait = RECORD_DELAY_MS + 400 * round;
        const auto due = [&] {
            if (ended.isEmpty())
                return false;
            const qint64 first = *std::min_element(ended.cbegin(), ended.cend());
            return clock.elapsed() - first >= wait;
        };
        while (!due() && clock.elapsed() < 60000 && p.state() == QProcess::Running) {
            p.waitForReadyRead(50);
            pending += p.readAllStandardOutput();
            for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
                const QJsonObject o = QJsonDocument::fromJson(pending.left(nl)).object();
                pending.remove(0, nl + 1);
                if (o.value(QStringLiteral("event")).toString() == u"task_finished") {
                    QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
                    ended.insert(o.value(QStringLiteral("task")).toInt(), clock.elapsed());
                }
            }
        }
        QVERIFY2(p.state() == QProcess::Running, "the batch ended before the kill");
        const qint64 killed_at = clock.elapsed();
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY2(ended.size() < nks.size(), "every task ended before the kill");

        QCOMPARE(integrity(path), QStringLiteral("ok"));
        HistoryStore s;
        QVERIFY2(s.open(path), qPrintable(s.error()));
        const QList<HistoryBatch> batches = s.batches().value_or(QList<HistoryBatch>{});
        QCOMPARE(batches.size(), round + 1);
        QSet<int> done;
        for (const HistoryTask& t : s.tasks(batches.front().id).value_or(QList<HistoryTask>{})) {
            if (t.verdict == u"done")
                done.insert(t.number);
        }
        int owed = 0;
        for (auto it = ended.cbegin(); it != ended.cend(); ++it) {
            if (killed_at - it.value() < RECORD_DELAY_MS)
                continue;
            ++owed;
            QVERIFY2(done.contains(it.key()),
                     qPrintable(QStringLiteral("round %1: task %2 ended %3 ms before the kill")
                                    .arg(round)
                                    .arg(it.key())
                                    .arg(killed_at - it.value())));
        }
        QVERIFY2(owed > 0, "no task ended early enough to be owed");
        s.close();
    }
#endif
}

// A history file on a file system with no room left: the render says once that it records no
// history, renders every task, and leaves the file as it was.
void TestHistoryDurability::full_disk_is_said_once_and_the_render_goes_on() {
#if !defined(Q_OS_LINUX)
    QSKIP("needs a size-limited tmpfs");
#else
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(full));
    if (::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("a tmpfs cannot be mounted here");
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{full};

    const QString db = QDir(full).filePath(QStringLiteral("history.sqlite"));
    qint64 kept = 0;
    {
        HistoryStore s;
        QVERIFY2(s.open(db), qPrintable(s.error()));
        HistoryBatch b;
        b.started = QDateTime::currentDateTimeUtc().addSecs(-3600);
        kept = s.add_batch(b).value_or(0);
        QVERIFY(kept > 0);
    }
    // Everything that is left is taken.
    {
        QFile filler(QDir(full).filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    {
        QSettings s;
        s.setValue(QLatin1String(keys::HISTORY_DB), db);
        s.sync();
    }
    QTemporaryDir work;
    const QStringList nks = scripts(work, 3, 10);
    QProcess p;
    p.start(CLI, QStringList{QStringLiteral("render"), QStringLiteral("--nuke"), SIM} + nks);
    const bool finished = p.waitForFinished(60000);
    {
        QSettings s;
        s.remove(QLatin1String(keys::HISTORY_DB));
    }
    QVERIFY(finished);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.count(QStringLiteral("历史记录不可用，本次渲染不记录历史：")) == 1,
             qPrintable(err));
    for (const QString& nk : nks) {
        for (int f = 1; f <= 5; ++f) {
            const QString frame =
                QFileInfo(nk).absolutePath() + QStringLiteral("/out/%1.%2.exr")
                                                   .arg(QFileInfo(nk).completeBaseName())
                                                   .arg(f, 4, 10, QLatin1Char('0'));
            QVERIFY2(QFileInfo::exists(frame), qPrintable(frame));
        }
    }
    // Room again: the file is whole and holds what it held.
    QVERIFY(QFile::remove(QDir(full).filePath(QStringLiteral("filler"))));
    QCOMPARE(integrity(db), QStringLiteral("ok"));
    HistoryStore s;
    QVERIFY2(s.open(db), qPrintable(s.error()));
    const QList<HistoryBatch> batches = s.batches().value_or(QList<HistoryBatch>{});
    QVERIFY(!batches.isEmpty());
    QCOMPARE(batches.back().id, kept);
#endif
}

MORVANE_TEST_MAIN(TestHistoryDurability, QCoreApplication)
#include "test_history_durability.moc"
