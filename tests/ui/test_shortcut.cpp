/*
 * Checks the pieces behind shortcut resolution and thread counts, without any widgets: the
 * PowerShell command built to read a shortcut's field, the empty result for a shortcut on Linux,
 * and the default and worker thread counts. The shortcut rows feed paths containing quotes,
 * separators and $, to show that the path reaches PowerShell only through an environment variable
 * and never inside the script text. The thread rows pair a core count, a stored value and the
 * sequential flag with the header's default and the batch's worker count.
 */
#include "common/test_env.h"
#include "core/engine/worker_count.h"
#include "core/platform/shortcut.h"
#include "core/platform/system_metrics.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

class TestShortcut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void path_travels_as_data_data();
    void path_travels_as_data();
    void not_windows_gives_nothing();
    void thread_defaults_data();
    void thread_defaults();
};

void TestShortcut::path_travels_as_data_data() {
    QTest::addColumn<QString>("lnk");
    QTest::newRow("plain") << "C:\\Users\\a\\Desktop\\NukeX 16.lnk";
    QTest::newRow("ascii quote") << "C:\\it's\\Nuke.lnk";
    QTest::newRow("typographic quotes")
        << QStringLiteral("C:\\\u2018x\u2019\u201a\u201b\\Nuke.lnk");
    QTest::newRow("injection") << "C:\\a'); Remove-Item -Recurse C:\\ ; ('.lnk";
    QTest::newRow("dollar") << "C:\\$(calc)\\Nuke.lnk";
}

void TestShortcut::path_travels_as_data() {
    QFETCH(QString, lnk);
    // Both fields the query supports are checked for every path row.
    for (const QString& field : {QStringLiteral("TargetPath"), QStringLiteral("Arguments")}) {
        const ShortcutQuery q = shortcut_query(lnk, field, QProcessEnvironment());
        QCOMPARE(q.program, QStringLiteral("powershell"));
        // The script is the same text whatever the path: the path is only in the environment.
        QCOMPARE(q.arguments,
                 (QStringList{"-NoP", "-C",
                              "(New-Object -ComObject WScript.Shell).CreateShortcut($env:"
                              "MORVANE_SHORTCUT_PATH)." +
                                  field}));
        // The path is passed unchanged through MORVANE_SHORTCUT_PATH in the environment built on
        // the empty one passed in.
        QCOMPARE(q.environment.value(QStringLiteral("MORVANE_SHORTCUT_PATH")), lnk);
    }
}

void TestShortcut::not_windows_gives_nothing() {
    // Platform::Linux forces the non-Windows branch whatever the host is, so both the target and
    // the arguments come back empty.
    const auto [target, args] = resolve_shortcut_ex(QStringLiteral("/x/Nuke.lnk"), Platform::Linux);
    QVERIFY(target.isEmpty());
    QVERIFY(args.isEmpty());
}

void TestShortcut::thread_defaults_data() {
    QTest::addColumn<int>("cores"); // -1: unknown
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("sequential");
    QTest::addColumn<int>("header_default");
    QTest::addColumn<int>("workers");
    // Defaults: 8 cores give 4, while 3 cores, 1 core and an unknown count give 1. A stored 0
    // leaves the batch on the default, a stored 6 overrides it, 200 is capped at 128, and
    // sequential mode uses 1 worker whatever is stored.
    QTest::newRow("8 cores, unset") << 8 << 0 << false << 4 << 4;
    QTest::newRow("3 cores, unset") << 3 << 0 << false << 1 << 1;
    QTest::newRow("1 core") << 1 << 0 << false << 1 << 1;
    QTest::newRow("unknown cores") << -1 << 0 << false << 1 << 1;
    QTest::newRow("stored 6") << 8 << 6 << false << 4 << 6;
    QTest::newRow("stored 200 is capped") << 8 << 200 << false << 4 << 128;
    QTest::newRow("sequential") << 8 << 6 << true << 4 << 1;
}

void TestShortcut::thread_defaults() {
    QFETCH(int, cores);
    QFETCH(int, stored);
    QFETCH(bool, sequential);
    QFETCH(int, header_default);
    QFETCH(int, workers);
    // Any non-positive count, not only −1, becomes an unknown core count.
    const std::optional<int> c = cores > 0 ? std::optional<int>(cores) : std::nullopt;
    QCOMPARE(default_threads_value(c), header_default);
    QCOMPARE(batch_worker_count(stored, c, sequential), workers);
}

// QCoreApplication is enough here, because no widgets are built.
MORVANE_TEST_MAIN(TestShortcut, QCoreApplication)
#include "test_shortcut.moc"
