#include "common/test_env.h"
#include "core/render/nuke_command.h"
#include "core/render/render_runner.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

// Line classification and stage rules, fed line by line without a process.
class TestRenderState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void command_line_data();
    void command_line();
    void lines_data();
    void lines();
    void forced_lower_stage_keeps_base();
    void failed_is_terminal();
    void watchdog_silent_child();
};

void TestRenderState::command_line_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("node and range")
        << "Write2" << 1001 << 1100
        << QStringList{"nuke", "-i", "--cont", "-X", "Write2", "/s/a.nk", "1001-1100"};
    QTest::newRow("single frame, every node")
        << "" << 1001 << 1001 << QStringList{"nuke", "-i", "--cont", "-x", "/s/a.nk", "1001"};
    QTest::newRow("negative") << "" << -5 << -1
                              << QStringList{"nuke", "-i", "--cont", "-x", "/s/a.nk", "-5--1"};
}

void TestRenderState::command_line() {
    QFETCH(QString, node);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, args);
    QCOMPARE(build_render_args(QStringLiteral("nuke"),
                               {QStringLiteral("-i"), QStringLiteral("--cont")}, node,
                               QStringLiteral("/s/a.nk"), first, last),
             args);
}

void TestRenderState::lines_data() {
    QTest::addColumn<int>("expected"); // 0: no expected frame count
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QStringList>("stages");
    QTest::newRow("repeated frame line")
        << 10 << QStringList{"Rendering frame 1", "rendering  FRAME 1", "Rendering frame 2"} << 2
        << 2 << QStringList{"渲染中 · 1/10", "渲染中 · 2/10"};
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("Rendering frame %1").arg(i);
    QTest::newRow("frames above the cap still call")
        << 2 << twelve << 2 << 12 << QStringList{}; // checked below: twelve reports ending at 2/2
    QTest::newRow("writing fall-back stops at the cap")
        << 3 << QStringList{"Writing a", "Writing b", "Writing c", "Writing d"} << 3 << 3
        << QStringList{"渲染中 · 1/3", "渲染中 · 2/3", "渲染中 · 3/3", "渲染中 · 3/3"};
    QTest::newRow("writing frame counts once")
        << 10 << QStringList{"Writing frame 5 took 1.2 seconds"} << 1 << 1
        << QStringList{"渲染中 · 1/10"};
    QTest::newRow("frame rule wins over writing") << 10 << QStringList{"Writing; Rendering frame 7"}
                                                  << 1 << 1 << QStringList{"渲染中 · 1/10"};
    // Real Nuke: one or two "Writing" lines per Write node, then "Frame N (i of n)".
    QTest::newRow("nuke format") << 3
                                 << QStringList{"Writing /o/a.0001.exr took 0.4 seconds",
                                                "Frame 1 (1 of 3)",
                                                "Writing /o/a.0002.exr .1.3",
                                                "Writing /o/a.0002.exr took 0.4 seconds",
                                                "Frame 2 (2 of 3)",
                                                "Writing /o/a.0003.exr took 0.4 seconds",
                                                "Frame 3 (3 of 3)",
                                                "Total render time: 1.23 seconds"}
                                 << 3 << 4
                                 << QStringList{"渲染中 · 1/3", "渲染中 · 1/3", "渲染中 · 2/3",
                                                "渲染中 · 3/3"};
    QTest::newRow("negative frames")
        << 2 << QStringList{"Frame -2 (1 of 2)", "Frame -1 (2 of 2)", "frame -1 (2 of 2)"} << 2 << 2
        << QStringList{"渲染中 · 1/2", "渲染中 · 2/2"};
    QTest::newRow("stage hints") << 10
                                 << QStringList{"Loading /opt/nuke/plugins/init.tcl",
                                                "Read nuke script: /s/a.nk",
                                                "Loading plugin foo",
                                                "script a.nk again",
                                                "Starting render",
                                                "start render of shot.nk"}
                                 << 0 << 0 << QStringList{"初始化插件", "准备渲染"};
    QTest::newRow("prepare beats script")
        << 10 << QStringList{"start render of shot.nk"} << 0 << 0 << QStringList{"准备渲染"};
    QTest::newRow("no expected count")
        << 0 << QStringList{"Writing a", "Rendering frame 9", "Writing b"} << 1 << 2
        << QStringList{"渲染中"};
}

