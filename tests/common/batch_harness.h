#pragma once

// A task list, the batch bookkeeping over it and a local engine running the Nuke simulator,
// wired as the window wires them, for tests that drive whole batches through the core.
#include "core/batch/batch_engine.h"
#include "core/batch/batch_run.h"
#include "core/tasks/task_list.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>

namespace morvane::test {

inline const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);

// A task list, the batch bookkeeping over it and a local engine, wired as the window wires
// them; the notes the engine sends and those that follow each task's end are kept in order.
class Batch : public QObject {
public:
    Batch() : Batch(nullptr) {}
    // With another engine than the local one.
    explicit Batch(std::unique_ptr<RenderEngine> other)
        : owned(other ? std::move(other) : std::make_unique<BatchEngine>(stop, processes)),
          engine(*owned) {
        connect(&engine, &RenderEngine::task_started, this,
                [this](int row, const QString&) { run.task_started(row); });
        connect(&engine, &RenderEngine::task_stage, this, [this](int row, const StageReport& s) {
            stages << stage_text(s);
            run.task_stage(row, s);
        });
        connect(&engine, &RenderEngine::frames_rendered, this,
                [this](int row, int n) { run.frames_rendered(row, n); });
        connect(&engine, &RenderEngine::task_note, this,
                [this](int, const QString& text) { notes << text; });
        connect(&engine, &RenderEngine::task_finished, this, [this](int row, double s) {
            const JobResult r = engine.result(row).value_or(JobResult{});
            run.task_finished(row, s, r);
            notes << r.notes;
            ++ended;
        });
    }

    void start(const QList<int>& rows, const VerdictRules& rules, int chunk_size = 0) {
        const RunPlan plan = run.plan(rows);
        start(plan, rules, chunk_size);
    }
    void start(const RunPlan& plan, const VerdictRules& rules, int chunk_size = 0) {
        QVERIFY(plan.refused.isEmpty());
        run.begin(plan, RunScope::All);
        RenderEngine::Launch l;
        l.jobs = plan.jobs;
        l.cmd = SIM;
        l.front_flags = {QStringLiteral("--cont")};
        l.workers = 2;
        l.log_file = log_file;
        l.render_options.watchdog_interval_ms = 50;
        l.rules = rules;
        l.chunk_size = chunk_size;
        stop.clear();
        engine.launch(l);
    }
    bool idle() const { return !engine.busy(); }
    // Adds a row for `nk` over `first`..`last` with its Write node "Write1" chosen.
    int tasks_add(const QString& nk, int first, int last) {
        Task t;
        t.nk = nk;
        t.first = QString::number(first);
        t.last = QString::number(last);
        t.nodes = {QStringLiteral("Write1")};
        t.node = 0;
        tasks.append({t});
        return tasks.size() - 1;
    }

    TaskList tasks;
    BatchRun run{tasks};
    StopEvent stop;
    ProcessList processes;
    std::unique_ptr<RenderEngine> owned;
    RenderEngine& engine;
    QString log_file = QDir::temp().filePath(QStringLiteral("morvane-verdicts.log"));
    QStringList notes;
    QStringList stages;
    int ended = 0;
};

// The frame ranges of the Nuke calls the simulator wrote down, in call order.
inline QStringList called_ranges(const QString& args_file) {
    QFile f(args_file);
    QStringList ranges;
    if (!f.open(QIODevice::ReadOnly))
        return ranges;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith(".nk"))
            ranges << QString::fromUtf8(lines[i + 1]);
    }
    return ranges;
}

} // namespace morvane::test
