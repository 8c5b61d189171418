#include "core/batch/row_checks.h"

#include "core/platform/paths.h"
#include "core/render/output_check.h"
#include "core/render/path_expressions.h"
#include "core/render/script_scanner.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace morvane {

std::optional<int> parse_frame_text(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        return std::nullopt; // beyond what a frame number can be
    return v;
}

RowCheck check_row(int row, const RowTexts& t) {
    RowCheck c;
    c.nk = normalize_path(t.nk);
    if (c.nk.isEmpty() || !QFileInfo(c.nk).isFile()) {
        c.problem = RowCheck::Problem::Script;
        return c;
    }
    const QString first_text = t.first.trimmed();
    const QString last_text = t.last.trimmed();
    int first = 1;
    if (!first_text.isEmpty()) {
        const auto v = parse_frame_text(first_text);
        if (!v) {
            c.problem = RowCheck::Problem::First;
            return c;
        }
        first = *v;
    }
    int last = first;
    if (!last_text.isEmpty()) {
        const auto v = parse_frame_text(last_text);
        if (!v) {
            c.problem = RowCheck::Problem::Last;
            return c;
        }
        last = *v;
    }
    if (last < first)
        std::swap(first, last);
    const long long frames = (long long)last - first + 1;
    if (frames > MAX_TASK_FRAMES) {
        c.problem = RowCheck::Problem::Range;
        return c;
    }
    c.job = RenderJob{row, c.nk, first, last, t.node.trimmed(), {}};
    c.frames = int(frames);
    return c;
}

RowOutputs job_outputs(const RenderJob& job) {
    RowOutputs out;
    out.row = job.row;
    out.spans = job.frame_spans();
    const QStringList nodes =
        job.node.isEmpty() ? parse_nk(job.nk).write_nodes : QStringList{job.node};
    for (const QString& node : nodes) {
        const WriteOutput w = get_write_output(job.nk, node);
        if (w.path.isEmpty() || (job.node.isEmpty() && w.disabled))
            continue;
        for (const QString& p : view_paths(w.path, w.views, nullptr)) {
            if (!out.paths.contains(p))
                out.paths.append(p);
        }
    }
    return out;
}

namespace {

// One output path of one row, ready to compare.
struct OutputPath {
    int row = 0;
    QString path;
    bool one_file = false; // a movie or a path without a frame number
    const QList<FrameSpan>* spans = nullptr;
};

// Whether both paths name the same file for a frame of both span lists. Two sequence paths with
// one key differ at most in how they pad the frame number, and then name the same file exactly
// for the frames long enough to fill the widest padding: within a run of common frames those
// include one of its ends, whichever is farthest from zero.
bool same_file_for_a_frame(const OutputPath& a, const OutputPath& b, Qt::CaseSensitivity cs) {
    if (a.one_file || b.one_file)
        return a.one_file && b.one_file && a.path.compare(b.path, cs) == 0;
    for (const FrameSpan& x : *a.spans) {
        for (const FrameSpan& y : *b.spans) {
            const int lo = std::max(x.first, y.first);
            const int hi = std::min(x.last, y.last);
            if (lo > hi)
                continue;
            for (const int f : {lo, hi}) {
                if (frame_file_path(a.path, f).compare(frame_file_path(b.path, f), cs) == 0)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

QList<OutputOverlap> output_overlaps(const QList<RowOutputs>& rows, Platform platform) {
    const Qt::CaseSensitivity cs =
        platform == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Only paths with one key can name one file: compare within each group.
    QHash<QString, QList<OutputPath>> groups;
    for (const RowOutputs& r : rows) {
        for (const QString& p : r.paths) {
            if (p.isEmpty() || !unresolvable_path_reason(p, platform).isEmpty())
                continue;
            const QString key = frame_pattern_key(p);
            const bool one_file = is_movie_path(p) || !has_frame_pattern(p);
            groups[cs == Qt::CaseInsensitive ? key.toCaseFolded() : key].append(
                {r.row, p, one_file, &r.spans});
        }
    }
    QList<OutputOverlap> found;
    for (const QList<OutputPath>& group : std::as_const(groups)) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            for (qsizetype j = i + 1; j < group.size(); ++j) {
                const OutputPath* a = &group[i];
                const OutputPath* b = &group[j];
                if (a->row == b->row)
                    continue;
                if (a->row > b->row)
                    std::swap(a, b);
                if (same_file_for_a_frame(*a, *b, cs))
                    found.append({a->row, b->row, a->path});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const OutputOverlap& x, const OutputOverlap& y) {
        return std::pair(x.row, x.other) < std::pair(y.row, y.other);
    });
    // One pair per two rows, whatever number of paths they share.
    found.erase(std::unique(found.begin(), found.end(),
                            [](const OutputOverlap& x, const OutputOverlap& y) {
                                return x.row == y.row && x.other == y.other;
                            }),
                found.end());
    return found;
}

} // namespace morvane
