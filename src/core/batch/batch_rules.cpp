/*
 * Checks a task row's script and frame texts into a RenderJob with its frame count, resolves the
 * Nuke command and checks that it can be found, and formats durations for display. Everything here
 * is a free function working on values passed in; file and PATH lookups for the command are handed
 * in as callbacks.
 */
#include "core/batch/batch_rules.h"

#include "core/platform/paths.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace morvane {

// Accepts an optional sign then only ASCII digits, at least one: "-12" gives -12, while "+", ""
// and "1.5" give nothing. Surrounding spaces are refused, so callers trim first.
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

// The script must normalize to an existing file. A blank first frame means 1 and a blank last
// means the first, so blank and blank gives frame 1 only.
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
    // A reversed range is accepted: first "20", last "10" becomes 10..20, 11 frames.
    if (last < first)
        std::swap(first, last);
    // Computed in long long so that extreme ranges such as the int minimum to the int maximum
    // cannot overflow before the limit check.
    const long long frames = (long long)last - first + 1;
    if (frames > MAX_TASK_FRAMES) {
        c.problem = RowCheck::Problem::Range;
        return c;
    }
    c.job = RenderJob{row, c.nk, first, last, t.node.trimmed(), {}};
    c.frames = int(frames);
    return c;
}

QString nuke_command(const QString& field_text, const std::optional<QString>& nuke_cmd_env) {
    // Precedence: the field's text, then the environment value, then plain "nuke".
    if (!field_text.isEmpty())
        return field_text;
    if (nuke_cmd_env)
        return *nuke_cmd_env;
    return QStringLiteral("nuke");
}

CommandCheck check_nuke_command(const QString& cmd, Platform platform,
                                const std::function<bool(const QString&)>& file_exists,
                                const std::function<bool(const QString&)>& on_path) {
    // A command holding the platform's separator is treated as a path and must exist as a file;
    // any other command must be found on PATH.
    const QChar sep = platform == Platform::Windows ? u'\\' : u'/';
    if (cmd.contains(sep))
        return file_exists(cmd) ? CommandCheck::Ok : CommandCheck::MissingFile;
    return on_path(cmd) ? CommandCheck::Ok : CommandCheck::NotOnPath;
}

namespace {

// Tenths of a second as "SS.t", padded with zeros to at least four characters ("05.3").
QString padded_seconds(long long tenths) {
    // 53 tenths gives "5.3", padded to "05.3"; 0 gives "00.0".
    QString t = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
    while (t.size() < 4)
        t.prepend(u'0');
    return t;
}

} // namespace

QString format_duration(double seconds) {
    // Also refuses values whose tenths do not fit in 64 bits.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15)
        return QStringLiteral("-");
    // Round once, then split: 59.96 is "1m00.0s", never "60.0s".
    const long long tenths = std::llround(seconds * 10.0);
    // Under a minute: 42.25 seconds is 423 tenths, shown "42.3s".
    if (tenths < 600)
        return QStringLiteral("%1.%2s").arg(tenths / 10).arg(tenths % 10);
    if (tenths < 36000)
        return QStringLiteral("%1m%2s").arg(tenths / 600).arg(padded_seconds(tenths % 600));
    // 3725.4 seconds is 37254 tenths: 1 hour, remainder 1254 gives minutes "02" and 54 tenths
    // "05.4", so "1h02m05.4s".
    const long long rest = tenths % 36000;
    return QStringLiteral("%1h%2m%3s")
        .arg(QString::number(tenths / 36000),
             QStringLiteral("%1").arg(rest / 600, 2, 10, QLatin1Char('0')),
             padded_seconds(rest % 600));
}

QString finish_text(int run_rows, const QString& scope) {
    if (run_rows == 1)
        return QStringLiteral("任务渲染完成");
    if (scope == QLatin1String("selected"))
        return QStringLiteral("选中任务渲染完成");
    return QStringLiteral("全部渲染完成");
}

} // namespace morvane
