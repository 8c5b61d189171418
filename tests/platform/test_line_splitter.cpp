/*
 * Checks LineSplitter, which turns a byte stream into lines ended by LF, CR LF or a lone CR and
 * cuts lines longer than MAX_LINE into bounded parts. The split helper feeds the stream in pieces
 * at given offsets, collects the lines, then appends whatever rest() still holds. Each row is
 * compared against one expected list in several ways: fed whole, split at single offsets, and fed
 * in small or one-byte pieces. The result therefore must not depend on where reads end.
 */
#include "common/test_env.h"
#include "core/platform/line_splitter.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

namespace {

constexpr qsizetype MAX = LineSplitter::MAX_LINE;

QByteArray a(qsizetype n) {
    return QByteArray(n, 'a');
}

// Feeds `stream` in the given pieces; the lines, then the rest (if any) as a last entry.
QList<QByteArray> split(const QByteArray& stream, const QList<qsizetype>& cuts) {
    LineSplitter splitter;
    QList<QByteArray> got;
    qsizetype from = 0;
    for (qsizetype at : cuts) {
        splitter.feed(stream.mid(from, at - from), got);
        from = at;
    }
    splitter.feed(stream.mid(from), got);
    // An unended final line comes back from rest() as an extra last entry. A stream that finishes
    // with a line end adds nothing here.
    if (auto rest = splitter.rest())
        got.append(*rest);
    return got;
}

} // namespace

// Long lines are cut into bounded parts, wherever the reads happen to split the stream.
class TestLineSplitter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void line_ends_data();
    void line_ends();
    void long_lines_data();
    void long_lines();
};

void TestLineSplitter::line_ends_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("lines"); // the rest last, when there is one
    using L = QList<QByteArray>;
    QTest::newRow("each kind of end") << QByteArray("a\nb\r\nc\rd") << L{"a", "b", "c", "d"};
    QTest::newRow("blank lines") << QByteArray("\n\r\n\r\rx\n") << L{"", "", "", "", "x"};
    // "\n\r" is not merged into one end: the LF ends "a" and the CR then ends an empty line.
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb\n") << L{"a", "", "b"};
    // In "\r\r\n" the first CR ends "a" alone and the CR LF pair after it ends one empty line, so
    // only a CR directly followed by LF counts as a pair.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << L{"a", "", "b"};
    QTest::newRow("ends last") << QByteArray("a\r\n") << L{"a"};
    QTest::newRow("nothing") << QByteArray() << L{};
}

void TestLineSplitter::line_ends() {
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(split(stream, {}), lines);
    // Any read may end anywhere, a "\r\n" pair included.
    for (qsizetype at = 1; at < stream.size(); ++at)
        QCOMPARE(split(stream, {at}), lines);
    QList<qsizetype> bytes;
    for (qsizetype at = 1; at < stream.size(); ++at)
        bytes.append(at);
    QCOMPARE(split(stream, bytes), lines);
}

