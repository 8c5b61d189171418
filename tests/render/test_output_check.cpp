/*
 * Checks how rendered output is matched to frames: frame_file_path fills frame-number patterns,
 * check_output_files judges a frame range against files on disk, and check_job_outputs first reads
 * the path, views and Write nodes from a script. The file-based rows create real files in a
 * QTemporaryDir through make_file. run_start is taken before any file exists, so fresh files count
 * as written during the run, and chosen files get modification times older or newer than that.
 * Each row states the expected verdict, the frames found missing and the reason text, which is
 * empty unless the verdict is Unverifiable.
 */
#include "common/test_env.h"
#include "core/render/output_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace morvane;

Q_DECLARE_METATYPE(morvane::OutputVerdict)
Q_DECLARE_METATYPE(morvane::Platform)

namespace {

// Creates `path` with `bytes`, its modification time moved back by `age_s` seconds (ahead when
// negative).
bool make_file(const QString& path, const QByteArray& bytes, int age_s) {
    // Parent folders are made first so entries such as "0001/a.0001.exr" or "a.0002.exr/x" can be
    // created; the latter leaves a folder where a frame file is expected.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as failure, so an empty QByteArray for the ":empty" rows still succeeds
    // with zero bytes written.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    // The write must reach the file before its time is set, or closing would touch it again.
    if (!f.flush())
        return false;
    // A zero age keeps the time the write itself gave the file.
    if (age_s == 0)
        return true;
    // The new time is counted from now: age 3600 puts it an hour back, and -86400 puts it a day
    // ahead.
    return f.setFileTime(QDateTime::currentDateTime().addSecs(-age_s),
                         QFileDevice::FileModificationTime);
}

} // namespace

