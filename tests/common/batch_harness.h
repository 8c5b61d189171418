#pragma once

// A task list and the batch controller over it, with the Nuke simulator standing in for Nuke,
// for tests that drive whole batches through the core.
#include "core/batch/batch_controller.h"
#include "core/farm/slurm_engine.h"
#include "core/tasks/task_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTest>

namespace morvane::test {

inline const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);

// A task list and its batch controller; the notes of the tasks (what their engine said and
// what followed each end) and the stages they showed are kept in order.
class Batch : public QObject {
public:
    // Batches on this machine, two renders at once.
    Batch() {
        settings.nuke = SIM;
        settings.nuke_args = QStringList();
        settings.threads = 2;
        settings.render_options.watchdog_interval_ms = 50;
        settings.log_file = QDir::temp().filePath(QStringLiteral("morvane-verdicts.log"));
        connect(&controller, &BatchController::task_stage, this,
                [this](int, const StageReport& s) { stages << stage_text(s); });
        connect(&controller, &BatchController::task_note, this,
                [this](int, const QString& text) { notes << text; });
        connect(&controller, &BatchController::task_finished, this,
                [this](int, const TaskStatus&, const JobResult& r, double) {
                    notes << r.notes;
                    ++ended;
                });
        connect(&controller, &BatchController::refused, this,
                [this](const StartRefusal& r) { refusals << r; });
    }
    // Batches on the Slurm farm `farm` names.
    explicit Batch(const SlurmSettings& farm) : Batch() {
        settings.mode = RenderMode::Slurm;
        settings.farm = farm;
    }

    // Starts `rows` with these rules; the test fails when the start is refused.
    void start(const QList<int>& rows, const VerdictRules& rules, int chunk_size = 0) {
        settings.rules = rules;
        settings.chunk_size = chunk_size;
        QVERIFY(controller.start(rows, RunScope::All, settings));
    }
    bool idle() const { return !controller.running(); }
    RenderEngine& engine() const { return controller.engine(); }
    SlurmEngine& farm() const { return *controller.findChild<SlurmEngine*>(); }
    const ProcessList& processes() const { return controller.processes(); }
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
    BatchController controller{tasks};
    const BatchRun& run = controller.run();
    LaunchSettings settings;
    QStringList notes;
    QStringList stages;
    QList<StartRefusal> refusals;
    int ended = 0;
};

// Writes a script for the simulator at `path`: its Write node has no file knob, so its outputs
// cannot be checked and a run is judged by its output; `sim` are its "# sim:" lines.
inline QString sim_script(const QString& path, const QStringList& sim) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("Root {\n}\nWrite {\n name Write1\n}\n");
    for (const QString& l : sim)
        f.write("# sim: " + l.toUtf8() + "\n");
    return path;
}

// The file names of the scripts the simulator was called with, in call order.
inline QStringList called_scripts(const QString& args_file) {
    QFile f(args_file);
    QStringList scripts;
    if (!f.open(QIODevice::ReadOnly))
        return scripts;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.endsWith(".nk"))
            scripts << QFileInfo(QString::fromUtf8(l)).fileName();
    return scripts;
}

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
