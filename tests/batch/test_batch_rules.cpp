#include "common/test_env.h"
#include "core/batch/batch_rules.h"
#include "core/platform/shell_words.h"
#include "core/platform/shutdown_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using namespace morvane;

class TestBatchRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void missing_script();
    void command_data();
    void command();
    void durations_data();
    void durations();
    void finish_texts();
    void shutdown_commands();
    void extra_arguments();
};

void TestBatchRules::rows_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int ok = int(RowCheck::Problem::None);
    QTest::newRow("reversed") << "20"
                              << "10" << ok << 10 << 20;
    QTest::newRow("both blank") << ""
                                << "" << ok << 1 << 1;
    QTest::newRow("first blank") << "  "
                                 << "5" << ok << 1 << 5;
    QTest::newRow("negative, last blank") << "-3"
                                          << "" << ok << -3 << -3;
    QTest::newRow("signs and blanks") << " +1001 "
                                      << "1100" << ok << 1001 << 1100;
    QTest::newRow("decimal first") << "12.5"
                                   << "20" << int(RowCheck::Problem::First) << 0 << 0;
    QTest::newRow("exponent last") << "1"
                                   << "1e3" << int(RowCheck::Problem::Last) << 0 << 0;
    QTest::newRow("word last") << "1"
                               << "ten" << int(RowCheck::Problem::Last) << 0 << 0;
    QTest::newRow("sign alone") << "-"
                                << "" << int(RowCheck::Problem::First) << 0 << 0;
    QTest::newRow("too large") << "99999999999"
                               << "" << int(RowCheck::Problem::First) << 0 << 0;
    // A range whose size overflows an int, and the largest range a task may span.
    QTest::newRow("range overflows int") << "-2000000000"
                                         << "2000000000" << int(RowCheck::Problem::Range) << 0 << 0;
    QTest::newRow("range just too long") << "1"
                                         << "1000001" << int(RowCheck::Problem::Range) << 0 << 0;
    QTest::newRow("longest range") << "-499999"
                                   << "500000" << ok << -499999 << 500000;
}

void TestBatchRules::rows() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, problem);
    QFETCH(int, from);
    QFETCH(int, to);
    QTemporaryDir d;
    const QString nk = d.filePath("a.nk");
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const RowCheck c = check_row(4, {nk, first, last, QStringLiteral(" Write1 ")});
    QCOMPARE(int(c.problem), problem);
    if (problem == int(RowCheck::Problem::None)) {
        QCOMPARE(c.job.first, from);
        QCOMPARE(c.job.last, to);
        QCOMPARE(c.frames, to - from + 1);
        QCOMPARE(c.job.row, 4);
        QCOMPARE(c.job.node, QStringLiteral("Write1"));
        QCOMPARE(c.job.nk, nk);
    }
}

void TestBatchRules::missing_script() {
    QCOMPARE(check_row(0, {"", "1", "2", ""}).problem, RowCheck::Problem::Script);
    QCOMPARE(check_row(0, {"/no/such/file.nk", "x", "2", ""}).problem, RowCheck::Problem::Script);
    QCOMPARE(check_row(0, {QDir::tempPath(), "1", "2", ""}).problem, RowCheck::Problem::Script);
}

void TestBatchRules::command_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("env"); // "-" for unset
    QTest::addColumn<int>("platform");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("on_path");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<int>("check");
    const int L = int(Platform::Linux), W = int(Platform::Windows);
    const int ok = int(CommandCheck::Ok), missing = int(CommandCheck::MissingFile),
              path = int(CommandCheck::NotOnPath);
    QTest::newRow("field path exists") << "/opt/Nuke/Nuke16"
                                       << "-" << L << true << false << "/opt/Nuke/Nuke16" << ok;
    QTest::newRow("field path gone") << "/opt/Nuke/Nuke16"
                                     << "-" << L << false << true << "/opt/Nuke/Nuke16" << missing;
    QTest::newRow("field kept untrimmed") << " nuke "
                                          << "-" << L << false << true << " nuke " << ok;
    QTest::newRow("env") << ""
                         << "Nuke15" << L << false << true << "Nuke15" << ok;
    QTest::newRow("default not on path") << ""
                                         << "-" << L << false << false << "nuke" << path;
    QTest::newRow("windows backslash") << "C:\\Nuke\\Nuke.exe"
                                       << "-" << W << true << false << "C:\\Nuke\\Nuke.exe" << ok;
    QTest::newRow("slash is no separator on windows")
        << "C:/Nuke/Nuke.exe"
        << "-" << W << true << false << "C:/Nuke/Nuke.exe" << path;
}

