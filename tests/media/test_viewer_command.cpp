/*
 * Tests three functions that work in sequence. viewer_frames turns a render pattern and a frame
 * range into several spellings: hash sequence, printf pattern, the first frame's file, and the
 * first and last numbers. viewer_arguments splits a viewer command into words, then fills the
 * placeholders inside each word from those spellings, and gives no value when it refuses the
 * command. start_viewer launches the resulting argument list and returns an empty string on
 * success, or otherwise a reason.
 */
#include "core/media/viewer_command.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace morvane;

// The viewer command: split into words first, then its placeholders filled in each word; and
// the viewer started on its own.
class TestViewerCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frames_data();
    void frames();
    void arguments_data();
    void arguments();
    void viewer_starts_detached_in_its_own_group();
    void missing_viewer_says_why();
};

// Every row is run with the range 1001 to 1010. Padding width carries across the spellings: "%05d"
// becomes "#####", and a lone "#" maps to an unpadded "%d". The file column is always frame 1001
// at that width.
void TestViewerCommand::frames_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("printf");
    QTest::addColumn<QString>("file");
    QTest::newRow("hashes") << "/r/comp.####.exr"
                            << "/r/comp.####.exr"
                            << "/r/comp.%04d.exr"
                            << "/r/comp.1001.exr";
    QTest::newRow("printf") << "/r/comp.%05d.dpx"
                            << "/r/comp.#####.dpx"
                            << "/r/comp.%05d.dpx"
                            << "/r/comp.01001.dpx";
    QTest::newRow("plain number") << "/r/a.#.png"
                                  << "/r/a.#.png"
                                  << "/r/a.%d.png"
                                  << "/r/a.1001.png";
    QTest::newRow("plain printf") << "/r/a.%d.png"
                                  << "/r/a.#.png"
                                  << "/r/a.%d.png"
                                  << "/r/a.1001.png";
    // Each run of digits is converted separately, the folder's as well as the file's. 1001 is
    // wider than both 2 and 3, so both runs print all four digits: "v1001/a_1001".
    QTest::newRow("pattern in the folder too") << "/r/v##/a_%03d.tif"
                                               << "/r/v##/a_###.tif"
                                               << "/r/v%02d/a_%03d.tif"
                                               << "/r/v1001/a_1001.tif";
}

void TestViewerCommand::frames() {
    QFETCH(QString, pattern);
    QFETCH(QString, sequence);
    QFETCH(QString, printf);
    QFETCH(QString, file);
    const ViewerFrames f = viewer_frames(pattern, 1001, 1010);
    QCOMPARE(f.first, 1001);
    QCOMPARE(f.last, 1010);
    QCOMPARE(f.sequence, sequence);
    QCOMPARE(f.printf, printf);
    QCOMPARE(f.file, file);
}

