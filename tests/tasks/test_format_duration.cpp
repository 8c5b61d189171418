/*
 * Table-driven QtTest cases fix the exact text of format_duration and format_clock. Each _data
 * slot fills named rows that pair a number of seconds with the expected text. The matching slot
 * then fetches one row at a time and compares the result. Negative and NaN input expect a dash in
 * both forms.
 */
#include "common/test_env.h"
#include "core/tasks/format_duration.h"

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <limits>

using namespace morvane;

// Elapsed times as the table shows them.
class TestFormatDuration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void durations_data();
    void durations();
    void clocks_data();
    void clocks();
};

void TestFormatDuration::durations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << -1.0 << "-";
    QTest::newRow("nan") << std::nan("") << "-";
    QTest::newRow("zero") << 0.0 << "0.0s";
    // One decimal is kept, so 12.34 loses its hundredths and reads 12.3s.
    QTest::newRow("12.34") << 12.34 << "12.3s";
    QTest::newRow("59.9") << 59.9 << "59.9s";
    // From 60 on, minutes appear and the seconds are padded to two digits, so 61 reads 1m01.0s.
    QTest::newRow("60") << 60.0 << "1m00.0s";
    QTest::newRow("61") << 61.0 << "1m01.0s";
    QTest::newRow("75.5") << 75.5 << "1m15.5s";
    QTest::newRow("599.5") << 599.5 << "9m59.5s";
    QTest::newRow("3600") << 3600.0 << "1h00m00.0s";
    QTest::newRow("3725.3") << 3725.3 << "1h02m05.3s";
    // Hours are not folded into days: 90061.5 s is 25 h, 1 min and 1.5 s.
    QTest::newRow("90061.5") << 90061.5 << "25h01m01.5s";
    // Rounding carries into the minutes and hours.
    QTest::newRow("59.96") << 59.96 << "1m00.0s";
    QTest::newRow("119.97") << 119.97 << "2m00.0s";
    QTest::newRow("3599.96") << 3599.96 << "1h00m00.0s";
    // 7199.99 rounds to 7200.0, which must carry through both the seconds and the minutes into 2h.
    QTest::newRow("7199.99") << 7199.99 << "2h00m00.0s";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "-";
}

void TestFormatDuration::durations() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(format_duration(seconds), text);
}

// Time as the live views count it.
void TestFormatDuration::clocks_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << -0.1 << "-";
    QTest::newRow("nan") << std::nan("") << "-";
    QTest::newRow("zero") << 0.0 << "0:00";
    // The clock form rounds to whole seconds, so 40.4 gives 0:40 and 59.6 gives 1:00.
    QTest::newRow("40.4") << 40.4 << "0:40";
    QTest::newRow("59.6") << 59.6 << "1:00";
    QTest::newRow("83") << 83.0 << "1:23";
    // 3599.5 rounds to 3600, which switches to the h:mm:ss form.
    QTest::newRow("3599.5") << 3599.5 << "1:00:00";
    QTest::newRow("3723") << 3723.0 << "1:02:03";
    QTest::newRow("90061") << 90061.0 << "25:01:01";
}

void TestFormatDuration::clocks() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(format_clock(seconds), text);
}

MORVANE_TEST_MAIN(TestFormatDuration, QCoreApplication)
#include "test_format_duration.moc"
