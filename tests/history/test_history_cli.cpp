#include "common/test_env.h"
#include "core/app_info.h"
#include "core/history/history_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {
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

private:
    // Renders a five-frame script; gives the exit code and standard error.
    std::pair<int, QString> render(const QString& nk);
    QString script(const QTemporaryDir& dir);
};

void TestHistoryCli::initTestCase() {
    QCoreApplication::setOrganizationName(QLatin1String(ORG));
    QCoreApplication::setApplicationName(QLatin1String(APP));
}

QString TestHistoryCli::script(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("shot.nk"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("Root {\n first_frame 1\n last_frame 5\n}\nWrite {\n file shot/x.####.exr\n name "
            "Write1\n}\n# sim: output shot/x.####.exr\n# sim: render\n");
    return path;
}

std::pair<int, QString> TestHistoryCli::render(const QString& nk) {
    QProcess p;
    p.start(CLI, {QStringLiteral("render"), QStringLiteral("--nuke"), SIM, nk});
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
    QVERIFY2(!err.contains(QStringLiteral("历史记录不可用")), qPrintable(err));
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
    QCOMPARE(tasks[0].frames, 5);
    QCOMPARE(s.frames(tasks[0].id)->size(), 5);
}

void TestHistoryCli::unusable_history_is_said_and_the_render_goes_on() {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("broken.sqlite"));
    {
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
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
        s.remove(QLatin1String(keys::HISTORY_DB));
    }
    QCOMPARE(code, 0);
    QCOMPARE(err.count(QStringLiteral("历史记录不可用，本次渲染不记录历史：")), 1);
    QFile f(db);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(4096, 'x'));
}

MORVANE_TEST_MAIN(TestHistoryCli, QCoreApplication)
#include "test_history_cli.moc"