void TestLineSplitter::long_lines_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("lines"); // the rest last, when there is one
    using L = QList<QByteArray>;
    const QByteArray e_acute = "\xc3\xa9";      // é
    const QByteArray zhong = "\xe4\xb8\xad";    // 中
    const QByteArray grin = "\xf0\x9f\x98\x80"; // U+1F600
    // A line of exactly MAX bytes stays whole, and its end does not add an empty line after it.
    QTest::newRow("exactly 64 KiB") << a(MAX) + "\n" << L{a(MAX)};
    QTest::newRow("exactly 64 KiB without end") << a(MAX) << L{a(MAX)};
    // MAX+1 bytes become one full part of MAX bytes and a one-byte part "a".
    QTest::newRow("64 KiB + 1") << a(MAX + 1) + "\nb\n" << L{a(MAX), "a", "b"};
    QTest::newRow("64 KiB + 1 without end") << a(MAX + 1) << L{a(MAX), "a"};
    // 2*MAX bytes give two full parts, and the end after the second part adds no empty third line.
    QTest::newRow("two full parts, no empty line") << a(2 * MAX) + "\n" << L{a(MAX), a(MAX)};
    // Right after a full part, the line end closes that part instead of starting an empty line. In
    // the "blank line" row the CR does this, and the CR LF after it ends one real blank line.
    QTest::newRow("CR LF right at the cut") << a(MAX) + "\r\nb\n" << L{a(MAX), "b"};
    QTest::newRow("lone CR at the cut") << a(MAX) + "\rb\n" << L{a(MAX), "b"};
    QTest::newRow("CR LF one past the cut") << a(MAX + 1) + "\r\nb" << L{a(MAX), "a", "b"};
    QTest::newRow("blank line after a full line") << a(MAX) + "\r\r\n" << L{a(MAX), QByteArray()};
    // The cut keeps multibyte characters whole. After MAX-1 ASCII bytes the 2-byte character would
    // straddle the cut, so the part ends at MAX-1 bytes and the character starts the next part.
    QTest::newRow("2-byte char across the cut") << a(MAX - 1) + e_acute + "\n"
                                                << L{a(MAX - 1), e_acute};
    QTest::newRow("3-byte char, one byte before the cut") << a(MAX - 1) + zhong + "\n"
                                                          << L{a(MAX - 1), zhong};
    // Two of the character's three bytes fall before the cut and one after, so the part stops at
    // MAX-2 bytes. The unended remainder, the character plus "x", comes back from rest().
    QTest::newRow("3-byte char, two bytes before the cut")
        << a(MAX - 2) + zhong + "x" << L{a(MAX - 2), zhong + "x"};
    QTest::newRow("4-byte char, three bytes before the cut") << a(MAX - 3) + grin + "\n"
                                                             << L{a(MAX - 3), grin};
    // The 2-byte character ends exactly at byte MAX, so nothing straddles the cut and the part
    // keeps the full MAX bytes.
    QTest::newRow("char ending right at the cut") << a(MAX - 2) + e_acute + "b\n"
                                                  << L{a(MAX - 2) + e_acute, "b"};
    // Continuation bytes without a lead byte form no character to keep whole, so the cut falls at
    // MAX bytes as it does for ASCII.
    QTest::newRow("stray continuation bytes are cut anywhere") << a(MAX - 1) + "\x80\x80\n"
                                                               << L{a(MAX - 1) + "\x80", "\x80"};
    QByteArray chinese;
    for (int i = 0; i < 30000; ++i)
        chinese += zhong;
    // 21845 characters fill 65535 bytes; the next one would straddle the cut.
    QTest::newRow("Chinese text") << chinese + "\n"
                                  << L{chinese.left(21845 * 3), chinese.mid(21845 * 3)};
}

void TestLineSplitter::long_lines() {
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(split(stream, {}), lines);
    // Reads that end just before, at or after the cut, or that come in small pieces.
    for (qsizetype at = MAX - 4; at <= MAX + 4; ++at) {
        if (at < stream.size())
            QCOMPARE(split(stream, {at}), lines);
    }
    QList<qsizetype> small;
    // Offsets every 1000 bytes do not line up with MAX, so the cut falls inside a piece rather
    // than at a piece boundary.
    for (qsizetype at = 1000; at < stream.size(); at += 1000)
        small.append(at);
    QCOMPARE(split(stream, small), lines);
    QList<qsizetype> bytes;
    // Sixteen one-byte pieces around the cut, capped at the stream's end. The bytes before and
    // after are fed as two large pieces.
    for (qsizetype at = MAX - 8; at < std::min(stream.size(), MAX + 8); ++at)
        bytes.append(at);
    QCOMPARE(split(stream, bytes), lines);
}

MORVANE_TEST_MAIN(TestLineSplitter, QCoreApplication)
#include "test_line_splitter.moc"
