#include "core/render/render_runner.h"

#include "core/platform/paths.h"
#include "core/platform/platform.h"
#include "core/platform/process_group.h"
#include "core/platform/regular_file.h"
#include "core/platform/steady_clock.h"
#include "core/render/nuke_command.h"
#include "core/render/render_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <string_view>

namespace morvane {

namespace {

// Reads of the child's output go through one buffer of this size, kept for the whole render.
constexpr qint64 READ_SIZE = 256 * 1024;

// Hands a render's stages on, sparing the listener a report for every frame: a Rendering report
// that only moves the count on waits, each one replacing the one before, until `flush` (the
// runner calls it INTERVAL_MS after a report started waiting, and at the render's end). Any
// other report goes at once, after the one waiting, so the order stays.
class StageCoalescer {
public:
    static constexpr int INTERVAL_MS = 50;

    explicit StageCoalescer(const StageCallback& cb) : cb_(cb) {}

    void report(const StageReport& r) {
        if (r.stage == Stage::Rendering && last_stage_ == Stage::Rendering) {
            waiting_ = r;
            return;
        }
        flush();
        hand_on(r);
    }
    void flush() {
        if (waiting_)
            hand_on(*std::exchange(waiting_, std::nullopt));
    }
    bool waiting() const { return waiting_.has_value(); }

private:
    void hand_on(const StageReport& r) {
        last_stage_ = r.stage;
        if (cb_)
            cb_(r);
    }

