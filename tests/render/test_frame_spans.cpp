/*
 * Tests frame_spans and frame_ranges_text on the same rows. Input may be unsorted and may repeat
 * frames; both results come out sorted, with runs of consecutive frames merged.
 */
#include "common/test_env.h"
#include "core/render/frame_spans.h"

#include <QCoreApplication>
#include <QtTest>
#include <climits>

using namespace morvane;

// Frames as runs of consecutive frames and as compact text.
class TestFrameSpans : public QObject {
    Q_OBJECT

private slots:
    void ranges_data() {
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<FrameSpan>>("spans");
        // 1001 to 1003 is one run, and the lone 1007 becomes a span of one frame.
        QTest::newRow("runs") << QList<int>{1001, 1002, 1003, 1007} << "1001-1003,1007"
                              << QList<FrameSpan>{{1001, 1003}, {1007, 1007}};
        // The repeated 4 is counted once.
        QTest::newRow("unsorted, repeats")
            << QList<int>{5, 3, 4, 4, 9, 8} << "3-5,8-9" << QList<FrameSpan>{{3, 5}, {8, 9}};
        // Negative ends are written with their minus sign, so "-5--3" is one span.
        QTest::newRow("negative") << QList<int>{-1, -5, -4, -3} << "-5--3,-1"
                                  << QList<FrameSpan>{{-5, -3}, {-1, -1}};
        QTest::newRow("across zero") << QList<int>{-1, 0, 1} << "-1-1" << QList<FrameSpan>{{-1, 1}};
        // The extremes are sorted and each stays a span of one frame.
        QTest::newRow("int limits") << QList<int>{INT_MAX, INT_MIN} << "-2147483648,2147483647"
                                    << QList<FrameSpan>{{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
        QTest::newRow("none") << QList<int>{} << "" << QList<FrameSpan>{};
    }

    void ranges() {
        QFETCH(QList<int>, frames);
        QFETCH(QString, text);
        QFETCH(QList<FrameSpan>, spans);
        QCOMPARE(frame_ranges_text(frames), text);
        QCOMPARE(frame_spans(frames), spans);
    }
};

MORVANE_TEST_MAIN(TestFrameSpans, QCoreApplication)
#include "test_frame_spans.moc"
