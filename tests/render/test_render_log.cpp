/*
 * Checks the render log: path and line formats under a fixed time, how names with line feeds are
 * quoted on each platform, strict and lenient UTF-8 encoding, and how raw child-output bytes are
 * added to a log buffer. It also checks that appends fail quietly when the folder is missing and
 * keep lines whole when two threads write at once.
 */
#include "common/test_env.h"
#include "core/render/render_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <thread>

using namespace morvane;

class TestRenderLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void line_formats();
    void header_appends_per_start();
    void encoding_rules();
    void output_line_bytes_data();
    void output_line_bytes();
    void output_line_bytes_in_any_mix();
    void unwritable_folder_is_ignored();
    void parallel_appends_keep_lines_whole();
};

void TestRenderLog::line_formats() {
    // A fixed date and time makes every formatted line exact.
    const QDateTime t(QDate(2024, 5, 31), QTime(23, 59, 7));
    QCOMPARE(render_log_path(QStringLiteral("/d"), t),
             QStringLiteral("/d/batch_render_2024-05-31.log"));
    QCOMPARE(window_header_line(t),
             QStringLiteral("##########  Session 2024-05-31 23:59:07  ##########"));
    QCOMPARE(message_line(QStringLiteral("已清空所有任务"), t),
             QStringLiteral("[23:59:07] 已清空所有任务"));
    QCOMPARE(render_header_line(QStringLiteral("a.nk"), t),
             QStringLiteral("=== Render a.nk \u2014 2024-05-31 23:59:07 ==="));
    // A line feed in a name or an argument leaves each of them one line.
    QCOMPARE(render_header_line(QStringLiteral("a\nb.nk"), t, Platform::Linux),
             QStringLiteral("=== Render $'a\\nb.nk' \u2014 2024-05-31 23:59:07 ==="));
    // Windows spells the line feed as <U+000A>, while Linux and macOS use $'...' with backslash
    // escapes, including for a \r\n pair inside a command argument.
    QCOMPARE(render_header_line(QStringLiteral("a\nb.nk"), t, Platform::Windows),
             QStringLiteral("=== Render a<U+000A>b.nk \u2014 2024-05-31 23:59:07 ==="));
    QCOMPARE(command_line({QStringLiteral("nuke"), QStringLiteral("a\r\nb.nk")}, Platform::MacOS),
             QStringLiteral("CMD: nuke $'a\\r\\nb.nk'"));
    // The return code is logged as the text it was given, here "-9".
    QCOMPARE(done_line(QStringLiteral("-9"), 3),
             QStringLiteral("=== Done (ret=-9) \u2014 rendered: 3 ==="));
}

void TestRenderLog::header_appends_per_start() {
    QTemporaryDir dir;
    // The file name follows the current date while each header carries its own time, so both
    // headers land in one file.
    const QString path = render_log_path(dir.path(), QDateTime::currentDateTime());
    QVERIFY(write_window_header(path, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))));
    QVERIFY(write_window_header(path, QDateTime(QDate(2024, 1, 2), QTime(6, 7, 8))));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each call appends a blank line and then the header, keeping what was already there.
    QCOMPARE(f.readAll(), QByteArray("\n##########  Session 2024-01-02 03:04:05  ##########\n"
                                     "\n##########  Session 2024-01-02 06:07:08  ##########\n"));
}

void TestRenderLog::encoding_rules() {
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b 镜头");
    // A lone high surrogate makes strict encoding return nothing, while lenient encoding drops it
    // and keeps the rest.
    QVERIFY(!encode_for_log(lone, Encoding::Strict));
    QCOMPARE(*encode_for_log(lone, Encoding::Lenient), QByteArray("ab 镜头"));
    // A proper surrogate pair passes strict encoding as ordinary UTF-8.
    const QString pair = QString::fromUcs4(U"x\U0001F600y");
    QCOMPARE(*encode_for_log(pair, Encoding::Strict), pair.toUtf8());
}