void TestViewerCommand::arguments_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("platform");
    // The platform decides how the command is split into words. In the Windows row, backslashes
    // inside double quotes stay as written.
    QTest::addColumn<QStringList>("expected"); // empty with `refused` for none
    QTest::addColumn<bool>("refused");
    const int posix = int(Platform::Linux);
    const int windows = int(Platform::Windows);
    QTest::newRow("djv") << "djv {sequence}"
                         << "/r/c.####.exr" << posix << QStringList{"djv", "/r/c.####.exr"}
                         << false;
    QTest::newRow("rv with range")
        << "rv {printf} -in {first} -out {last}"
        << "/r/c.####.exr" << posix
        << QStringList{"rv", "/r/c.%04d.exr", "-in", "1001", "-out", "1010"} << false;
    // The command is split into words before any placeholder is filled. Because of that order,
    // spaces, quotes and semicolons that come from the path never create new words.
    QTest::newRow("spaces in the path stay one word")
        << "viewer {file}"
        << "/my renders/shot 1/c.####.exr" << posix
        << QStringList{"viewer", "/my renders/shot 1/c.1001.exr"} << false;
    QTest::newRow("quotes and semicolons in the path are text")
        << "viewer {sequence}"
        << "/r/it's \"x\"; rm -rf ~/c.####.exr" << posix
        << QStringList{"viewer", "/r/it's \"x\"; rm -rf ~/c.####.exr"} << false;
    QTest::newRow("percent in the path")
        << "viewer {printf}"
        << "/r/100%/c.####.exr" << posix << QStringList{"viewer", "/r/100%/c.%04d.exr"} << false;
    // Text put in from the path is not scanned again, so the path's own "{first}" survives while
    // the command's {last} becomes 1010.
    QTest::newRow("braces in the path are not filled again")
        << "viewer {file} {last}"
        << "/r/{first}/c.####.exr" << posix
        << QStringList{"viewer", "/r/{first}/c.1001.exr", "1010"} << false;
    QTest::newRow("placeholder inside a word")
        << "viewer --frames={first}-{last} --in={file}"
        << "/r/c.####.exr" << posix
        << QStringList{"viewer", "--frames=1001-1010", "--in=/r/c.1001.exr"} << false;
    // In "{{first}}" only the inner braces form a placeholder, which gives "{1001}". Names that
    // are not known pass through unchanged.
    QTest::newRow("unknown placeholders stay")
        << "viewer {unknown} {fps} {{first}}"
        << "/r/c.####.exr" << posix << QStringList{"viewer", "{unknown}", "{fps}", "{1001}"}
        << false;
    QTest::newRow("quoted words of the command")
        << "'/opt/my viewer/bin/v' \"--title=shot {first}\" {file}"
        << "/r/c.####.exr" << posix
        << QStringList{"/opt/my viewer/bin/v", "--title=shot 1001", "/r/c.1001.exr"} << false;
    QTest::newRow("windows program path in quotes")
        << "\"C:\\Program Files\\djv\\djv.exe\" {sequence}"
        << "D:/r/c.####.exr" << windows
        << QStringList{"C:\\Program Files\\djv\\djv.exe", "D:/r/c.####.exr"} << false;
    // A blank command gives an empty list rather than a refusal. Only the unclosed quote below
    // returns no value.
    QTest::newRow("empty command") << "   "
                                   << "/r/c.####.exr" << posix << QStringList{} << false;
    QTest::newRow("unclosed quote") << "viewer '{file}"
                                    << "/r/c.####.exr" << posix << QStringList{} << true;
}

void TestViewerCommand::arguments() {
    QFETCH(QString, command);
    QFETCH(QString, pattern);
    QFETCH(int, platform);
    QFETCH(QStringList, expected);
    QFETCH(bool, refused);
    const auto args =
        viewer_arguments(command, viewer_frames(pattern, 1001, 1010), Platform(platform));
    // A refusal is an absent optional. The argument list is compared only when one exists.
    QCOMPARE(!args.has_value(), refused);
    if (args)
        QCOMPARE(*args, expected);
}

// The fake viewer writes its arguments and its process group; it runs on after
// start_viewer returns, in a group that is not ours.
void TestViewerCommand::viewer_starts_detached_in_its_own_group() {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("viewer.sh"));
    const QString out = dir.filePath(QStringLiteral("argv.txt"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script prints one argument per line into a temporary file, appends its process group id,
    // then renames the file. The output file therefore appears only when it is complete, which the
    // polling below relies on.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
            "ps -o pgid= -p $$ | tr -d ' ' >> \"$0.tmp\"\nmv \"$0.tmp\" \"" +
            QFile::encodeName(out) + "\"\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The space in the path stays inside one argument. With range 7 to 9, {file} is frame 7 padded
    // to four digits, "c.0007.exr".
    const auto args = viewer_arguments(script + QStringLiteral(" {file} -in {first}"),
                                       viewer_frames(QStringLiteral("/r/a b/c.####.exr"), 7, 9));
    QVERIFY(args);
    // An empty string means the launch succeeded. The viewer keeps running after the call returns,
    // so its output file is polled for.
    QCOMPARE(start_viewer(*args), QString());
    QTRY_VERIFY(QFile::exists(out));
    QFile r(out);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(r.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.mid(0, 3), (QStringList{"/r/a b/c.0007.exr", "-in", "7"}));
    QCOMPARE(lines.size(), 4);
    // The fourth line is the viewer's process group. It must be a real id and differ from this
    // test's own group.
    QVERIFY(lines[3].toLongLong() > 1);
    QVERIFY(lines[3].toLongLong() != qint64(::getpgrp()));
}

void TestViewerCommand::missing_viewer_says_why() {
    // A program that does not exist and an empty argument list each return a non-empty reason.
    QVERIFY(!start_viewer({QStringLiteral("/nonexistent/viewer"), QStringLiteral("x")}).isEmpty());
    QVERIFY(!start_viewer({}).isEmpty());
}

QTEST_GUILESS_MAIN(TestViewerCommand)
#include "test_viewer_command.moc"
