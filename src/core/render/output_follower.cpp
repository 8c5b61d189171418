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

bool OutputFollower::feed(const QByteArray& data, const StopEvent* stop) {
    lines_.clear();
    splitter_.feed(data, lines_);
    return lines_.isEmpty() || handle(lines_, true, stop);
}

bool OutputFollower::finish(bool end_line, const StopEvent* stop) {
    const std::optional<QByteArray> rest = splitter_.rest();
    return !rest || handle({*rest}, end_line, stop);
}

bool OutputFollower::handle(const QList<QByteArray>& raw, bool last_has_end,
                            const StopEvent* stop) {
    static const QByteArray eol = log_line_end();
    out_.clear();
    bool stopped = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (stop && stop->is_set()) {
            stopped = true;
            break;
        }
        if (log_writer_) {
            add_output_line(out_, raw[i]);
            if (last_has_end || i + 1 < raw.size())
                out_ += eol;
        }
        int owed = state_.handle_raw_line(raw[i]);
        std::optional<int> number = owed > 0 ? state_.take_new_frame() : std::nullopt;
        note_error_line(raw[i], &first_error_, &licence_failure_);
        for (; owed > 0; --owed) {
            if (progress_cb_)
                progress_cb_(std::exchange(number, std::nullopt));
        }
        // Log the lines handled so far before the next one may trip the stop.
        if (log_writer_ && (i + 1 == raw.size() || (stop && stop->is_set()))) {
            log_writer_(out_);
            out_.clear();
        }
    }
    return !stopped;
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
