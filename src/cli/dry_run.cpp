/*
 * Prints the command line of each Nuke call the tasks would make, without running any. Each call
 * is quoted for the current platform and written to standard output, and the first failed write
 * stops the whole listing.
 */
#include "cli/dry_run.h"

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "core/batch/row_checks.h"
#include "core/engine/chunks.h"
#include "core/platform/paths.h"
#include "core/platform/shell_words.h"
#include "core/render/nuke_command.h"

#include <cerrno>
#include <cstdio>

namespace morvane {

int print_nuke_calls(const QList<Task>& tasks, const QString& cmd, const QStringList& flags,
                     int chunk) {
    int out_error = 0;
    for (int row = 0; row < tasks.size() && out_error == 0; ++row) {
        const Task& t = tasks[row];
        // Each row goes through the same check_row as a real batch, so the node, script and frame
        // spans printed are those a render would use.
        const RenderJob job = check_row(row, {t.nk, t.first, t.last, t.node_name()}).job;
        const QList<FrameSpan> calls =
            chunk > 0 ? split_into_chunks(job.frame_spans(), chunk) : job.frame_spans();
        for (const FrameSpan& s : calls) {
            const QStringList args =
                build_render_args(cmd, flags, job.node, job.nk, s.first, s.last);
            const QByteArray line = (join_command_line(args, current_platform()) + u'\n').toUtf8();
            // errno is cleared so that a short write that sets no errno reports EIO instead of an
            // older, unrelated value.
            errno = 0;
            if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) !=
                size_t(line.size())) {
                out_error = errno != 0 ? errno : EIO;
                break;
            }
        }
    }
    // fwrite only fills the buffer, so a failure in its last part shows up only when that part is
    // flushed here.
    if (out_error == 0)
        out_error = write_output(stdout, QByteArray()); // what is still buffered
    if (out_error != 0 && out_error != EPIPE) {
        // Best effort: nowhere is left to tell of a failed standard error.
        write_output(stderr, error_line(output_error_text(out_error)).toUtf8());
    }
    return out_error != 0 ? output_exit_code(out_error) : cli_exit::DONE;
}

} // namespace morvane