void TestRenderState::lines() {
    QFETCH(int, expected);
    QFETCH(QStringList, lines);
    QFETCH(int, frames);
    QFETCH(int, calls);
    QFETCH(QStringList, stages);
    QStringList seen;
    RenderState st(expected ? std::optional<int>(expected) : std::nullopt,
                   [&](const QString& t) { seen << t; });
    int owed = 0;
    for (const QString& l : lines)
        owed += st.handle_line(l);
    QCOMPARE(st.frames_rendered(), frames);
    QCOMPARE(owed, calls);
    // Lines as read from the child take a shortcut past patterns that cannot match; the
    // outcome must be the same.
    QStringList raw_seen;
    RenderState raw(expected ? std::optional<int>(expected) : std::nullopt,
                    [&](const QString& t) { raw_seen << t; });
    int raw_owed = 0;
    for (const QString& l : lines)
        raw_owed += raw.handle_raw_line(l.toLocal8Bit());
    QCOMPARE(raw.frames_rendered(), frames);
    QCOMPARE(raw_owed, calls);
    QCOMPARE(raw_seen, seen);
    if (QString(QTest::currentDataTag()) == QLatin1String("frames above the cap still call")) {
        QCOMPARE(seen.size(), 12);
        QCOMPARE(seen.last(), QStringLiteral("渲染中 · 2/2"));
    } else {
        QCOMPARE(seen, stages);
    }
}

void TestRenderState::forced_lower_stage_keeps_base() {
    QStringList seen;
    RenderState st(10, [&](const QString& t) { seen << t; });
    st.handle_line(QStringLiteral("Rendering frame 1"));
    st.emit_stage(QStringLiteral("加载脚本"), QStringLiteral("12s"), true);
    QCOMPARE(seen.last(), QStringLiteral("渲染中 · 12s"));
    // Unforced repeats of the current stage say nothing.
    const auto before = seen.size();
    st.emit_stage(QStringLiteral("渲染中"));
    QCOMPARE(seen.size(), before);
}

void TestRenderState::failed_is_terminal() {
    QStringList seen;
    RenderState st(10, [&](const QString& t) { seen << t; });
    st.emit_stage(QStringLiteral("失败"), QStringLiteral("启动 Nuke 失败"), true);
    QCOMPARE(seen, QStringList{"失败 · 启动 Nuke 失败"});
    st.watchdog_pass(30.0);
    QCOMPARE(seen.size(), 1);
}

void TestRenderState::watchdog_silent_child() {
    QStringList seen;
    RenderState st(10, [&](const QString& t) { seen << t; });
    st.emit_stage(QStringLiteral("启动Nuke中"), QStringLiteral("0s"), true);
    for (double t = 0.0; t <= 19.0; t += 0.25)
        st.watchdog_pass(t);
    const QStringList expect_in_order{"启动Nuke中 · 0s",  "启动Nuke中 · 1s", "启动Nuke中 · 2s",
                                      "加载脚本 · 2s",    "加载脚本 · 8s",   "初始化插件 · 8s",
                                      "初始化插件 · 18s", "准备渲染 · 18s",  "准备渲染 · 19s"};
    qsizetype at = 0;
    for (const QString& want : expect_in_order) {
        at = seen.indexOf(want, at);
        QVERIFY2(at >= 0, qPrintable(want + QStringLiteral(" missing from ") + seen.join(u'|')));
    }
    // One elapsed-time report per second, plus one per threshold.
    QCOMPARE(seen.count(QStringLiteral("加载脚本 · 3s")), 1);
    // Output that has moved the stage on is never undone; rendering silences the watchdog.
    st.handle_line(QStringLiteral("Rendering frame 1"));
    const auto n = seen.size();
    st.watchdog_pass(40.0);
    QCOMPARE(seen.size(), n);
}

MORVANE_TEST_MAIN(TestRenderState, QCoreApplication)
#include "test_render_state.moc"
