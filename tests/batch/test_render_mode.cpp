/*
 * Checks that each render mode converts to its stored string and back, that matching is exact, and
 * that reading the mode from a settings file falls back to parallel when the key is absent or its
 * value names no mode.
 */
#include "common/test_env.h"
#include "core/batch/render_mode.h"
#include "core/settings/settings_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

// The render mode and the values the settings store keeps for it.
class TestRenderMode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stored_values_data();
    void stored_values();
    void read_from_settings_data();
    void read_from_settings();
};

void TestRenderMode::stored_values_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("mode"); // -1: names no mode
    QTest::newRow("parallel") << "parallel" << int(RenderMode::Parallel);
    QTest::newRow("sequential") << "sequential" << int(RenderMode::Sequential);
    QTest::newRow("slurm") << "slurm" << int(RenderMode::Slurm);
    // Matching is case-sensitive: a capitalised mode name maps to no mode.
    QTest::newRow("letter case counts") << "Slurm" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("other") << "farm" << -1;
}

void TestRenderMode::stored_values() {
    QFETCH(QString, value);
    QFETCH(int, mode);
    const std::optional<RenderMode> got = render_mode_from_value(value);
    // An empty result becomes -1, so one comparison covers both known and unknown values.
    QCOMPARE(got ? int(*got) : -1, mode);
    // Known values must round-trip: the mode's stored string equals the text it was read from.
    if (got)
        QCOMPARE(render_mode_value(*got), value);
}

void TestRenderMode::read_from_settings_data() {
    QTest::addColumn<QVariant>("stored"); // invalid: none stored
    QTest::addColumn<int>("mode");
    QTest::newRow("none stored") << QVariant() << int(RenderMode::Parallel);
    QTest::newRow("sequential") << QVariant(QStringLiteral("sequential"))
                                << int(RenderMode::Sequential);
    QTest::newRow("slurm") << QVariant(QStringLiteral("slurm")) << int(RenderMode::Slurm);
    QTest::newRow("unknown value")
        << QVariant(QStringLiteral("cloud")) << int(RenderMode::Parallel);
}

void TestRenderMode::read_from_settings() {
    QFETCH(QVariant, stored);
    QFETCH(int, mode);
    // A fresh INI file for each row keeps every row apart from the others and from any other
    // settings.
    QTemporaryDir dir;
    QSettings s(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // An invalid QVariant means the key is left unset, so nothing is written.
    if (stored.isValid())
        s.setValue(QLatin1String(keys::RENDER_MODE), stored);
    QCOMPARE(int(read_render_mode(s)), mode);
}

MORVANE_TEST_MAIN(TestRenderMode, QCoreApplication)
#include "test_render_mode.moc"