    const StageCallback& cb_;
    std::optional<StageReport> waiting_;
    std::optional<Stage> last_stage_;
};

int exit_code_of(const QProcess& p) {
    // A child ended by a signal reports the negated signal number (there are no signals on
    // Windows, where a crash's exit code is kept as it is).
    if (current_platform() != Platform::Windows && p.exitStatus() == QProcess::CrashExit)
        return -p.exitCode();
    return p.exitCode();
}

} // namespace

RenderResult run_render(const QString& cmd, const QString& nk_in, int first, int last,
                        const QString& node, const ProgressCallback& progress_cb,
                        const StageCallback& stage_cb, const QString& log_path,
                        const StopEvent& stop_event, ProcessList* processes,
                        const QStringList& extra_flags, std::optional<int> expected_frames,
                        const RenderOptions& options) {
    const auto clock = options.clock ? options.clock : steady_seconds;
    const QString nk = normalize_path(nk_in);
    const QStringList args = build_render_args(cmd, extra_flags, node, nk, first, last);
    QFile log;
    // The attempt's own file: written by this thread only, so without the day log's lock.
    QFile own;
    auto to_own = [&own](const QString& text) {
        if (!own.isOpen())
            return;
        if (const auto bytes = encode_for_log(text, Encoding::Lenient))
            own.write(*bytes); // best effort
    };
    StageCoalescer stages(stage_cb);
    OutputFollower follower(
        FrameRange{first, last}, expected_frames,
        [&stages](const StageReport& r) { stages.report(r); }, progress_cb,
        [&log, &own](const QByteArray& bytes) {
            if (own.isOpen())
                own.write(bytes); // best effort
            if (!log.isOpen())
                return;
            QMutexLocker hold(&log_lock());
            log.write(bytes); // best effort
        });
    follower.set_took_callback(options.frame_took);
    RenderState& state = follower.state();

    if (!options.attempt_log.isEmpty()) {
        const QString why =
            open_regular_file(own, options.attempt_log,
                              QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        if (!why.isEmpty())
            append_log(
                log_path,
                QStringLiteral("!!! ATTEMPT LOG FAILED: %1 (%2)\n").arg(options.attempt_log, why),
                Encoding::Lenient);
    }
    OutputFollower::log_start(log_path, nk, args);
    to_own(u'\n' + render_header_line(QFileInfo(nk).fileName(), QDateTime::currentDateTime()) +
           u'\n' + command_line(args) + u'\n');
    state.emit_stage(StageReport::at(Stage::Preparing), true);

    // Nuke and everything it starts (a wrapper's Nuke, its helpers) share one group, which
    // outlives `child` and is ended with it.
    ProcessGroup group;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (!start_child(child, group, args.first(), args.mid(1), ChildWindow::HiddenConsole)) {
        // A missing program, or one whose "#!" names no interpreter: trying again cannot help.
        state.emit_stage(StageReport::failed(StageFailure::Launch), true);
        const QString launch_failed =
            QStringLiteral("!!! LAUNCH FAILED: %1\n").arg(child.errorString());
        append_log(log_path, launch_failed, Encoding::Lenient);
        to_own(launch_failed);
        RenderResult failed;
        failed.return_code = -1;
        failed.launch_error = QCoreApplication::translate("morvane::RenderRunner", "%1（%2）")
                                  .arg(args.first(), child.errorString());
        return failed;
    }
    auto end_child = [&group, &child] {
        group.kill();
        child.kill();
    };

    const double t0 = clock();
    state.emit_stage(StageReport::at(Stage::Launching, 0), true);

    auto handle = std::make_shared<ChildHandle>(&child, &group);
    if (processes)
        processes->add(handle);
    // A stop that went through the process list just before the add would miss this child.
    if (stop_event.is_set())
        end_child();

    // Best effort: without the log the render still runs and counts.
    (void)open_regular_file(log, log_path,
                            QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);

    bool stopped = false;
    std::optional<QString> failure;
    bool stalled = false;
    double last_output = t0;

    QEventLoop loop;
    // A count held back by the coalescer is handed on once its time has come, output or not.
    QTimer stage_flush;
    stage_flush.setSingleShot(true);
    stage_flush.setInterval(StageCoalescer::INTERVAL_MS);
    QObject::connect(&stage_flush, &QTimer::timeout, &loop, [&stages] { stages.flush(); });
    QByteArray buffer;
    auto drain = [&] {
        if (stopped || failure)
            return;
        try {
            if (buffer.isEmpty())
                buffer.resize(READ_SIZE);
            for (;;) {
                const qint64 got = child.read(buffer.data(), READ_SIZE);
                if (got <= 0)
                    break;
                last_output = clock();
                if (!follower.feed(QByteArrayView(buffer.constData(), got), &stop_event)) {
                    stopped = true;
                    break;
                }
            }
            if (stages.waiting() && !stage_flush.isActive())
                stage_flush.start();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (failure || stopped) {
            // Nobody will read this child any more: end it rather than leave it blocked.
            end_child();
        }
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, drain);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::ReadError && !failure) {
            failure = child.errorString();
            end_child();
        }
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);

    QTimer watchdog;
    watchdog.setInterval(options.watchdog_interval_ms);
    auto pass = [&] {
        if (child.state() == QProcess::NotRunning || stop_event.is_set() || stalled)
            return;
        const double now = clock();
        if (options.stall_timeout > 0 && now - last_output >= options.stall_timeout) {
            stalled = true;
            const QString stall_line =
                QStringLiteral("!!! STALLED: no output for %1 s, process group ended\n")
                    .arg(now - last_output, 0, 'f', 0);
            append_log(log_path, stall_line, Encoding::Lenient);
            to_own(stall_line);
            end_child();
            return;
        }
        state.watchdog_pass(now - t0);
    };
    QObject::connect(&watchdog, &QTimer::timeout, &loop, pass);
    watchdog.start();
    pass();

    if (child.state() != QProcess::NotRunning)
        loop.exec();
    watchdog.stop();

    // Whatever is still buffered, then a last line that had no line end.
    drain();
    if (!stopped && !failure) {
        try {
            stopped = !follower.finish(false, &stop_event);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (stopped)
            end_child();
    }
    stage_flush.stop();
    stages.flush();
    log.close();
    if (child.state() != QProcess::NotRunning) {
        end_child();
        child.waitForFinished(-1);
    }
    // Whatever the ended Nuke left behind in its group must not go on rendering.
    group.kill();
    group.release();
    handle->detach();

    const int ret = exit_code_of(child);
    follower.log_end(log_path, ret);
    to_own(done_line(QString::number(ret), follower.frames_rendered()) + u'\n');
    own.close();
    if (processes)
        processes->remove(handle);
    RenderResult result;
    result.frames_rendered = state.frames_rendered();
    result.return_code = ret;
    result.failure = failure;
    result.first_error = follower.first_error();
    result.licence_failure = follower.licence_failure();
    result.stalled = stalled;
    return result;
}

} // namespace morvane
