#include "core/render/output_check.h"

#include "core/media/frame_check.h"
#include "core/media/movie_probe.h"
#include "core/platform/native/file_status.h"
#include "core/render/path_expressions.h"
#include "core/render/script_scanner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include <string>

namespace morvane {

namespace {

// Nuke's clock and the file server's may disagree by this much.
constexpr qint64 CLOCK_SKEW_MS = 2000;

// The longest range checked: the batch refuses longer ranges, and this bounds the memory and
// time one check can take whatever range it is given.
constexpr qint64 MAX_CHECKED_FRAMES = 1000000;

// One piece of a path pattern: literal text, or the frame number.
struct Piece {
    QString literal;
    QByteArray bytes;   // `literal` in the file system's encoding
    int width = 0;      // for the frame number: minimum width, the sign included
    bool zero = false;  // pad with zeros rather than blanks
    bool frame = false; // the piece is the frame number
};

// Length of a printf frame pattern ("%d", "%4d", "%04d") at `i`, or 0 when there is none;
// `*width` and `*zero` receive its padding.
qsizetype printf_pattern_at(const QString& s, qsizetype i, int* width, bool* zero) {
    if (s[i] != u'%')
        return 0;
    qsizetype j = i + 1;
    bool z = false;
    if (j < s.size() && s[j] == u'0') {
        z = true;
        ++j;
    }
    int w = 0;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9' && w < 100)
        w = w * 10 + (s[j++].unicode() - u'0');
    if (j >= s.size() || s[j] != u'd')
        return 0;
    *width = w;
    *zero = z;
    return j + 1 - i;
}

// A path split into literal text and frame numbers, so that each frame's name is put together
// without parsing the path again.
class FramePattern {
public:
    explicit FramePattern(const QString& path) {
        QString literal;
        auto flush = [&] {
            if (!literal.isEmpty())
                pieces_.append(Piece{literal, QFile::encodeName(literal), 0, false, false});
            literal.clear();
        };
        for (qsizetype i = 0; i < path.size();) {
            int width = 0;
            bool zero = false;
            if (path[i] == u'#') {
                qsizetype j = i;
                while (j < path.size() && path[j] == u'#')
                    ++j;
                flush();
                // "#" alone is the plain number; N of them pad with zeros to N characters.
                pieces_.append(Piece{QString(), QByteArray(), int(j - i), j - i > 1, true});
                i = j;
            } else if (const qsizetype n = printf_pattern_at(path, i, &width, &zero)) {
                flush();
                pieces_.append(Piece{QString(), QByteArray(), width, zero, true});
                i += n;
            } else {
                literal += path[i++];
            }
        }
        flush();
        for (const Piece& p : pieces_) {
            has_frame_ = has_frame_ || p.frame;
            size_ += p.literal.size() + (p.frame ? std::max(p.width, 11) : 0);
        }
    }

    bool has_frame() const { return has_frame_; }

    QString key() const {
        QString out;
        for (const Piece& p : pieces_)
            out += p.frame ? QString(QChar(1)) : p.literal;
        return out;
    }

    QString file(int frame) const {
        QString out;
        out.reserve(size_);
        for (const Piece& p : pieces_) {
            if (!p.frame) {
                out += p.literal;
                continue;
            }
            char buf[128];
            const int n = format_frame(buf, sizeof buf, p, frame);
            out += QLatin1StringView(buf, n);
        }
        return out;
    }

    // The same name in the file system's encoding, written to `out` with a closing zero byte:
    // no text is converted per frame.
    void file_bytes(int frame, std::string& out) const {
        out.clear();
        for (const Piece& p : pieces_) {
            if (!p.frame) {
                out.append(p.bytes.constData(), std::size_t(p.bytes.size()));
                continue;
            }
            char buf[128];
            out.append(buf, std::size_t(format_frame(buf, sizeof buf, p, frame)));
        }
    }

private:
    static int format_frame(char* buf, std::size_t size, const Piece& p, int frame) {
        // printf's own rule: the width counts the sign, so -1 at width 4 is "-001".
        const int n = std::snprintf(buf, size, p.zero ? "%0*d" : "%*d", p.width, frame);
        return std::clamp(n, 0, int(size) - 1);
    }

