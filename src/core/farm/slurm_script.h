#pragma once

#include "core/render/render_job.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

// A word for a POSIX shell: single-quoted, a quote inside written as '\''.
QByteArray sh_quote(const QString& word);

// The batch script of one job array: element k renders `spans[k]` with the Nuke command line
// `args` (whose last word, the frame range, it replaces), writes its output to "{base}{k}.log",
// its exit code to "{base}{k}.status" and the name of the node it runs on to "{base}{k}.node".
// `number`, `task_number` and `script_name` only name the array in a comment.
QByteArray slurm_batch_script(int number, int task_number, const QString& script_name,
                              const QList<FrameSpan>& spans, const QString& base, QStringList args);

} // namespace morvane
