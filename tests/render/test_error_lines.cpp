/*
 * Tests classify_error_line over render output lines and its fast pre-check may_be_error_line. The
 * table sorts lines into errors, licence failures and lines that only look like errors. Each
 * matching row must also pass the pre-check. Two more tests check that the pre-check spots its
 * four-letter anchors anywhere and in any letter case, and that it turns away common render lines.
 */
#include "common/test_env.h"
#include "core/render/error_lines.h"

#include <QCoreApplication>
#include <QtTest>

using namespace morvane;

// This lets ErrorLineKind be used as a QTest column type.
Q_DECLARE_METATYPE(morvane::ErrorLineKind)

// The error classifier over lines as Nuke prints them, and lines that only look like errors.
class TestErrorLines : public QObject {
    Q_OBJECT

private slots:
    void classify_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<ErrorLineKind>("kind");
        const auto E = ErrorLineKind::Error;
        const auto L = ErrorLineKind::LicenceFailure;
        const auto N = ErrorLineKind::None;

        // A bracketed time stamp before "ERROR:" is allowed. "[Write1]" and "[2]" further down are
        // not stamps.
        QTest::newRow("stamped read error")
            << QByteArray("[ 1:38.22] ERROR: Read1: /plates/a.0001.exr: Read error: No such file "
                          "or directory")
            << E;
        QTest::newRow("utc stamp") << QByteArray("[13:41:05 UTC] ERROR: Write1: cannot write") << E;
        QTest::newRow("unknown command")
            << QByteArray("ERROR: AFXMedian1: 'AFXMedian': unknown command. This is most likely "
                          "from a corrupt .nk file, or from a missing or unlicensed plug-in. "
                          "Can't render from that Node.")
            << E;
        // Letter case does not matter, and a trailing CR LF is still accepted.
        QTest::newRow("lower case, line end") << QByteArray("error: Blur1: bad size\r\n") << E;
        QTest::newRow("leading blanks") << QByteArray("   Error: something") << E;
        // These match in the middle of a line, after a node name.
        QTest::newRow("can't open") << QByteArray("Write1: Can't open /shots/out/a.0001.exr") << E;
        QTest::newRow("node execution error")
            << QByteArray("Write1: Node execution error: out of memory") << E;
        QTest::newRow("segfault") << QByteArray("Segmentation fault (core dumped)") << E;
        QTest::newRow("worker") << QByteArray("Worker process failed: exit status 11") << E;
        QTest::newRow("licence nuke") << QByteArray("A license for nuke was not found") << L;
        QTest::newRow("licence plug-in")
            << QByteArray("[ 0:01.10] a LICENSE for nuke_r was not found on server") << L;
        QTest::newRow("licence key") << QByteArray("Invalid NukeX license key") << L;
        // When a line is both, the licence kind wins over a leading "ERROR:".
        QTest::newRow("licence over error")
            << QByteArray("ERROR: A licence for nukex_i was not found") << L;

        QTest::newRow("warning")
            << QByteArray("[19:28.55] Warning: /s/a.nk is for nuke16.0v7; this is nuke16.0v1") << N;
        // "error" inside a path does not count.
        QTest::newRow("error in a path")
            << QByteArray("Writing /shots/error_fix/a.0001.exr took 0.42 seconds") << N;
        QTest::newRow("error later in the line") << QByteArray("Read1: ERROR: not at start") << N;
        QTest::newRow("bracket not a stamp") << QByteArray("[Write1] ERROR: x") << N;
        QTest::newRow("number in brackets") << QByteArray("[2] ERROR: x") << N;
        QTest::newRow("total") << QByteArray("Total render time: 1.23 seconds") << N;
        QTest::newRow("frame") << QByteArray("Frame 1001 (1 of 100)") << N;
        QTest::newRow("opening, failing words")
            << QByteArray("Loading /opt/Nuke/plugins/OpenEXR/failsafe.so") << N;
        // Neither "licence" nor "invalid" counts on its own; the licence cases above also name
        // something as missing or invalid.
        QTest::newRow("licence expiry") << QByteArray("Licence expires on: 2026/3/18") << N;
        QTest::newRow("invalid without key") << QByteArray("Invalid frame range 10-1") << N;
        QTest::newRow("empty") << QByteArray() << N;
        QTest::newRow("short") << QByteArray("ERR") << N;
    }

    void classify() {
        QFETCH(QByteArray, line);
        QFETCH(ErrorLineKind, kind);
        QCOMPARE(classify_error_line(line), kind);
        // The pre-check must let through every line that matches.
        if (kind != ErrorLineKind::None)
            QVERIFY(may_be_error_line(line));
    }

    // Wherever an anchor of the table stands in a line, and in whichever letter case, the
    // pre-check lets the line through; the pairs it looks for first let nothing else through.
    void precheck_finds_anchors_anywhere() {
        // Each anchor is laid over 48 'x' bytes at every offset. The line either ends right after
        // the anchor or runs the full length, so both the start and end edges are tried. For
        // example, at 44 the anchor takes the last four bytes.
        const QByteArray filler(48, 'x');
        for (const char* anchor : {"erro", "FAUL", "Fail", "oPEN", "licE"}) {
            for (qsizetype at = 0; at + 4 <= filler.size(); ++at) {
                for (qsizetype size : {at + 4, filler.size()}) {
                    QByteArray line = filler.left(size);
                    line.replace(at, 4, anchor);
                    QVERIFY2(may_be_error_line(line), line.constData());
                }
            }
        }
        // These hold only two-letter pieces of the anchors, such as "rr" or "au", or near misses
        // like "rror" without its leading 'e', and none may pass.
        for (const char* pairs : {"xrrxauxaixpexic rr au ai pe ic", "xrror", "xAUx"}) {
            QByteArray line = filler;
            // The string is written over the filler from offset 3, so 'x' bytes stand on both
            // sides of it.
            line.replace(3, qsizetype(qstrlen(pairs)), pairs);
            QVERIFY2(!may_be_error_line(line), line.constData());
        }
    }

    // The pre-check turns away the lines a render prints most.
    void precheck_skips_ordinary_lines() {
        // Frame, timing, banner and bare-digit lines contain no anchor and must be turned away.
        for (const char* line : {"Writing /shots/out/comp.0001.exr took 0.42 seconds",
                                 "Frame 1 (1 of 3)", "Total render time: 1.23 seconds",
                                 "Nuke 17.1v2, 64 bit, built Sep 22 2026.", ".1.3.6.8"})
            QVERIFY2(!may_be_error_line(QByteArrayView(line)), line);
    }
};

MORVANE_TEST_MAIN(TestErrorLines, QCoreApplication)
#include "test_error_lines.moc"