    QList<Piece> pieces_;
    bool has_frame_ = false;
    qsizetype size_ = 0;
};

// Answers, for each frame of one path pattern, whether its file is a regular file, not empty,
// modified between `min_ms` and `max_ms` (milliseconds since the epoch): one stat per frame, no
// directory listing. On POSIX, when only the file name holds the frame number, the folder is opened
// once and each name is stat'ed inside it, which spares the walk down the folders for every frame.
class FrameProbe {
public:
    FrameProbe(const QString& path, qint64 min_ms, qint64 max_ms)
        : path_(path), min_ms_(min_ms), max_ms_(max_ms) {
        const qsizetype cut = path.lastIndexOf(u'/');
        const QString folder = cut <= 0 ? QStringLiteral("/") : path.left(cut);
        const QString name = path.mid(cut + 1);
        if (cut >= 0 && !name.isEmpty() && !FramePattern(folder).has_frame()) {
            dir_fd_ = native::open_lookup_folder(QFile::encodeName(folder).constData());
            if (dir_fd_ >= 0)
                name_ = FramePattern(name);
        }
    }

    ~FrameProbe() { native::close_lookup_folder(dir_fd_); }

    FrameProbe(const FrameProbe&) = delete;
    FrameProbe& operator=(const FrameProbe&) = delete;

    bool has_frame() const { return path_.has_frame(); }
    QString file(int frame) const { return path_.file(frame); }

    bool fresh(int frame) {
        native::FileStatus st;
        native::StatResult rc;
        if (dir_fd_ >= 0) {
            name_.file_bytes(frame, buf_);
            rc = native::file_status_in(dir_fd_, buf_.c_str(), st);
        } else {
            path_.file_bytes(frame, buf_);
            rc = native::file_status(buf_.c_str(), st);
        }
        if (rc == native::StatResult::Unsupported) {
            const QFileInfo fi(path_.file(frame));
            return fi.isFile() && fi.size() > 0 && in_run(fi.lastModified().toMSecsSinceEpoch());
        }
        if (rc != native::StatResult::Found || !st.regular || st.size <= 0)
            return false;
        return in_run(qint64(st.modified_ms));
    }

private:
    bool in_run(qint64 modified_ms) const {
        return modified_ms >= min_ms_ && modified_ms <= max_ms_;
    }

