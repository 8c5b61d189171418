#pragma once

#include "core/render/render_job.h"
#include "core/tasks/task_status.h"

#include <QStringList>
#include <optional>

namespace morvane {

// One row of the batch: what the user set up, and how its last run went.
struct Task {
    TaskId id = 0; // given by the task list when the row is added
    QString nk;    // the script's full path
    QString first; // frame texts as typed; empty means "not given"
    QString last;
    // The frame cell was empty when the row was made; the mark stays when a value is typed.
    bool first_missing = false;
    bool last_missing = false;
    QStringList nodes; // Write nodes offered for this row
    int node = -1;     // index into `nodes`, -1 when there is none

    TaskStatus status;
    bool started = false;          // the last run reached this task
    std::optional<double> elapsed; // seconds of the last finished run
    long long frames_counted = 0;  // frame reports of the last run
    long long frames_expected = 0; // frames the last run should render

    // The chosen Write node's name, empty when none is chosen.
    QString node_name() const { return node >= 0 && node < nodes.size() ? nodes[node] : QString(); }
    // "-" before a run, empty while it runs, the duration once it has ended.
    QString elapsed_text() const;
};

} // namespace morvane
