/*
 * Checks the path helpers with the platform and working folder passed in, so the Linux and Windows
 * rules both run on any host. Rows give the input and expected output for normalize_path,
 * is_absolute_path, and join_path applied to folder_of a file. The last two tests call
 * get_default_data_dir against the real environment, after setting application names or
 * environment variables.
 */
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
    void absolute_data();
    void absolute();
    void join_data();
    void join();
    void data_dir_is_created();
    void data_dir_falls_back_to_home();
};

void TestPaths::normalize_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Platform values travel through their column as int and are cast back to Platform when
    // fetched.
    const int L = int(Platform::Linux);
    const int W = int(Platform::Windows);
    // Empty input stays empty instead of becoming the working folder.
    QTest::newRow("empty") << L << "/home/a"
                           << ""
                           << "";
    QTest::newRow("relative") << L << "/home/a"
                              << "shots/x.nk"
                              << "/home/a/shots/x.nk";
    QTest::newRow("dots") << L << "/home/a"
                          << "./b/../c//x.nk"
                          << "/home/a/c/x.nk";
    // ".." cannot climb above the root: from "/", "../../x.nk" becomes "/x.nk".
    QTest::newRow("above root") << L << "/"
                                << "../../x.nk"
                                << "/x.nk";
    // The "." segment and the trailing slash are both dropped.
    QTest::newRow("absolute") << L << "/home/a"
                              << "/srv/./p/x.nk/"
                              << "/srv/p/x.nk";
    // A file URL is turned into a local path with its escapes decoded, so %20 becomes a space.
    QTest::newRow("file url") << L << "/home/a"
                              << "file:///srv/a%20b/x.nk"
                              << "/srv/a b/x.nk";
    // Exactly two leading slashes keep a network-style root, and ".." drops only "share", giving
    // "//server/x".
    QTest::newRow("double slash kept") << L << "/home/a"
                                       << "//server/share/../x"
                                       << "//server/x";
    // Three or more leading slashes fold into one.
    QTest::newRow("triple slash folds") << L << "/home/a"
                                        << "///srv/x"
                                        << "/srv/x";
    QTest::newRow("backslashes are names off Windows") << L << "/home/a"
                                                       << "\\\\srv\\x.nk"
                                                       << "\\\\srv\\x.nk";
    // Non-ASCII names are treated like any others: the first name and ".." cancel out.
    QTest::newRow("chinese") << L << "/home/a"
                             << "镜头/../合成.nk"
                             << "/home/a/合成.nk";
    // Windows output uses backslashes, and a relative input is joined to the working folder.
    QTest::newRow("win relative") << W << "D:\\work"
                                  << "shots/x.nk"
                                  << "D:\\work\\shots\\x.nk";
    QTest::newRow("win absolute") << W << "D:\\work"
                                  << "C:/a/./b/../x.nk"
                                  << "C:\\a\\x.nk";
    // A rooted path without a drive takes the working folder's drive: "\\a\\x.nk" under D:\\work
    // becomes D:\\a\\x.nk.
    QTest::newRow("win rooted") << W << "D:\\work"
                                << "\\a\\x.nk"
                                << "D:\\a\\x.nk";
    QTest::newRow("win unc") << W << "D:\\work"
                             << "\\\\srv\\share\\a\\..\\x.nk"
                             << "\\\\srv\\share\\x.nk";
    // UNC paths written with forward slashes come out in the backslash form.
    QTest::newRow("win unc slashes") << W << "D:\\work"
                                     << "//srv/share/x.nk"
                                     << "\\\\srv\\share\\x.nk";
    // The slash before the drive letter in the URL is dropped, giving a plain drive path.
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

