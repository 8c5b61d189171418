/*
 * Counts a movie's frames by running ffprobe on its first video stream and reading its JSON reply.
 * probe_movie_frames finds ffprobe and starts it in a process group of its own, with input and
 * error output sent to the null device. It polls standard output until the process ends, killing
 * the run when the reply grows too long or the deadline passes. It then hands the reply to
 * parse_movie_frame_count. The outcome lands in one field of MovieFrames: `frames` on success,
 * `bad` when ffprobe fails or its reply gives no count, `unprobed` when ffprobe cannot be found,
 * started or heard from in time.
 */
#include "core/media/movie_probe.h"

#include "core/platform/process_group.h"
#include "core/platform/steady_clock.h"
#include "core/tools/video_convert/ffmpeg_tools.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>

namespace morvane {

namespace {

// ffprobe's answer for one stream is a few hundred bytes; anything longer is not its answer.
constexpr qint64 MAX_REPLY = 1 << 20;

// ffprobe writes rates as fractions: "30000/1001" gives about 29.97, while a plain number is
// parsed as it stands. A zero denominator ("0/0") or unparsable text gives 0, which the callers
// treat as no rate.
double rate_of(const QString& text) {
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return text.toDouble();
    const double num = text.left(slash).toDouble();
    const double den = text.mid(slash + 1).toDouble();
    return den > 0 ? num / den : 0;
}

} // namespace

qint64 parse_movie_frame_count(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return -1;
    const QJsonArray streams = doc.object().value(QStringLiteral("streams")).toArray();
    // A present but empty array means no stream matched "v:0", so there is no video stream (0). A
    // missing key means the reply is not ffprobe's answer (-1).
    if (streams.isEmpty())
        return doc.object().contains(QStringLiteral("streams")) ? 0 : -1;
    const QJsonObject s = streams.first().toObject();
    bool ok = false;
    // ffprobe's JSON gives these numbers as strings. A missing value converts to an empty string
    // and fails, so `ok` is false, and a count of 0 also falls through to the duration estimate.
    const qint64 n = s.value(QStringLiteral("nb_frames")).toString().toLongLong(&ok);
    if (ok && n > 0)
        return n;
    // When the stream has no usable duration, the container's duration is tried. `ok` then
    // reflects whichever parse ran last.
    double duration = s.value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (!ok || duration <= 0)
        duration = doc.object()
                       .value(QStringLiteral("format"))
                       .toObject()
                       .value(QStringLiteral("duration"))
                       .toString()
                       .toDouble(&ok);
    // The average rate is preferred; the stream's base rate is used only when the average is 0 or
    // unreadable.
    double rate = rate_of(s.value(QStringLiteral("avg_frame_rate")).toString());
    if (!(rate > 0))
        rate = rate_of(s.value(QStringLiteral("r_frame_rate")).toString());
    // The negated comparisons also reject NaN. The 1e12 cap keeps llround well inside qint64.
    if (!ok || !(duration > 0) || !(rate > 0) || duration * rate > 1e12)
        return -1;
    // Example: duration "10.010000" at "30000/1001" gives 10.01 × 29.97… = 300.0, so 300 frames.
    return qint64(std::llround(duration * rate));
}

MovieFrames probe_movie_frames(const QString& path, int timeout_ms) {
    MovieFrames r;
    // An empty program path is taken to mean no ffprobe is available.
    const QString program = resolve_program(ffmpeg_bin(QStringLiteral("ffprobe.exe")));
    if (program.isEmpty()) {
        r.unprobed = QCoreApplication::translate("morvane::MovieProbe",
                                                 "找不到 ffprobe，影片只核对了是否存在");
        return r;
    }
    ProcessGroup group;
    QProcess proc;
    // With no input to wait on and errors discarded, only standard output has to be read.
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    const QStringList args{QStringLiteral("-v"),
                           QStringLiteral("error"),
                           QStringLiteral("-select_streams"),
                           QStringLiteral("v:0"),
                           QStringLiteral("-show_entries"),
                           QStringLiteral("stream=nb_frames,duration,avg_frame_rate,r_frame_rate:"
                                          "format=duration"),
                           QStringLiteral("-of"),
                           QStringLiteral("json"),
                           path};
    if (!start_child(proc, group, program, args, ChildWindow::NoConsole)) {
        r.unprobed = QCoreApplication::translate("morvane::MovieProbe",
                                                 "ffprobe 无法启动，影片只核对了是否存在");
        return r;
    }
    QByteArray reply;
    // On the steady clock, in seconds: the default 60000 ms ends the run 60 s after it starts.
    const double deadline = steady_seconds() + timeout_ms / 1000.0;
    bool too_long = false;
    bool timed_out = false;
    // waitForReadyRead returns after at most 50 ms, so the deadline is checked even while ffprobe
    // stays silent.
    while (proc.state() != QProcess::NotRunning) {
        proc.waitForReadyRead(50);
        // Reading at most one byte past MAX_REPLY is enough to tell that a reply is too long
        // without keeping all of it.
        reply += proc.read(MAX_REPLY + 1 - reply.size());
        too_long = reply.size() > MAX_REPLY;
        timed_out = steady_seconds() > deadline;
        if (too_long || timed_out) {
            group.kill();
            proc.kill();
            // Waiting until the killed probe has finished leaves `proc` not running before its
            // exit status is read below.
            proc.waitForFinished(-1);
            group.kill();
            break;
        }
    }
    group.kill(); // whatever the probe left behind
    // After a normal end, output still buffered since the last poll is collected here.
    if (!too_long && !timed_out)
        reply += proc.read(MAX_REPLY + 1 - reply.size());
    if (timed_out || reply.size() > MAX_REPLY) {
        r.unprobed = QCoreApplication::translate("morvane::MovieProbe",
                                                 "ffprobe 无应答，影片只核对了是否存在");
        return r;
    }
    // A crash or a nonzero exit code counts as an unreadable file, the same as a reply without a
    // count.
    const qint64 n = proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0
                         ? parse_movie_frame_count(reply)
                         : -1;
    if (n < 0) {
        r.bad = QCoreApplication::translate("morvane::MovieProbe", "影片无法读取");
        return r;
    }
    r.frames = n;
    return r;
}

// The frame count fills %1 and the expected count %2.
QString movie_short_text(qint64 frames, qint64 expected) {
    return QCoreApplication::translate("morvane::MovieProbe", "影片只有 %1 帧，应有 %2 帧")
        .arg(frames)
        .arg(expected);
}

} // namespace morvane