void TestBatchRules::command() {
    QFETCH(QString, field);
    QFETCH(QString, env);
    QFETCH(int, platform);
    QFETCH(bool, exists);
    QFETCH(bool, on_path);
    QFETCH(QString, cmd);
    QFETCH(int, check);
    const QString c = nuke_command(field, env == "-" ? std::nullopt : std::optional<QString>(env));
    QCOMPARE(c, cmd);
    QCOMPARE(int(check_nuke_command(
                 c, Platform(platform), [&](const QString&) { return exists; },
                 [&](const QString&) { return on_path; })),
             check);
}

void TestBatchRules::durations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << -1.0 << "-";
    QTest::newRow("nan") << std::nan("") << "-";
    QTest::newRow("zero") << 0.0 << "0.0s";
    QTest::newRow("12.34") << 12.34 << "12.3s";
    QTest::newRow("59.9") << 59.9 << "59.9s";
    QTest::newRow("60") << 60.0 << "1m00.0s";
    QTest::newRow("61") << 61.0 << "1m01.0s";
    QTest::newRow("75.5") << 75.5 << "1m15.5s";
    QTest::newRow("599.5") << 599.5 << "9m59.5s";
    QTest::newRow("3600") << 3600.0 << "1h00m00.0s";
    QTest::newRow("3725.3") << 3725.3 << "1h02m05.3s";
    QTest::newRow("90061.5") << 90061.5 << "25h01m01.5s";
    // Rounding carries into the minutes and hours.
    QTest::newRow("59.96") << 59.96 << "1m00.0s";
    QTest::newRow("119.97") << 119.97 << "2m00.0s";
    QTest::newRow("3599.96") << 3599.96 << "1h00m00.0s";
    QTest::newRow("7199.99") << 7199.99 << "2h00m00.0s";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "-";
}

void TestBatchRules::durations() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(format_duration(seconds), text);
}

void TestBatchRules::finish_texts() {
    QCOMPARE(finish_text(1, "all"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(1, "selected"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(1, "single"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(3, "selected"), QStringLiteral("选中任务渲染完成"));
    QCOMPARE(finish_text(3, "all"), QStringLiteral("全部渲染完成"));
}

void TestBatchRules::shutdown_commands() {
    using Cmd = std::pair<QString, QStringList>;
    QCOMPARE(*shutdown_command(Platform::Windows, 60), Cmd("shutdown", {"-s", "-t", "60"}));
    QCOMPARE(*shutdown_command(Platform::Linux, 60), Cmd("shutdown", {"-h", "+1"}));
    QCOMPARE(*shutdown_command(Platform::MacOS, 60), Cmd("shutdown", {"-h", "+1"}));
    QCOMPARE(*shutdown_command(Platform::Linux, 30), Cmd("shutdown", {"-h", "+1"}));
    QCOMPARE(*shutdown_command(Platform::Linux, 300), Cmd("shutdown", {"-h", "+5"}));
}

void TestBatchRules::extra_arguments() {
    const QString stored = QStringLiteral("--nukex -F \"1 2\"");
    QCOMPARE(split_user_args(stored, Platform::Linux), (QStringList{"--nukex", "-F", "1 2"}));
    QCOMPARE(split_user_args(stored, Platform::Windows), (QStringList{"--nukex", "-F", "\"1 2\""}));
    QVERIFY(!split_user_args(QStringLiteral("--nukex \"1 2"), Platform::Linux));
}

MORVANE_TEST_MAIN(TestBatchRules, QCoreApplication)
#include "test_batch_rules.moc"