void TestPaths::absolute_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("absolute");
    const int L = int(Platform::Linux);
    const int W = int(Platform::Windows);
    QTest::newRow("posix root") << L << "/a/x.nk" << true;
    QTest::newRow("posix relative") << L << "a/x.nk" << false;
    // Off Windows a drive-letter form is just a relative name.
    QTest::newRow("posix drive form") << L << "C:/a" << false;
    QTest::newRow("posix backslash") << L << "\\a" << false;
    QTest::newRow("empty") << W << "" << false;
    QTest::newRow("win drive") << W << "C:\\a" << true;
    QTest::newRow("win drive slash") << W << "c:/a" << true;
    // "C:a" is relative to drive C's current folder, so it is not absolute; "C:" alone likewise.
    QTest::newRow("win drive relative") << W << "C:a" << false;
    QTest::newRow("win drive alone") << W << "C:" << false;
    QTest::newRow("win unc") << W << "\\\\srv\\share" << true;
    QTest::newRow("win unc slashes") << W << "//srv/share" << true;
    // Rooted on the current drive: never under another folder.
    QTest::newRow("win rooted backslash") << W << "\\a" << true;
    QTest::newRow("win rooted slash") << W << "/a" << true;
    QTest::newRow("win relative") << W << "a\\x.nk" << false;
}

void TestPaths::absolute() {
    QFETCH(int, platform);
    QFETCH(QString, path);
    QFETCH(bool, absolute);
    QCOMPARE(is_absolute_path(path, Platform(platform)), absolute);
}

void TestPaths::join_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("joined");
    const int L = int(Platform::Linux);
    const int W = int(Platform::Windows);
    // folder_of keeps what precedes the file name, and join_path appends the relative path to it.
    QTest::newRow("posix") << L << "/p/a.nk"
                           << "o/x.exr"
                           << "/p/o/x.exr";
    // Off Windows the backslash belongs to the name "q\\a.nk", so the folder is "/p".
    QTest::newRow("posix backslash is a name") << L << "/p/q\\a.nk"
                                               << "x"
                                               << "/p/x";
    // A file with no folder gives a folder that leaves the joined path as given.
    QTest::newRow("no folder") << L << "a.nk"
                               << "x"
                               << "x";
    // The join adds a backslash after the folder but keeps the slash inside the relative path as
    // written.
    QTest::newRow("win backslash") << W << "C:\\p\\a.nk"
                                   << "o/x"
                                   << "C:\\p\\o/x";
    // A drive-relative path on the folder's own drive, matched without regard to case, joins
    // normally: "c:o" under C:\\p gives C:\\p\\o.
    QTest::newRow("win same drive") << W << "C:\\p\\a.nk"
                                    << "c:o"
                                    << "C:\\p\\o";
    // A path relative to another drive cannot be resolved against this folder and comes back
    // unchanged; the same holds under a UNC folder.
    QTest::newRow("win other drive") << W << "C:\\p\\a.nk"
                                     << "D:o"
                                     << "D:o";
    QTest::newRow("win drive under unc") << W << "\\\\srv\\s\\a.nk"
                                         << "C:o"
                                         << "C:o";
}

void TestPaths::join() {
    QFETCH(int, platform);
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QString, joined);
    QCOMPARE(join_path(folder_of(file, Platform(platform)), path, Platform(platform)), joined);
}

void TestPaths::data_dir_is_created() {
    // The application name set here is expected in the data folder's path.
    // data_dir_falls_back_to_home also relies on it, because QTest runs the slots in declaration
    // order.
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
    // blocker is a plain file, so no folder can be created below it.
    const QString blocker = home + QStringLiteral("/blocked");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", blocker.toUtf8() + "/data");
    // Test mode is off during the call so the real XDG_DATA_HOME is read. It is switched back on
    // and the variable restored before any check, because a failing check returns early.
    QStandardPaths::setTestModeEnabled(false);
    const QString dir = get_default_data_dir();
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_DATA_HOME", old);
    // When the data location cannot be made, the fallback is a hidden folder named after the
    // application directly in HOME.
    QCOMPARE(dir, QDir(home).filePath(QStringLiteral(".Talvique")));
    QVERIFY(QFileInfo(dir).isDir());
}

MORVANE_TEST_MAIN(TestPaths, QCoreApplication)
#include "test_paths.moc"