// Which frames of a render left their files, with real files in a temporary folder.
class TestOutputCheck : public QObject {
    Q_OBJECT

private slots:
    // Each "#" run sets a minimum width and %0Nd pads as printf does. With ### and frame 1001 the
    // result is still 1001. The minus sign takes one of the places, so #### with -1 gives -001,
    // while -1234 runs to five characters. Every hash run is replaced, while %V, %b and paths with
    // no pattern come back unchanged.
    void frame_file_path_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QString>("file");
        QTest::newRow("hashes") << "/o/a.####.exr" << 1 << "/o/a.0001.exr";
        QTest::newRow("hashes, wider frame") << "/o/a.###.exr" << 1001 << "/o/a.1001.exr";
        QTest::newRow("one hash") << "/o/a.#.exr" << 7 << "/o/a.7.exr";
        QTest::newRow("printf zero") << "/o/a.%04d.exr" << 42 << "/o/a.0042.exr";
        QTest::newRow("printf plain") << "/o/a.%d.exr" << 42 << "/o/a.42.exr";
        QTest::newRow("printf blanks") << "/o/a.%3d.exr" << 4 << "/o/a.  4.exr";
        QTest::newRow("negative hashes") << "/o/a.####.exr" << -1 << "/o/a.-001.exr";
        QTest::newRow("negative wide") << "/o/a.####.exr" << -1234 << "/o/a.-1234.exr";
        QTest::newRow("negative printf") << "/o/a.%04d.exr" << -12 << "/o/a.-012.exr";
        QTest::newRow("negative plain") << "/o/a.%d.exr" << -3 << "/o/a.-3.exr";
        QTest::newRow("zero") << "/o/a.####.exr" << 0 << "/o/a.0000.exr";
        QTest::newRow("two patterns") << "/o/####/a.##.exr" << 5 << "/o/0005/a.05.exr";
        QTest::newRow("view and percent kept") << "/o/%V/a%b.%04d.exr" << 3 << "/o/%V/a%b.0003.exr";
        QTest::newRow("no pattern") << "/o/still.exr" << 3 << "/o/still.exr";
    }

    void frame_file_path() {
        QFETCH(QString, pattern);
        QFETCH(int, frame);
        QFETCH(QString, file);
        QCOMPARE(morvane::frame_file_path(pattern, frame), file);
    }

    // `files`: names to create, each optionally followed by ":empty", ":old" (an hour before
    // the run), ":skew" (one second before the run, inside the allowed clock skew), ":future"
    // (a day ahead of the check) or ":ahead" (one second ahead, inside the clock skew).
    void check_data() {
        // views empty means the script lists none, missing is compared as an ordered list, and
        // reason must match exactly.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("views");
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<OutputVerdict>("verdict");
        QTest::addColumn<QList<int>>("missing");
        QTest::addColumn<QString>("reason");
        const Platform lin = Platform::Linux;
        const auto ok = OutputVerdict::Complete;
        const auto bad = OutputVerdict::Incomplete;
        const auto unv = OutputVerdict::Unverifiable;
        // Frames 1 to 3, all present and freshly written, shared by the rows that vary only the
        // path.
        const QStringList abc{"a.0001.exr", "a.0002.exr", "a.0003.exr"};

        QTest::newRow("all present")
            << "a.####.exr" << 1 << 3 << abc << QStringList() << lin << ok << QList<int>{} << "";
        QTest::newRow("one missing")
            << "a.####.exr" << 1 << 3 << QStringList{"a.0001.exr", "a.0003.exr"} << QStringList()
            << lin << bad << QList<int>{2} << "";
        QTest::newRow("one empty")
            << "a.####.exr" << 1 << 3 << QStringList{"a.0001.exr", "a.0002.exr:empty", "a.0003.exr"}
            << QStringList() << lin << bad << QList<int>{2} << "";
        // An hour-old file predates run_start, so frame 1 counts as not rendered by this run even
        // though the file exists.
        QTest::newRow("one old") << "a.####.exr" << 1 << 3
                                 << QStringList{"a.0001.exr:old", "a.0002.exr", "a.0003.exr"}
                                 << QStringList() << lin << bad << QList<int>{1} << "";
        // One second before run_start still passes, so a small clock difference is tolerated; the
        // ":ahead" row shows the same on the later side, while a day ahead fails.
        QTest::newRow("clock skew")
            << "a.####.exr" << 1 << 2 << QStringList{"a.0001.exr:skew", "a.0002.exr"}
            << QStringList() << lin << ok << QList<int>{} << "";
        QTest::newRow("dated a day ahead")
            << "a.####.exr" << 1 << 3
            << QStringList{"a.0001.exr", "a.0002.exr:future", "a.0003.exr"} << QStringList() << lin
            << bad << QList<int>{2} << "";
        QTest::newRow("dated a second ahead")
            << "a.####.exr" << 1 << 2 << QStringList{"a.0001.exr:ahead", "a.0002.exr"}
            << QStringList() << lin << ok << QList<int>{} << "";
        // A movie pattern has no frame number, so one file stands for the whole range, and when it
        // fails every frame from 1 to 3 is missing.
        QTest::newRow("movie dated ahead")
            << "m.mov" << 1 << 3 << QStringList{"m.mov:future"} << QStringList() << lin << bad
            << QList<int>{1, 2, 3} << "";
        QTest::newRow("a folder is not a frame")
            << "a.####.exr" << 1 << 2 << QStringList{"a.0001.exr", "a.0002.exr/x"} << QStringList()
            << lin << bad << QList<int>{2} << "";
        QTest::newRow("printf padding")
            << "b.%04d.exr" << 9 << 10 << QStringList{"b.0009.exr", "b.0010.exr"} << QStringList()
            << lin << ok << QList<int>{} << "";
        // %d gives c.10.exr for frame 10, so the zero-padded c.0010.exr does not count.
        QTest::newRow("plain numbers")
            << "c.%d.exr" << 9 << 11 << QStringList{"c.9.exr", "c.11.exr", "c.0010.exr"}
            << QStringList() << lin << bad << QList<int>{10} << "";
        // Frames -2 to 1 expect n.-002.exr, n.-001.exr, n.0000.exr and n.0001.exr; only frame 0's
        // file is absent.
        QTest::newRow("negative frames")
            << "n.####.exr" << -2 << 1 << QStringList{"n.-002.exr", "n.-001.exr", "n.0001.exr"}
            << QStringList() << lin << bad << QList<int>{0} << "";
        // Hashes in the folder name are filled too, so frame 2 wants 0002/a.0002.exr, and the file
        // placed under 0001 does not count.
        QTest::newRow("frame folders")
            << "####/a.####.exr" << 1 << 2 << QStringList{"0001/a.0001.exr", "0001/a.0002.exr"}
            << QStringList() << lin << bad << QList<int>{2} << "";
        // The out folder is never created; its frames are reported missing rather than
        // Unverifiable.
        QTest::newRow("no folder") << "out/a.####.exr" << 1 << 2 << QStringList() << QStringList()
                                   << lin << bad << QList<int>{1, 2} << "";
        QTest::newRow("movie present") << "m.mov" << 1 << 3 << QStringList{"m.mov"} << QStringList()
                                       << lin << ok << QList<int>{} << "";
        // A capital extension is still treated as a movie, so the old file fails all three frames.
        QTest::newRow("movie old, capitals")
            << "m.MP4" << 1 << 3 << QStringList{"m.MP4:old"} << QStringList() << lin << bad
            << QList<int>{1, 2, 3} << "";
        QTest::newRow("movie missing") << "m.mxf" << 5 << 6 << QStringList() << QStringList() << lin
                                       << bad << QList<int>{5, 6} << "";
        // A frame is missing when any listed view lacks it: right has no frame 2.
        QTest::newRow("views") << "v.%V.####.exr" << 1 << 2
                               << QStringList{"v.left.0001.exr", "v.left.0002.exr",
                                              "v.right.0001.exr"}
                               << QStringList{"left", "right"} << lin << bad << QList<int>{2} << "";
        // %v takes the first letter of each view, which gives the folders l and r.
        QTest::newRow("view letters")
            << "%v/v.####.exr" << 1 << 1 << QStringList{"l/v.0001.exr", "r/v.0001.exr"}
            << QStringList{"left", "right"} << lin << ok << QList<int>{} << "";
        // From here the rows cannot be judged: a view token with no views listed, a TCL
        // expression, or an unset variable. The reason names the cause and no frames are listed.
        QTest::newRow("views not listed") << "v.%V.####.exr" << 1 << 2 << abc << QStringList()
                                          << lin << unv << QList<int>{} << "视图未在脚本中定义";
        QTest::newRow("tcl") << "[file dirname [value root.name]]/a.####.exr" << 1 << 3 << abc
                             << QStringList() << lin << unv << QList<int>{} << "路径含 TCL 表达式";
        QTest::newRow("unset variable")
            << "$MORVANE_UNSET_A/a.####.exr" << 1 << 3 << abc << QStringList() << lin << unv
            << QList<int>{} << "环境变量未设置：MORVANE_UNSET_A";
        QTest::newRow("unset braced variable")
            << "${MORVANE_UNSET_B}/a.####.exr" << 1 << 3 << abc << QStringList() << lin << unv
            << QList<int>{} << "环境变量未设置：MORVANE_UNSET_B";
        QTest::newRow("unset tcl env variable")
            << "$env(MORVANE_UNSET_D)/a.####.exr" << 1 << 3 << abc << QStringList() << lin << unv
            << QList<int>{} << "环境变量未设置：MORVANE_UNSET_D";
        // An empty $env() still fails, with env given as the variable name in the reason.
        QTest::newRow("tcl env without a name")
            << "$env()/a.####.exr" << 1 << 3 << abc << QStringList() << lin << unv << QList<int>{}
            << "环境变量未设置：env";
        // On Windows %NAME% is read as a variable, and since it is unset the row is Unverifiable
        // even though a view is listed.
        QTest::newRow("unset windows variable")
            << "%MORVANE_UNSET_C%/a.%V%04d.exr" << 1 << 3 << abc << QStringList{"main"}
            << Platform::Windows << unv << QList<int>{} << "环境变量未设置：MORVANE_UNSET_C";
        // On Linux the same %HOME% form is plain text, so the file is looked for with the percent
        // signs in its name.
        QTest::newRow("percent names on linux")
            << "p%HOME%.####.exr" << 1 << 1 << QStringList{"p%HOME%.0001.exr"} << QStringList()
            << lin << ok << QList<int>{} << "";
        // INT_MIN to INT_MAX is refused for its length, with the frame cap named in the reason.
        QTest::newRow("range too long")
            << "a.####.exr" << INT_MIN << INT_MAX << QStringList() << QStringList() << lin << unv
            << QList<int>{} << "帧范围超过 1000000 帧";
        // A first frame after the last is an empty range, which is Complete with nothing missing.
        QTest::newRow("empty range") << "a.####.exr" << 3 << 1 << QStringList() << QStringList()
                                     << lin << ok << QList<int>{} << "";
    }

    void check() {
        QFETCH(QString, pattern);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QStringList, files);
        QFETCH(QStringList, views);
        QFETCH(Platform, platform);
        QFETCH(OutputVerdict, verdict);
        QFETCH(QList<int>, missing);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDateTime run_start = QDateTime::currentDateTime();
        for (const QString& entry : files) {
            // An entry without a colon gives the whole name and an empty kind, which maps to age
            // 0; every file except an ":empty" one gets two bytes.
            const QString name = entry.section(u':', 0, 0);
            const QString kind = entry.section(u':', 1);
            const int age = kind == u"old"      ? 3600
                            : kind == u"skew"   ? 1
                            : kind == u"future" ? -86400
                            : kind == u"ahead"  ? -1
                                                : 0;
            QVERIFY(make_file(dir.filePath(name), kind == u"empty" ? QByteArray() : "px", age));
        }
        // The pattern is joined to the temporary folder, so every path the check builds lies
        // inside it.
        const OutputCheck r =
            check_output_files(dir.filePath(pattern), views, first, last, run_start, platform);
        QCOMPARE(r.verdict, verdict);
        QCOMPARE(r.missing_frames, missing);
        QCOMPARE(r.reason, reason);
        // first_missing_file is checked only for Incomplete rows, where it must be a full path
        // inside the temporary folder.
        if (verdict == OutputVerdict::Incomplete)
            QVERIFY(r.first_missing_file.startsWith(dir.path()));
    }

    // The path and views come from the script: relative to its folder, a variable expanded,
    // both views of its root checked.
    void paths_and_views_read_from_the_script() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The variable is set in the test process so the script's Write path can expand it to
        // sh010.
        qputenv("MORVANE_TEST_SHOT", "sh010");
        const QString nk = dir.filePath(QStringLiteral("comp.nk"));
        {
            QFile f(nk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The Write file is relative and uses both the variable and %V, so it resolves beside
            // the script to render/sh010/a.<view>.####.exr.
            QVERIFY(f.write("Root {\n inputs 0\n first_frame 1\n last_frame 2\n"
                            " views {{left \"\"} {right \"\"}}\n}\n"
                            "Write {\n file render/$MORVANE_TEST_SHOT/a.%V.####.exr\n"
                            " name Write1\n}\n") > 0);
        }
        const QDateTime run_start = QDateTime::currentDateTime();
        for (const char* name : {"left.0001", "left.0002", "right.0001", "right.0002"}) {
            QVERIFY(
                make_file(dir.filePath(QStringLiteral("render/sh010/a.%1.exr").arg(name)), "x", 0));
        }
        // One span of frames 1 to 2 over two views makes four files to check.
        OutputCheck r = check_job_outputs(nk, QStringLiteral("Write1"), {{1, 2}}, run_start);
        QCOMPARE(r.verdict, OutputVerdict::Complete);
        QCOMPARE(r.files_checked, 4);

        // Removing one right-view file leaves frame 2 missing and makes that file's full path the
        // first missing one.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("render/sh010/a.right.0002.exr"))));
        r = check_job_outputs(nk, QStringLiteral("Write1"), {{1, 2}}, run_start);
        QCOMPARE(r.verdict, OutputVerdict::Incomplete);
        QCOMPARE(r.missing_frames, QList<int>{2});
        QCOMPARE(r.first_missing_file,
                 dir.filePath(QStringLiteral("render/sh010/a.right.0002.exr")));

        // A node name that is not in the script gives no path, so the result is Unverifiable with
        // that reason.
        r = check_job_outputs(nk, QStringLiteral("Write9"), {{1, 2}}, run_start);
        QCOMPARE(r.verdict, OutputVerdict::Unverifiable);
        QCOMPARE(r.reason, QStringLiteral("未找到 Write 节点的输出路径"));
    }

    // A job without a chosen node checks every Write node Nuke renders: disabled ones are
    // skipped, frames missing from any other node are missing, and spans are checked apart.
    void job_outputs_of_every_write_node() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString nk = dir.filePath(QStringLiteral("comp.nk"));
        // Rewrites the whole script each time, changing only B's disable line.
        auto write_script = [&](const QByteArray& b_disable) {
            QFile f(nk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("Root {\n first_frame 1\n last_frame 4\n}\n"
                            "Write {\n file a.####.exr\n name A\n}\n"
                            "Write {\n file b.####.exr\n" +
                            b_disable + " name B\n}\n") > 0);
        };
        const QDateTime run_start = QDateTime::currentDateTime();
        // A gets frames 1, 2 and 4; frame 3 is never made, and the spans skip it, so it is never
        // looked for.
        for (int frame : {1, 2, 4})
            QVERIFY(make_file(
                dir.filePath(QStringLiteral("a.%1.exr").arg(frame, 4, 10, QChar(u'0'))), "x", 0));
        // B gets frame 1 only.
        QVERIFY(make_file(dir.filePath(QStringLiteral("b.0001.exr")), "x", 0));

        write_script(" disable true\n");
        const QList<FrameSpan> spans{{1, 2}, {4, 4}};
        // With B disabled, only A's three frames inside the spans are checked.
        OutputCheck r = check_job_outputs(nk, QString(), spans, run_start);
        QCOMPARE(r.verdict, OutputVerdict::Complete);
        QCOMPARE(r.files_checked, 3);

        write_script(" disable false\n");
        // Once B is enabled, its absent frames 2 and 4 become missing for the job.
        r = check_job_outputs(nk, QString(), spans, run_start);
        QCOMPARE(r.verdict, OutputVerdict::Incomplete);
        QCOMPARE(r.missing_frames, (QList<int>{2, 4}));
        // The node chosen is checked whatever the others hold.
        QCOMPARE(check_job_outputs(nk, QStringLiteral("A"), spans, run_start).verdict,
                 OutputVerdict::Complete);

        // A node named for the render is checked even when disabled.
        write_script(" disable true\n");
        // B still lacks frames 2 and 4, so the forced check fails.
        QCOMPARE(check_job_outputs(nk, QStringLiteral("B"), spans, run_start).verdict,
                 OutputVerdict::Incomplete);
    }
};

MORVANE_TEST_MAIN(TestOutputCheck, QCoreApplication)
#include "test_output_check.moc"
