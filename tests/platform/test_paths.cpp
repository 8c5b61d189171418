#include "common/test_env.h"
#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

using namespace morvane;

class TestPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalize_data();
    void normalize();
    void data_dir_is_created();
    void data_dir_falls_back_to_home();
};

void TestPaths::normalize_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    const int L = int(Platform::Linux);
    const int W = int(Platform::Windows);
    QTest::newRow("empty") << L << "/home/a"
                           << ""
                           << "";
    QTest::newRow("relative") << L << "/home/a"
                              << "shots/x.nk"
                              << "/home/a/shots/x.nk";
    QTest::newRow("dots") << L << "/home/a"
                          << "./b/../c//x.nk"
                          << "/home/a/c/x.nk";
    QTest::newRow("above root") << L << "/"
                                << "../../x.nk"
                                << "/x.nk";
    QTest::newRow("absolute") << L << "/home/a"
                              << "/srv/./p/x.nk/"
                              << "/srv/p/x.nk";
    QTest::newRow("file url") << L << "/home/a"
                              << "file:///srv/a%20b/x.nk"
                              << "/srv/a b/x.nk";
    QTest::newRow("double slash kept") << L << "/home/a"
                                       << "//server/share/../x"
                                       << "//server/x";
    QTest::newRow("triple slash folds") << L << "/home/a"
                                        << "///srv/x"
                                        << "/srv/x";
    QTest::newRow("backslashes are names off Windows") << L << "/home/a"
                                                       << "\\\\srv\\x.nk"
                                                       << "\\\\srv\\x.nk";
    QTest::newRow("chinese") << L << "/home/a"
                             << "镜头/../合成.nk"
                             << "/home/a/合成.nk";
    QTest::newRow("win relative") << W << "D:\\work"
                                  << "shots/x.nk"
                                  << "D:\\work\\shots\\x.nk";
    QTest::newRow("win absolute") << W << "D:\\work"
                                  << "C:/a/./b/../x.nk"
                                  << "C:\\a\\x.nk";
    QTest::newRow("win rooted") << W << "D:\\work"
                                << "\\a\\x.nk"
                                << "D:\\a\\x.nk";
    QTest::newRow("win unc") << W << "D:\\work"
                             << "\\\\srv\\share\\a\\..\\x.nk"
                             << "\\\\srv\\share\\x.nk";
    QTest::newRow("win unc slashes") << W << "D:\\work"
                                     << "//srv/share/x.nk"
                                     << "\\\\srv\\share\\x.nk";
    QTest::newRow("win file url") << W << "D:\\work"
                                  << "file:///C:/a/x.nk"
                                  << "C:\\a\\x.nk";
}

void TestPaths::normalize() {
    QFETCH(int, platform);
    QFETCH(QString, cwd);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(normalize_path(in, Platform(platform), cwd), out);
}

void TestPaths::data_dir_is_created() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvique"));
    const QString dir = get_default_data_dir();
    QVERIFY(QFileInfo(dir).isDir());
    QVERIFY(dir.contains(QStringLiteral("Talvique")));
    QVERIFY(dir.startsWith(qEnvironmentVariable("HOME")));
}

void TestPaths::data_dir_falls_back_to_home() {
    // A data location that cannot be created (a file stands where a folder must go).
    const QString home = qEnvironmentVariable("HOME");
    const QString blocker = home + QStringLiteral("/blocked");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", blocker.toUtf8() + "/data");
    QStandardPaths::setTestModeEnabled(false);
    const QString dir = get_default_data_dir();
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_DATA_HOME", old);
    QCOMPARE(dir, QDir(home).filePath(QStringLiteral(".Talvique")));
    QVERIFY(QFileInfo(dir).isDir());
}

MORVANE_TEST_MAIN(TestPaths, QCoreApplication)
#include "test_paths.moc"