void TestRenderLog::output_line_bytes_data() {
    QTest::addColumn<QByteArray>("raw");
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"ASCII", "Frame 1 (1 of 3)"},
        {"empty", ""},
        {"Chinese", "\xe8\xbf\x9b\xe5\xba\xa6. Writing /\xe9\x95\x9c\xe5\xa4\xb4/a.exr"},
        {"four-byte character", "x\xf0\x9f\x8e\xac y"},
        {"highest character", "\xf4\x8f\xbf\xbf"},
        {"noncharacters", "\xef\xbf\xbe \xef\xbf\xbf \xef\xb7\x90"},
        {"byte order mark first", "\xef\xbb\xbf"
                                  "Frame 1"},
        {"byte order mark later", "a\xef\xbb\xbf"},
        {"invalid bytes", "bad \xff\xfe end"},
        {"lone continuation", "a\x80"
                              "b"},
        {"overlong slash", "\xc0\xaf"},
        {"overlong three bytes", "\xe0\x80\xaf"},
        {"surrogate", "\xed\xa0\x80"},
        {"above the last character", "\xf4\x90\x80\x80"},
        {"cut short at the end", "a\xe8\xbf"},
        {"cut short inside", "a\xe8\xbf"
                             "b"},
        {"latin-1 text", "caf\xe9"},
    };
    for (const auto& [name, raw] : cases)
        QTest::newRow(name) << raw;
}

// A line of output is logged as its decoded text would be, whichever way it is written.
void TestRenderLog::output_line_bytes() {
    QFETCH(QByteArray, raw);
    QByteArray out = "head:";
    // Bytes already in the buffer must stay in front of the added line.
    add_output_line(out, raw);
    // The expected bytes are the line decoded by fromLocal8Bit and then re-encoded leniently.
    QCOMPARE(out, "head:" + *encode_for_log(QString::fromLocal8Bit(raw), Encoding::Lenient));
}

// Lines of valid and broken pieces in any order, across the sixteen-byte blocks that the check
// takes at a time: the bytes are logged as they are exactly when decoding gives them back.
void TestRenderLog::output_line_bytes_in_any_mix() {
    const QList<QByteArray> pieces = {
        "a", ".", " ", "\xc3\xa9", "\xe8\xbf\x9b", "\xe5\xba\xa6", "\xc2\x80", "\xdf\xbf",
        "\xee\x80\x80", "\xef\xbf\xbe", "\xf0\x9f\x8e\xac", "\xe0\xa0\x80", "\xed\x9f\xbf",
        "\xef\xbb\xbf",
        // broken: a surrogate, overlong forms, stray bytes, a cut sequence, above U+10FFFF
        "\xed\xa0\x80", "\xe0\x80\xaf", "\xc0\xaf", "\xff", "\x80", "\xe8\xbf", "\xf4\x90\x80\x80"};
    // The first 14 pieces are valid. Even rounds draw only from them and odd rounds from all 21,
    // so half the lines are valid throughout and half may hold broken bytes.
    const qsizetype valid = 14;
    // A fixed seed makes the 20000 lines the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        const bool broken = round % 2;
        QByteArray raw;
        // Each line has 0 to 39 pieces, and zero gives an empty line.
        for (int k = int(random() % 40); k > 0; --k)
            raw += pieces[qsizetype(random() % (broken ? pieces.size() : valid))];
        QByteArray out;
        add_output_line(out, raw);
        QCOMPARE(out, *encode_for_log(QString::fromLocal8Bit(raw), Encoding::Lenient));
    }
}

void TestRenderLog::unwritable_folder_is_ignored() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/sub/x.log"));
    // Missing parent folders are not created: the append reports failure and no file appears.
    QVERIFY(!append_log(path, QStringLiteral("line\n"), Encoding::Lenient));
    QVERIFY(!QFile::exists(path));
}

void TestRenderLog::parallel_appends_keep_lines_whole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.log"));
    // Each thread appends 500 lines made of 200 copies of its own letter.
    auto writer = [&](char tag) {
        const QString line = QString(200, QChar::fromLatin1(tag)) + u'\n';
        for (int i = 0; i < 500; ++i)
            append_log(path, line, Encoding::Lenient);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // 1000 lines plus the empty piece after the final line feed. A line mixing letters, or of
    // another length, would mean two appends interleaved.
    QCOMPARE(lines.size(), 1001);
    for (qsizetype i = 0; i < 1000; ++i)
        QVERIFY(lines[i] == QByteArray(200, 'a') || lines[i] == QByteArray(200, 'b'));
}

MORVANE_TEST_MAIN(TestRenderLog, QCoreApplication)
#include "test_render_log.moc"
