/*
 * Finds and runs ffprobe and ffmpeg as child processes and turns their output into durations,
 * progress percentages and log text. A DurationProbe starts ffprobe in its own process group when
 * it is constructed and collects the JSON reply in result(). The reply is parsed by
 * parse_probe_reply, and each success goes into a process-wide, mutex-guarded cache keyed by
 * canonical path, size and modification time, so a later probe of the unchanged file needs no
 * ffprobe. pump_child_lines feeds a running child's output to a callback line by line until the
 * child exits or is stopped.
 */
#include "core/tools/video_convert/ffmpeg_tools.h"

#include "core/platform/line_splitter.h"
#include "core/platform/platform.h"
#include "core/platform/shell_words.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

// On Windows a backslash also marks a folder part; elsewhere only a slash does, so there "a\b"
// counts as a bare name.
bool has_dir_part(const QString& program) {
    return program.contains(u'/') ||
           (current_platform() == Platform::Windows && program.contains(u'\\'));
}

// Durations already read, so that a file probed when it was added is not probed again when
// it is converted. Only successful replies are kept, each with the file's size and time.
class DurationCache {
public:
    // Hits only while the stored size and modification time still match the file's current ones; a
    // path that is not a regular file gets an empty key and never hits.
    std::optional<double> find(const QString& path) {
        const Key key = key_of(path);
        if (key.canonical.isEmpty())
            return std::nullopt;
        QMutexLocker hold(&lock_);
        const auto it = entries_.constFind(key.canonical);
        if (it == entries_.constEnd() || it->size != key.size || it->mtime != key.mtime)
            return std::nullopt;
        return it->seconds;
    }
    void store(const QString& path, double seconds) {
        const Key key = key_of(path);
        if (key.canonical.isEmpty())
            return;
        QMutexLocker hold(&lock_);
        // At 4096 entries the whole cache is dropped rather than one entry evicted, which bounds
        // memory with no bookkeeping.
        if (entries_.size() >= 4096)
            entries_.clear();
        // Replaces any older entry for the same canonical path, so a changed file's stale duration
        // is overwritten.
        entries_.insert(key.canonical, {key.size, key.mtime, seconds});
    }
    void clear() {
        QMutexLocker hold(&lock_);
        entries_.clear();
    }

private:
    struct Key {
        QString canonical;
        qint64 size = 0;
        qint64 mtime = 0;
    };
    struct Entry {
        qint64 size = 0;
        qint64 mtime = 0;
        double seconds = 0.0;
    };
    // The canonical path resolves links, so different spellings of one file share an entry.
    static Key key_of(const QString& path) {
        const QFileInfo fi(path);
        if (!fi.isFile())
            return {};
        return {fi.canonicalFilePath(), fi.size(), fi.lastModified().toMSecsSinceEpoch()};
    }

    QMutex lock_;
    QHash<QString, Entry> entries_;
};

DurationCache& duration_cache() {
    // Created on first use; the language makes that first construction thread-safe, and every
    // thread shares this one cache.
    static DurationCache cache;
    return cache;
}

} // namespace