    FramePattern path_;
    FramePattern name_{QString()};
    qint64 min_ms_;
    qint64 max_ms_;
    int dir_fd_ = -1;
    std::string buf_;
};

OutputCheck unverifiable(const QString& reason) {
    OutputCheck r;
    r.verdict = OutputVerdict::Unverifiable;
    r.reason = reason;
    return r;
}

} // namespace

bool is_movie_path(const QString& path) {
    static const QString exts[] = {QStringLiteral(".mov"), QStringLiteral(".mp4"),
                                   QStringLiteral(".mxf"), QStringLiteral(".avi")};
    return std::any_of(std::begin(exts), std::end(exts),
                       [&](const QString& e) { return path.endsWith(e, Qt::CaseInsensitive); });
}

bool has_frame_pattern(const QString& path) {
    return FramePattern(path).has_frame();
}

QString frame_pattern_key(const QString& path) {
    return FramePattern(path).key();
}

QString frame_file_path(const QString& pattern, int frame) {
    return FramePattern(pattern).file(frame);
}

QStringList view_paths(const QString& path, const QStringList& views, QString* reason) {
    const bool names_view =
        path.contains(QStringLiteral("%V")) || path.contains(QStringLiteral("%v"));
    if (!names_view)
        return {path};
    if (views.isEmpty()) {
        if (reason)
            *reason = QCoreApplication::translate("morvane::OutputCheck", "视图未在脚本中定义");
        return {};
    }
    QStringList out;
    for (const QString& view : views) {
        QString p = path;
        p.replace(QStringLiteral("%V"), view);
        p.replace(QStringLiteral("%v"), view.left(1));
        if (!out.contains(p))
            out.append(p);
    }
    return out;
}

OutputCheck check_output_files(const QString& path, const QStringList& views, int first, int last,
                               const QDateTime& run_start, Platform platform,
                               ContentCheck content) {
    if (path.isEmpty())
        return unverifiable(
            QCoreApplication::translate("morvane::OutputCheck", "未找到 Write 节点的输出路径"));
    const QString why = unresolvable_path_reason(path, platform);
    QString view_reason;
    const QStringList paths = why.isEmpty() ? view_paths(path, views, &view_reason) : QStringList();
    if (paths.isEmpty()) {
        OutputCheck r = unverifiable(why.isEmpty() ? view_reason : why);
        r.unresolved = true;
        return r;
    }

    OutputCheck result;
    if (first > last)
        return result;
    if (qint64(last) - qint64(first) + 1 > MAX_CHECKED_FRAMES)
        return unverifiable(QCoreApplication::translate("morvane::OutputCheck", "帧范围超过 %1 帧")
                                .arg(MAX_CHECKED_FRAMES));
    // Written by this run: between its start and now. A file dated ahead of now was not written
    // by it, whatever it holds.
    const qint64 min_ms = run_start.isValid() ? run_start.toMSecsSinceEpoch() - CLOCK_SKEW_MS
                                              : std::numeric_limits<qint64>::min();
    const qint64 max_ms = run_start.isValid() ? QDateTime::currentMSecsSinceEpoch() + CLOCK_SKEW_MS
                                              : std::numeric_limits<qint64>::max();
    const std::size_t count = std::size_t(qint64(last) - qint64(first) + 1);
    // Per frame: 0 whole, BAD when a file of it is damaged, MISSING when one is missing.
    constexpr unsigned char BAD = 1;
    constexpr unsigned char MISSING = 2;
    std::vector<unsigned char> state(count, 0);
    bool any_missing = false;
    bool any_bad = false;
    const bool pixels = content == ContentCheck::Pixels;
    auto damaged = [&](const QString& file, const QString& why) {
        if (!any_bad) {
            result.first_bad_file = file;
            result.first_bad_reason = why;
        }
        any_bad = true;
    };
    for (const QString& p : paths) {
        FrameProbe probe(p, min_ms, max_ms);
        if (is_movie_path(p) || !probe.has_frame()) {
            // One file holds the whole range; a frame pattern in its name takes the first frame.
            ++result.files_checked;
            if (!probe.fresh(first)) {
                std::fill(state.begin(), state.end(), MISSING);
                if (!any_missing)
                    result.first_missing_file = probe.file(first);
                any_missing = true;
                continue;
            }
            if (content == ContentCheck::None)
                continue;
            const QString file = probe.file(first);
            QString why;
            if (is_movie_path(p)) {
                const MovieFrames m = probe_movie_frames(file);
                if (!m.unprobed.isEmpty() && result.content_note.isEmpty())
                    result.content_note = m.unprobed;
                if (m.unprobed.isEmpty() && m.frames < qint64(count))
                    why = m.bad.isEmpty() ? movie_short_text(m.frames, qint64(count)) : m.bad;
            } else {
                const FrameCheck c = check_frame_file(file, pixels);
                if (c.result == FrameCheck::Result::Bad)
                    why = c.why;
            }
            if (!why.isEmpty()) {
                for (unsigned char& s : state)
                    s = std::max(s, BAD);
                damaged(file, why);
            }
            continue;
        }
        const bool read_content = content != ContentCheck::None && is_checked_frame_format(p);
        for (std::size_t i = 0; i < count; ++i) {
            const int frame = int(qint64(first) + qint64(i));
            ++result.files_checked;
            if (!probe.fresh(frame)) {
                state[i] = MISSING;
                if (!any_missing)
                    result.first_missing_file = probe.file(frame);
                any_missing = true;
                continue;
            }
            if (!read_content || state[i] != 0)
                continue;
            const QString file = probe.file(frame);
            const FrameCheck c = check_frame_file(file, pixels);
            if (c.result == FrameCheck::Result::Bad) {
                state[i] = BAD;
                damaged(file, c.why);
            }
        }
    }
    if (!any_missing && !any_bad)
        return result;
    result.verdict = OutputVerdict::Incomplete;
    for (std::size_t i = 0; i < count; ++i) {
        if (state[i] == MISSING)
            result.missing_frames.append(int(qint64(first) + qint64(i)));
        else if (state[i] == BAD)
            result.bad_frames.append(int(qint64(first) + qint64(i)));
    }
    return result;
}

QList<int> frames_to_render_again(const OutputCheck& check) {
    QList<int> frames = check.missing_frames + check.bad_frames;
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

OutputCheck check_job_outputs(const QString& nk_path, const QString& node_name,
                              const QList<FrameSpan>& spans, const QDateTime& run_start,
                              ContentCheck content) {
    const QStringList nodes =
        node_name.isEmpty() ? parse_nk(nk_path).write_nodes : QStringList{node_name};
    OutputCheck result;
    QStringList reasons;
    QList<int> missing;
    QList<int> bad;
    int checked_nodes = 0;
    for (const QString& node : nodes) {
        const WriteOutput out = get_write_output(nk_path, node);
        if (node_name.isEmpty() && out.disabled)
            continue; // Nuke renders every Write node but the disabled ones
        ++checked_nodes;
        for (const FrameSpan& span : spans) {
            const OutputCheck c = check_output_files(out.path, out.views, span.first, span.last,
                                                     run_start, current_platform(), content);
            if (c.verdict == OutputVerdict::Unverifiable) {
                result.unresolved = result.unresolved || c.unresolved;
                reasons.append(nodes.size() > 1
                                   ? QCoreApplication::translate(
                                         "morvane::OutputCheck", "%1：%2",
                                         "a Write node and why its output was not checked")
                                         .arg(node, c.reason)
                                   : c.reason);
                break;
            }
            result.files_checked += c.files_checked;
            if (result.first_missing_file.isEmpty())
                result.first_missing_file = c.first_missing_file;
            missing += c.missing_frames;
            bad += c.bad_frames;
            if (result.first_bad_file.isEmpty()) {
                result.first_bad_file = c.first_bad_file;
                result.first_bad_reason = c.first_bad_reason;
            }
            if (result.content_note.isEmpty())
                result.content_note = c.content_note;
        }
    }
    if (checked_nodes == 0)
        reasons.append(
            QCoreApplication::translate("morvane::OutputCheck", "脚本中没有启用的 Write 节点"));
    result.reason =
        reasons.join(QCoreApplication::translate("morvane::OutputCheck", "；", "between reasons"));
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    std::sort(bad.begin(), bad.end());
    bad.erase(std::unique(bad.begin(), bad.end()), bad.end());
    // A frame missing from one node is missing, whatever another node's file holds.
    bad.erase(std::remove_if(
                  bad.begin(), bad.end(),
                  [&](int f) { return std::binary_search(missing.begin(), missing.end(), f); }),
              bad.end());
    if (!missing.isEmpty() || !bad.isEmpty()) {
        result.missing_frames = missing;
        result.bad_frames = bad;
        result.verdict = OutputVerdict::Incomplete;
    } else if (!reasons.isEmpty()) {
        result.verdict = OutputVerdict::Unverifiable;
    }
    return result;
}

} // namespace morvane
