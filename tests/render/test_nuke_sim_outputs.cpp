/*
 * Runs the Nuke simulator program on small scripts and checks its exit code and output lines. The
 * checks use the same tools a batch verdict uses: classify_error_line, check_job_outputs and
 * frame_ranges_text. write_script writes a script whose "# sim:" lines set up a scenario. run_sim
 * runs the simulator to its end with merged output. count_kind counts the lines of one kind. Each
 * test works in its own temporary folder.
 */
#include "common/test_env.h"
#include "core/render/error_lines.h"
#include "core/render/output_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace morvane;

namespace {

// The simulator's path comes from a build macro.
const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);

// A script whose Write1 renders to `file` and whose "# sim:" lines are `sim`.
QString write_script(const QTemporaryDir& dir, const QString& file, const QStringList& sim) {
    // The script has a fixed name in dir, and an empty return means it could not be written in
    // full.
    const QString nk = dir.filePath(QStringLiteral("comp.nk"));
    QFile f(nk);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text;
    for (const QString& line : sim)
        text += "# sim: " + line.toUtf8() + "\n";
    // The Root node sets frames 1 to 4, and Write1 renders to file.
    text += "Root {\n first_frame 1\n last_frame 4\n}\nWrite {\n file " + file.toUtf8() +
            "\n name Write1\n}\n";
    return f.write(text) == text.size() ? nk : QString();
}

struct Run {
    // This stays -1, with no lines, when the process did not finish in time.
    int exit_code = -1;
    QList<QByteArray> lines;
};

Run run_sim(const QString& nk, const QString& range) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(SIM, {QStringLiteral("-X"), QStringLiteral("Write1"), nk, range});
    Run r;
    // On a 30 second timeout the process is killed and reaped, so it does not outlive the test.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exit_code = p.exitCode();
    // Splitting on '\n' leaves an empty last entry when the output ends with a newline.
    r.lines = p.readAll().split('\n');
    return r;
}

int count_kind(const Run& r, ErrorLineKind kind) {
    return int(std::count_if(r.lines.begin(), r.lines.end(), [kind](const QByteArray& l) {
        return classify_error_line(l) == kind;
    }));
}

} // namespace

// The simulator's file-writing scenarios, checked with the verdict building blocks: what a
// batch test will see when Nuke skips, keeps, hangs, fails once or has no licence.
class TestNukeSimOutputs : public QObject {
    Q_OBJECT

private slots:
    // A skipped frame and a frame whose old file stays behind: exit 0, one error line, and the
    // output check names both frames as missing.
    void skipped_and_old_frames() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString nk = write_script(
            dir, QStringLiteral("render/a.####.exr"),
            {"banner", "output render/a.####.exr", "fail-frame 2", "keep-frame 3", "render 1"});
        QVERIFY(!nk.isEmpty());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("render")));
        // An old frame 3 is written and dated an hour back. With keep-frame 3 it stays untouched,
        // so it is older than start and counts as missing.
        const QString old = dir.filePath(QStringLiteral("render/a.0003.exr"));
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3 && f.flush());
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
        }
        // start is taken before the run, so only files written during the run count as new.
        const QDateTime start = QDateTime::currentDateTime();
        const Run r = run_sim(nk, QStringLiteral("1-4"));
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(count_kind(r, ErrorLineKind::Error), 1);
        const QByteArray file1 = dir.filePath(QStringLiteral("render/a.0001.exr")).toUtf8();
        QVERIFY(r.lines.contains("Writing " + file1 + " took 0.00 seconds"));
        QVERIFY(r.lines.contains("Frame 3 (3 of 4)"));
        QVERIFY(!r.lines.contains("Frame 2 (2 of 4)"));

        // Frame 2 was never written and frame 3 is stale, so frames 2 and 3 are missing.
        const OutputCheck c = check_job_outputs(nk, QStringLiteral("Write1"), {{1, 4}}, start);
        QCOMPARE(c.verdict, OutputVerdict::Incomplete);
        QCOMPARE(c.missing_frames, (QList<int>{2, 3}));
        QCOMPARE(frame_ranges_text(c.missing_frames), QStringLiteral("2-3"));
        // The old file still holds its three bytes, so the simulator did not touch it.
        QCOMPARE(QFile(old).size(), 3);
    }

    // A movie is one file, written over the whole range.
    void movie_is_one_file() {
        QTemporaryDir dir;
        const QString nk =
            write_script(dir, QStringLiteral("out/clip.MOV"), {"output out/clip.MOV", "render 1"});
        const QDateTime start = QDateTime::currentDateTime();
        const Run r = run_sim(nk, QStringLiteral("1-3"));
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files),
                 QStringList{"clip.MOV"});
        QCOMPARE(check_job_outputs(nk, QStringLiteral("Write1"), {{1, 3}}, start).verdict,
                 OutputVerdict::Complete);
    }

    // The first run fails with an error line and exit 1; the next renders everything.
    void fails_once_then_renders() {
        QTemporaryDir dir;
        // "%04d" pads the sign into the width, so frame -1 becomes "-001".
        const QString nk = write_script(dir, QStringLiteral("r/%04d.exr"),
                                        {"fail-once", "output r/%04d.exr", "render 1"});
        const QDateTime start = QDateTime::currentDateTime();
        // "-1-1" is the range from frame -1 to frame 1.
        const Run first = run_sim(nk, QStringLiteral("-1-1"));
        QCOMPARE(first.exit_code, 1);
        QCOMPARE(count_kind(first, ErrorLineKind::Error), 1);
        const Run second = run_sim(nk, QStringLiteral("-1-1"));
        QCOMPARE(second.exit_code, 0);
        QCOMPARE(count_kind(second, ErrorLineKind::Error), 0);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("r/-001.exr"))));
        QCOMPARE(check_job_outputs(nk, QStringLiteral("Write1"), {{-1, 1}}, start).verdict,
                 OutputVerdict::Complete);
    }

    void licence_failure() {
        QTemporaryDir dir;
        const QString nk = write_script(dir, QStringLiteral("a.####.exr"), {"banner", "license"});
        const Run r = run_sim(nk, QStringLiteral("1-2"));
        // A licence failure exits with 100 and prints one licence line.
        QCOMPARE(r.exit_code, 100);
        QCOMPARE(count_kind(r, ErrorLineKind::LicenceFailure), 1);
    }

    // After its frames it goes silent and keeps running until it is killed.
    void hangs_after_frames() {
        QTemporaryDir dir;
        const QString nk = write_script(dir, QStringLiteral("h.####.exr"),
                                        {"output h.####.exr", "hang-after 1 60000", "render 1"});
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(SIM, {QStringLiteral("-x"), nk, QStringLiteral("1-3")});
        QVERIFY(p.waitForStarted());
        QByteArray seen;
        // This polls the output, adding to seen, until frame 1's line appears, for up to 10
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT((seen += p.readAll()).contains("Frame 1 (1 of 3)\n"), 10000);
        // Still running 500 ms later shows the process hangs instead of exiting.
        QVERIFY(!p.waitForFinished(500));
        seen += p.readAll();
        QVERIFY(!seen.contains("Frame 2"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("h.0001.exr"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("h.0002.exr"))));
        // The process is killed and reaped before the folder is removed.
        p.kill();
        QVERIFY(p.waitForFinished(10000));
    }
};

MORVANE_TEST_MAIN(TestNukeSimOutputs, QCoreApplication)
#include "test_nuke_sim_outputs.moc"
