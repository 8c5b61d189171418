#include "core/render/render_state.h"

#include "core/render/stage.h"

#include <QMutexLocker>
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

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

} // namespace morvane
