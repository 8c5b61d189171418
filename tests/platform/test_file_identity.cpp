/*
 * Checks is_same_file on one real file reached by its exact text, by dot and dot-dot spellings,
 * through a symbolic link, through a link to its folder and through a hard link, and against an
 * identical copy and a missing name. Each data row names the second path relative to a fresh
 * temporary folder. The test builds that folder's files and links, makes the folder the working
 * directory so the relative name resolves inside it, and restores the old working directory before
 * comparing.
 */
#include "common/hard_link.h"
#include "common/test_env.h"
#include "core/platform/file_identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using morvane::test::make_hard_link;

// Whether two paths reach one file, on real files, links and spellings.
class TestFileIdentity : public QObject {
    Q_OBJECT
private slots:
    void same_file_data();
    void same_file();
};

void TestFileIdentity::same_file_data() {
    QTest::addColumn<QString>("other"); // relative to the temporary folder
    QTest::addColumn<bool>("same");
    QTest::newRow("identical text") << "clip.mp4" << true;
    QTest::newRow("dot spelling") << "./clip.mp4" << true;
    // This spelling resolves only because same_file creates folder "a" first; without that mkpath
    // it would name a path through a missing folder.
    QTest::newRow("dot-dot spelling") << "a/../clip.mp4" << true;
#if !defined(_WIN32)
    // QFile::link makes shortcuts on Windows, not links the file system follows.
    QTest::newRow("symbolic link") << "link.mp4" << true;
    QTest::newRow("link to folder") << "dirlink/clip.mp4" << true;
#endif
    QTest::newRow("hard link") << "hard.mp4" << true;
    // The copy holds the same bytes as clip.mp4, so a match here would mean content was compared
    // rather than file identity.
    QTest::newRow("other file") << "copy.mp4" << false;
    QTest::newRow("missing file") << "nothing.mp4" << false;
}

void TestFileIdentity::same_file() {
    QFETCH(QString, other);
    QFETCH(bool, same);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QDir root(tmp.path());
    QVERIFY(root.mkpath("a"));
    for (const char* f : {"clip.mp4", "copy.mp4"}) {
        QFile file(root.filePath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("same bytes");
    }
#if !defined(_WIN32)
    QVERIFY(QFile::link(root.filePath("clip.mp4"), root.filePath("link.mp4")));
    // dirlink points at the temporary folder itself, so "dirlink/clip.mp4" reaches clip.mp4
    // through a linked folder rather than a linked file.
    QVERIFY(QFile::link(tmp.path(), root.filePath("dirlink")));
#endif
    QVERIFY(make_hard_link(root.filePath("clip.mp4"), root.filePath("hard.mp4")));
    const QString old_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    const bool got = is_same_file(root.filePath("clip.mp4"), other);
    // The working directory is restored before QCOMPARE because a failing comparison returns from
    // the function, and later rows would then run in a removed folder.
    QDir::setCurrent(old_cwd);
    QCOMPARE(got, same);
}

MORVANE_TEST_MAIN(TestFileIdentity, QCoreApplication)
#include "test_file_identity.moc"
