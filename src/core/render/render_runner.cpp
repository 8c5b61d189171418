#include "core/render/render_runner.h"

#include "core/platform/line_splitter.h"
#include "core/platform/paths.h"
#include "core/platform/process_group.h"
#include "core/platform/steady_clock.h"
#include "core/render/nuke_command.h"
#include "core/render/render_log.h"
#include "core/render/stage.h"

#include <QDateTime>
#include <QElapsedTimer>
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

#if defined(_WIN32)
#include <windows.h>
#endif

namespace morvane {

namespace {

constexpr auto CI = QRegularExpression::CaseInsensitiveOption;

} // namespace

RenderState::RenderState(std::optional<int> expected_frames, StageCallback stage_cb)
    : expected_(expected_frames), stage_cb_(std::move(stage_cb)), cur_base_(stage::PREPARING),
      cur_text_(stage::PREPARING),
      // Real Nuke closes each frame with "Frame N (i of n)"; older tools print
      // "Rendering frame N". Both are frame lines.
      patt_frame_(
          QStringLiteral(R"(Rendering\s+frame\s+(\d+)|\bFrame\s+(-?\d+)\s+\(\d+\s+of\s+\d+\))"),
          CI),
      patt_write_(QStringLiteral(R"(\bWriting\b)"), CI),
      patt_script_(QStringLiteral(R"((reading|read)\s+.*\.nk\b|load\w*\s+.*\.nk\b|\.nk\b)"), CI),
      patt_plugin_(
          QStringLiteral(R"((load\w*|init\w*).*(plugin|gizmo|ofx)|\bplugin\b|\bgizmo\b|\bofx\b)"),
          CI),
      patt_prepare_(QStringLiteral(R"((prepare|start|begin).*(render)|\bexecut\w*\b)"), CI) {
    for (auto* re : {&patt_frame_, &patt_write_, &patt_script_, &patt_plugin_, &patt_prepare_})
        re->optimize();
}

QString RenderState::current_text() const {
    QMutexLocker hold(&stage_lock_);
    return cur_text_;
}

void RenderState::emit_stage(const QString& base, const QString& detail, bool force) {
    QString text;
    {
        QMutexLocker hold(&stage_lock_);
        QString new_base = base;
        QString new_text = stage_text(base, detail);
        if (base != stage::FAILED) {
            const int cur = stage_rank(cur_base_);
            const int rank = stage_rank(base);
            if (!force) {
                if (cur >= rank)
                    return;
            } else if (cur > rank) {
                new_base = cur_base_;
                new_text = stage_text(cur_base_, detail);
            }
        }
        cur_base_ = new_base;
        cur_text_ = new_text;
        text = cur_text_;
    }
    if (!stage_cb_)
        return;
    try {
        stage_cb_(text);
    } catch (...) {
        // A failing listener must not disturb the render.
    }
}

int RenderState::handle_line(const QString& line) {
    return classify(line, ALL);
}

int RenderState::handle_raw_line(const QByteArray& raw) {
    const char* d = raw.constData();
    const qsizetype n = raw.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(d[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii)
        return classify(QString::fromLocal8Bit(raw), ALL);
    // Case-insensitive key words of the patterns; ASCII has no case-folding surprises.
    thread_local std::string lower;
    lower.assign(d, size_t(n));
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    const std::string_view v(lower);
    const auto has = [&v](std::string_view w) { return v.find(w) != std::string_view::npos; };
    unsigned hints = 0;
    if (has("frame"))
        hints |= FRAME;
    if (has("writing"))
        hints |= WRITE;
    if (has("render") || has("execut"))
        hints |= PREPARE;
    if (has("plugin") || has("gizmo") || has("ofx"))
        hints |= PLUGIN;
    if (has(".nk"))
        hints |= SCRIPT;
    if (hints == 0)
        return 0;
    return classify(QString::fromLatin1(raw), hints);
}

int RenderState::classify(const QString& line, unsigned hints) {
    const auto frame_detail = [this](int n) {
        return QStringLiteral("%1/%2").arg(n).arg(*expected_);
    };
    const QRegularExpressionMatch fm =
        (hints & FRAME) ? patt_frame_.match(line) : QRegularExpressionMatch();
    if (fm.hasMatch()) {
        const QString num = fm.captured(1).isEmpty() ? fm.captured(2) : fm.captured(1);
        bool ok = false;
        const int n = num.toInt(&ok);
        // A number too large for an int still names one frame; fold it onto one key.
        const int key = ok ? n : INT_MAX;
        seen_frame_line_ = true;
        const auto it = std::lower_bound(rendered_frames_.begin(), rendered_frames_.end(), key);
        if (it != rendered_frames_.end() && *it == key)
            return 0;
        rendered_frames_.insert(it, key);
        frames_rendered_ = int(rendered_frames_.size());
        if (expected_) {
            frames_rendered_ = std::min(frames_rendered_, *expected_);
            emit_stage(stage::RENDERING, frame_detail(frames_rendered_), true);
        } else {
            emit_stage(stage::RENDERING);
        }
        return 1;
    }
    if ((hints & WRITE) && patt_write_.match(line).hasMatch()) {
        if (seen_frame_line_) {
            // Frame lines count the frames; "Writing" only says rendering is under way.
            if (expected_)
                emit_stage(stage::RENDERING, frame_detail(frames_rendered_));
            else
                emit_stage(stage::RENDERING);
            return 0;
        }
        if (!expected_) {
            ++frames_rendered_;
            emit_stage(stage::RENDERING);
            return 1;
        }
        if (frames_rendered_ < *expected_) {
            ++frames_rendered_;
            emit_stage(stage::RENDERING, frame_detail(std::min(frames_rendered_, *expected_)),
                       true);
            return 1;
        }
        emit_stage(stage::RENDERING, frame_detail(frames_rendered_), true);
        return 0;
    }
    if ((hints & PREPARE) && patt_prepare_.match(line).hasMatch())
        emit_stage(stage::PREPARING_RENDER);
    else if ((hints & PLUGIN) && patt_plugin_.match(line).hasMatch())
        emit_stage(stage::PLUGINS);
    else if ((hints & SCRIPT) && patt_script_.match(line).hasMatch())
        emit_stage(stage::LOADING);
    return 0;
}

void RenderState::watchdog_pass(double dt) {
    const qint64 s = qint64(dt);
    const int rendering = stage_rank(stage::RENDERING);
    auto base_now = [this] {
        QMutexLocker hold(&stage_lock_);
        return cur_base_;
    };
    if (s != last_sec_) {
        last_sec_ = s;
        const QString base = base_now();
        const int rank = stage_rank(base);
        if (rank >= 0 && rank < rendering)
            emit_stage(base, QStringLiteral("%1s").arg(s), true);
    }
    const QString base = base_now();
    const int rank = stage_rank(base);
    if (rank < 0 || rank >= rendering)
        return;
    const QString detail = QStringLiteral("%1s").arg(s);
    if (dt >= 2.0 && rank <= 1)
        emit_stage(stage::LOADING, detail, true);
    else if (dt >= 8.0 && rank <= 2)
        emit_stage(stage::PLUGINS, detail, true);
    else if (dt >= 18.0 && rank <= 3)
        emit_stage(stage::PREPARING_RENDER, detail, true);
}

namespace {

bool is_plain_ascii(const QByteArray& b) {
    for (const char c : b) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

int exit_code_of(const QProcess& p) {
#if defined(_WIN32)
    return p.exitCode();
#else
    // A child ended by a signal reports the negated signal number.
    if (p.exitStatus() == QProcess::CrashExit)
        return -p.exitCode();
    return p.exitCode();
#endif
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
    RenderState state(expected_frames, stage_cb);

    {
        const QString header =
            render_header_line(QFileInfo(nk).fileName(), QDateTime::currentDateTime());
        append_log(log_path, u'\n' + header + u'\n' + command_line(args) + u'\n',
                   Encoding::Lenient);
    }
    state.emit_stage(stage::PREPARING, QString(), true);

    // Nuke and everything it starts (a wrapper's Nuke, its helpers) share one group, which
    // outlives `child` and is ended with it.
    ProcessGroup group;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
#if defined(_WIN32)
    child.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) {
        a->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        a->startupInfo->wShowWindow = SW_HIDE;
    });
#endif
    group.prepare(child);
    child.start(args.first(), args.mid(1), QIODevice::ReadOnly);
    if (!child.waitForStarted(-1)) {
        state.emit_stage(stage::FAILED, QStringLiteral("启动 Nuke 失败"), true);
        append_log(log_path, QStringLiteral("!!! LAUNCH FAILED: %1\n").arg(child.errorString()),
                   Encoding::Lenient);
        return {0, -1, std::nullopt};
    }
    group.started(child); // without a group of its own only the child itself can be ended
    auto end_child = [&group, &child] {
        group.kill();
        child.kill();
    };

    const double t0 = clock();
    state.emit_stage(stage::LAUNCHING, QStringLiteral("0s"), true);

    auto handle = std::make_shared<ChildHandle>(&child, &group);
    if (processes)
        processes->add(handle);
    // A stop that went through the process list just before the add would miss this child.
    if (stop_event.is_set())
        end_child();

    QFile log(log_path);
    const bool log_open =
        log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    const QByteArray eol = log_line_end();

    LineSplitter splitter;
    QList<QByteArray> lines;
    QByteArray out;
    bool stopped = false;
    std::optional<QString> failure;

    // Handles one batch of raw lines: log them as one append, then count and classify.
    auto handle_lines = [&](const QList<QByteArray>& raw, bool last_has_end) {
        out.clear();
        int owed = 0;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (stop_event.is_set()) {
                stopped = true;
                break;
            }
            if (log_open) {
                if (is_plain_ascii(raw[i])) {
                    out += raw[i];
                } else if (auto bytes =
                               encode_for_log(QString::fromLocal8Bit(raw[i]), Encoding::Lenient)) {
                    out += *bytes;
                }
                if (last_has_end || i + 1 < raw.size())
                    out += eol;
            }
            owed = state.handle_raw_line(raw[i]);
            for (; owed > 0; --owed)
                progress_cb();
            // Log the lines handled so far before the next one may trip the stop.
            if (log_open && (i + 1 == raw.size() || stop_event.is_set())) {
                QMutexLocker hold(&log_lock());
                log.write(out); // best effort
                out.clear();
            }
        }
        if (stopped)
            end_child();
    };

    QEventLoop loop;
    auto drain = [&] {
        if (stopped || failure)
            return;
        try {
            lines.clear();
            splitter.feed(child.readAll(), lines);
            if (!lines.isEmpty())
                handle_lines(lines, true);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (failure) {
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
        if (child.state() == QProcess::NotRunning || stop_event.is_set())
            return;
        state.watchdog_pass(clock() - t0);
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
        if (auto rest = splitter.rest()) {
            try {
                handle_lines({*rest}, false);
            } catch (const std::exception& e) {
                failure = QString::fromLocal8Bit(e.what());
            } catch (...) {
                failure = QStringLiteral("unknown error");
            }
        }
    }
    if (log_open)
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
    append_log(log_path, done_line(QString::number(ret), state.frames_rendered()) + u'\n',
               Encoding::Lenient);
    if (processes)
        processes->remove(handle);
    return {state.frames_rendered(), ret, failure};
}

} // namespace morvane
