/*
 * Follows the console output of one Nuke call. `feed` cuts the bytes into lines with the splitter,
 * and `finish` handles a last line that had no line end. `handle_line` adds each line's log bytes
 * to the reused `out_` buffer, passes the line to the render state for frame counting and times,
 * and notes error lines. `out_` goes to the log writer once per `feed` or `finish` call.
 */
#include "core/render/output_follower.h"

#include "core/render/error_lines.h"
#include "core/render/render_log.h"

#include <QDateTime>
#include <QFileInfo>
#include <utility>

namespace morvane {

OutputFollower::OutputFollower(FrameRange range, std::optional<int> expected_frames,
                               StageCallback stage_cb, ProgressCallback progress_cb,
                               LogWriter log_writer)
    : state_(range, expected_frames, std::move(stage_cb)), progress_cb_(std::move(progress_cb)),
      log_writer_(std::move(log_writer)) {}

bool OutputFollower::feed(QByteArrayView data, const StopEvent* stop) {
    out_.resize(0); // keeps its room for the next read
    bool stopped = false;
    splitter_.feed(data, [&](QByteArrayView line) {
        // Once a stop is seen, `stopped` stays true, so every later line of this chunk is skipped,
        // even if the stop event were cleared.
        if (stopped || (stop && stop->is_set())) {
            stopped = true;
            return;
        }
        handle_line(line, true);
    });
    // The lines handled before a stop are logged, in one write.
    if (log_writer_ && !out_.isEmpty())
        log_writer_(out_);
    return !stopped;
}

bool OutputFollower::finish(bool end_line, const StopEvent* stop) {
    const std::optional<QByteArray> rest = splitter_.rest();
    // No pending partial line, so nothing is handled or logged.
    if (!rest)
        return true;
    if (stop && stop->is_set())
        return false;
    out_.resize(0);
    handle_line(*rest, end_line);
    if (log_writer_)
        log_writer_(out_);
    return true;
}

void OutputFollower::handle_line(QByteArrayView raw, bool has_end) {
    static const QByteArray eol = log_line_end();
    if (log_writer_) {
        add_output_line(out_, raw);
        if (has_end)
            out_ += eol;
    }
    // `owed` is how many frames this line counts.
    int owed = state_.handle_raw_line(raw);
    std::optional<int> number = owed > 0 ? state_.take_new_frame() : std::nullopt;
    // The took callback runs only when the line counted a numbered frame, and before its progress
    // calls.
    if (const std::optional<double> took = state_.take_new_took(); took && number && took_cb_)
        took_cb_(*number, *took);
    note_error_line(raw, &first_error_, &licence_failure_);
    for (; owed > 0; --owed) {
        if (progress_cb_)
            progress_cb_(std::exchange(number, std::nullopt));
    }
}

void OutputFollower::log_start(const QString& log_path, const QString& nk, const QStringList& args,
                               const QString& more) {
    append_log(log_path,
               u'\n' + render_header_line(QFileInfo(nk).fileName(), QDateTime::currentDateTime()) +
                   u'\n' + command_line(args) + u'\n' + more,
               Encoding::Lenient);
}

void OutputFollower::log_end(const QString& log_path, int code) const {
    append_log(log_path, done_line(QString::number(code), frames_rendered()) + u'\n',
               Encoding::Lenient);
}

} // namespace morvane