QString ffmpeg_bin(const QString& name) {
    QString file = name;
    // The ending is matched in any letter case, so "ffprobe.EXE" also becomes "ffprobe".
    if (current_platform() != Platform::Windows &&
        file.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        file.chop(4);
    // Without an application object there is no program folder to look in, and only the bare name
    // is returned.
    if (QCoreApplication::instance()) {
        const QString app_dir = QCoreApplication::applicationDirPath();
        if (!app_dir.isEmpty()) {
            const QString local = QDir(app_dir).filePath(file);
            if (QFileInfo(local).isFile())
                return local;
        }
    }
    return file;
}

QString resolve_program(const QString& program) {
    if (program.isEmpty())
        return QString();
    if (has_dir_part(program)) {
        const QFileInfo fi(program);
        // A name with a folder part is taken as it stands, relative to the current folder when not
        // absolute; empty when no regular file is there.
        return fi.isFile() ? fi.absoluteFilePath() : QString();
    }
    // Only the search path: a program of that name in the current folder is not taken.
    return QStandardPaths::findExecutable(program);
}

QString human_size(qint64 bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Example: 1536 bytes is divided once to 1.5, giving "1.5KB"; beyond TB the value stays in TB,
    // so 2048 TB gives "2048.0TB".
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1String(units[unit]);
}

std::optional<double> parse_probe_reply(const QByteArray& json) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue format = doc.object().value(QLatin1String("format"));
    if (!format.isObject())
        return std::nullopt;
    const QJsonValue duration = format.toObject().value(QLatin1String("duration"));
    double value = 0.0;
    // Both a JSON number and a numeric string are accepted; " 12.5 " parses after trimming, while
    // "N/A" fails.
    if (duration.isDouble()) {
        value = duration.toDouble();
    } else if (duration.isString()) {
        bool ok = false;
        value = duration.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Infinite or NaN values are refused, so callers only ever get finite durations.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

DurationProbe::DurationProbe(const QString& path) : path_(path) {
    if (const auto known = duration_cache().find(path)) {
        value_ = known;
        // With a cached duration no ffprobe is started: started_ stays false and result() returns
        // the stored value at once.
        collected_ = true;
        return;
    }
    const QString program = resolve_program(ffmpeg_bin(QStringLiteral("ffprobe.exe")));
    if (program.isEmpty())
        return;
    // Standard input from the null device, so ffprobe cannot wait on it; standard error is dropped
    // because only the JSON on standard output is read.
    proc_.setStandardInputFile(QProcess::nullDevice());
    proc_.setStandardErrorFile(QProcess::nullDevice());
    started_ = start_child(proc_, group_, program,
                           {QStringLiteral("-v"), QStringLiteral("error"),
                            QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                            QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                            QStringLiteral("-of"), QStringLiteral("json"), path},
                           ChildWindow::NoConsole);
}

// A probe dropped before its result is read ends the group and the child and waits for the child,
// so no ffprobe outlives the object.
DurationProbe::~DurationProbe() {
    if (proc_.state() != QProcess::NotRunning) {
        group_.kill();
        proc_.kill();
        proc_.waitForFinished(-1);
    }
}

// Collects at most once; every later call returns the stored value_. With `abort` the wait runs in
// 100 ms slices that check the flag; without it the wait blocks until ffprobe ends.
std::optional<double> DurationProbe::result(const std::atomic_bool* abort) {
    if (collected_)
        return value_;
    collected_ = true;
    if (!started_)
        return std::nullopt;
    while (proc_.state() != QProcess::NotRunning) {
        if (abort && abort->load()) {
            group_.kill();
            proc_.kill();
            proc_.waitForFinished(-1);
            return std::nullopt;
        }
        proc_.waitForFinished(abort ? 100 : -1);
    }
    // Whatever an ended ffprobe left behind, right after its end (see ProcessGroup::kill).
    group_.kill();
    group_.release();
    // A crash or non-zero exit is a failure even when standard output holds valid JSON.
    if (proc_.exitStatus() != QProcess::NormalExit || proc_.exitCode() != 0)
        return std::nullopt;
    value_ = parse_probe_reply(proc_.readAllStandardOutput());
    // Only successes are cached, so a failed probe is tried again next time.
    if (value_)
        duration_cache().store(path_, *value_);
    return value_;
}

std::optional<double> probe_duration(const QString& path) {
    DurationProbe probe(path);
    return probe.result();
}

void clear_duration_cache() {
    duration_cache().clear();
}

// Example: "frame=10 time=00:01:02.50 bitrate=…" gives the word "00:01:02.50", split into three
// parts, 0·3600 + 1·60 + 2.5 = 62.5; "time=N/A" gives one part and nullopt.
std::optional<double> parse_progress_seconds(const QString& line) {
    const qsizetype at = line.indexOf(QLatin1String("time="));
    if (at < 0)
        return std::nullopt;
    // Skips the five characters of "time=" and any blanks after them.
    qsizetype i = at + 5;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    qsizetype end = i;
    while (end < line.size() && !line.at(end).isSpace())
        ++end;
    if (end == i)
        return std::nullopt;
    const QStringList parts = line.mid(i, end - i).split(u':');
    if (parts.size() != 3)
        return std::nullopt;
    double hms[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        hms[k] = parts.at(k).toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    const double seconds = hms[0] * 3600.0 + hms[1] * 60.0 + hms[2];
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

int progress_percent(double seconds, double duration) {
    // A zero duration gives an infinite or NaN quotient, which returns 0. Example: 30 of 120
    // seconds is 25.0, so 25; 150 of 120 gives 125.
    const double p = seconds / duration * 100.0;
    if (!std::isfinite(p))
        return 0;
    // Not capped at 100, only kept inside the range of an int.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // The cast truncates toward zero: 99.9 becomes 99.
    return static_cast<int>(std::clamp(p, lo, hi));
}

QString display_command_line(const QStringList& argv) {
    QStringList parts;
    parts.reserve(argv.size());
    for (const QString& arg : argv)
        parts.append(quote_posix(arg));
    return parts.join(u' ');
}

QString decode_output_line(const QByteArray& raw) {
    // Each undecodable sequence becomes U+0000 and is removed on the next line, so bad bytes
    // vanish instead of showing as replacement characters; real NUL bytes go too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
    QString text = decoder.decode(raw);
    text.remove(QChar(u'\0'));
    qsizetype n = text.size();
    // Trailing white space, including the "\r" of a CRLF line end, is cut; leading white space is
    // kept.
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    text.truncate(n);
    return text;
}

ChildEnd pump_child_lines(QProcess& child, ProcessGroup& group, const std::atomic_bool& abort,
                          const std::function<void(QByteArrayView)>& on_line) {
    LineSplitter splitter;
    for (;;) {
        // The group is killed again once the child has ended, for anything in it that outlived the
        // first kill.
        if (abort.load()) {
            group.kill();
            child.kill();
            child.waitForFinished(-1);
            group.kill();
            return ChildEnd::Stopped;
        }
        const QByteArray chunk = child.readAll();
        if (!chunk.isEmpty()) {
            splitter.feed(chunk, on_line);
            // After a non-empty read the loop reads again without waiting, and the state is tested
            // only once a read comes back empty, so output written just before exit is still
            // delivered.
            continue;
        }
        if (child.state() == QProcess::NotRunning)
            break;
        // Short waits, so that a stop is seen promptly.
        child.waitForReadyRead(100);
    }
    // Nothing the ended child left behind in its group goes on writing.
    group.kill();
    if (const auto rest = splitter.rest())
        on_line(*rest);
    // Only a normal exit with code 0 counts as Exited.
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? ChildEnd::Exited
                                                                               : ChildEnd::Failed;
}

} // namespace morvane
