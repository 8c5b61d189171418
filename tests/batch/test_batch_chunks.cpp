#include "common/batch_harness.h"
#include "common/test_env.h"
#include "core/engine/chunks.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace morvane;
using namespace morvane::test;

// A task's range cut into chunks: the cut itself, and chunks running as jobs of their own that
// end the task together.
class TestBatchChunks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void chunks_end_the_task_together();
};

void TestBatchChunks::split_data() {
    QTest::addColumn<QList<FrameSpan>>("spans");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("chunks");
    using S = QList<FrameSpan>;
    QTest::newRow("last chunk short") << S{{1, 10}} << 3 << "1-3,4-6,7-9,10";
    QTest::newRow("even") << S{{1001, 1008}} << 4 << "1001-1004,1005-1008";
    QTest::newRow("negative frames") << S{{-5, 4}} << 4 << "-5--2,-1-2,3-4";
    QTest::newRow("chunk larger than the range") << S{{1, 5}} << 10 << "1-5";
    QTest::newRow("one frame a chunk") << S{{7, 9}} << 1 << "7,8,9";
    QTest::newRow("no chunks") << S{{1, 100}} << 0 << "1-100";
    QTest::newRow("each span apart") << S{{1, 3}, {7, 12}} << 4 << "1-3,7-10,11-12";
    QTest::newRow("at the end of int")
        << S{{2147483640, 2147483647}} << 5 << "2147483640-2147483644,2147483645-2147483647";
}

void TestBatchChunks::split() {
    QFETCH(QList<FrameSpan>, spans);
    QFETCH(int, size);
    QFETCH(QString, chunks);
    QCOMPARE(spans_text(split_into_chunks(spans, size)), chunks);
}

// Two tasks of ten frames in chunks of three on two workers: the clean one shows the count of
// all its chunks and ends 完成; in the other a frame fails, and only its chunk's missing frame
// is rendered again.
void TestBatchChunks::chunks_end_the_task_together() {
    QTemporaryDir dir;
    const QString args_file = dir.filePath(QStringLiteral("args.txt"));
    qputenv("NUKE_SIM_ARGS_FILE", args_file.toUtf8());
    auto script = [&](const QString& name, const QByteArray& extra) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("Write {\n file " + name.toUtf8() + ".####.exr\n name Write1\n}\n# sim: output " +
                name.toUtf8() + ".####.exr\n" + extra + "# sim: render 10\n");
        return path;
    };
    Batch b;
    const int clean = b.tasks_add(script(QStringLiteral("clean.nk"), ""), 1, 10);
    const int broken =
        b.tasks_add(script(QStringLiteral("broken.nk"), "# sim: fail-frame 5\n"), 1, 10);
    b.start({clean, broken}, VerdictRules{}, 3);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 2 && b.idle(), 30000);
    qunsetenv("NUKE_SIM_ARGS_FILE");

    QCOMPARE(status_text(b.tasks.at(clean).status), QStringLiteral("完成"));
    QCOMPARE(status_text(b.tasks.at(broken).status), QStringLiteral("失败 · 缺帧 1"));
    QStringList calls = called_ranges(args_file);
    std::sort(calls.begin(), calls.end());
    QCOMPARE(calls, (QStringList{"1-3", "1-3", "10", "10", "4-6", "4-6", "5", "7-9", "7-9"}));
    QVERIFY(b.notes.contains(QStringLiteral("任务2 第1次重试：帧 5")));
    QVERIFY(b.notes.contains(QStringLiteral("任务2 缺帧 1：5")));
    QVERIFY(b.stages.contains(QStringLiteral("渲染中 · 10/10")));
    QVERIFY(!b.stages.contains(QStringLiteral("渲染中 · 3/3"))); // never a chunk's own count
    QCOMPARE(b.run.done(), 20);
    QCOMPARE(b.tasks.at(clean).frames_counted, 10);
    QCOMPARE(b.tasks.at(broken).frames_counted, 9);
    QCOMPARE(b.engine().result(b.tasks.at(broken).id)->missing, 1);
}

MORVANE_TEST_MAIN(TestBatchChunks, QCoreApplication)
#include "test_batch_chunks.moc"
