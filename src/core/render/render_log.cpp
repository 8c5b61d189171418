/*
 * Builds the render log's lines and appends them to the day's log file. encode_for_log turns text
 * into UTF-8 with the platform's line end, either rejecting or dropping lone surrogates.
 * append_log writes the bytes to a regular file under the single process-wide log_lock, unless the
 * caller already holds it. add_output_line copies a child's output bytes as they are when decoding
 * would give them back, and otherwise re-encodes them leniently.
 */
#include "core/render/render_log.h"

#include <algorithm>

#include "core/platform/platform.h"
#include "core/platform/regular_file.h"
#include "core/platform/shell_words.h"
#include "core/render/output_bytes.h"

#include <QDir>
#include <QFile>

namespace morvane {

QMutex& log_lock() {
    // A function-local static is created on first use and shared by every thread, so all appends
    // are serialised on this one mutex.
    static QMutex lock;
    return lock;
}

QByteArray log_line_end() {
    // The line end that the system's own text editors expect.
    return current_platform() == Platform::Windows ? QByteArrayLiteral("\r\n")
                                                   : QByteArrayLiteral("\n");
}

QString render_log_path(const QString& data_dir, const QDateTime& now) {
    // There is one file per local day, so every render on the same day appends to the same file.
    const QString name = QStringLiteral("batch_render_%1.log").arg(now.toString(u"yyyy-MM-dd"));
    return QDir::toNativeSeparators(QDir(data_dir).filePath(name));
}

std::optional<QByteArray> encode_for_log(const QString& text, Encoding encoding) {
    // Lone surrogates are the only characters UTF-8 cannot hold.
    QString clean;
    // `clean` is only built once the first bad character appears; until then the original text is
    // used without a copy. For example, lenient "a", lone high surrogate, "b" gives clean "a" at
    // i=1, then "ab".
    bool dirty = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        bool bad = false;
        if (c.isHighSurrogate())
            bad = !(i + 1 < text.size() && text[i + 1].isLowSurrogate());
        else if (c.isLowSurrogate())
            bad = !(i > 0 && text[i - 1].isHighSurrogate());
        if (bad) {
            if (encoding == Encoding::Strict)
                return std::nullopt;
            if (!dirty) {
                clean = text.left(i);
                dirty = true;
            }
            continue;
        }
        if (dirty)
            clean += c;
    }
    QByteArray bytes = (dirty ? clean : text).toUtf8();
    const QByteArray eol = log_line_end();
    // Every "\n" becomes the platform line end, so on Windows "a\nb" is written as "a\r\nb".
    if (eol != "\n")
        bytes.replace('\n', eol);
    return bytes;
}

bool append_log(const QString& path, const QString& text, Encoding encoding, bool locked) {
    const auto bytes = encode_for_log(text, encoding);
    if (!bytes)
        return false;
    auto write = [&] {
        // Never a wait on a FIFO, never a write into a device.
        QFile f;
        // A non-empty result from open_regular_file is the reason the open failed.
        if (!open_regular_file(f, path, QIODevice::WriteOnly | QIODevice::Append).isEmpty())
            return false;
        return f.write(*bytes) == bytes->size() && f.flush();
    };
    // QMutex is not recursive, so a caller that already holds log_lock must pass `locked`, or this
    // would deadlock.
    if (locked)
        return write();
    QMutexLocker hold(&log_lock());
    return write();
}

QString window_header_line(const QDateTime& now) {
    return QStringLiteral("##########  Session %1  ##########")
        .arg(now.toString(u"yyyy-MM-dd HH:mm:ss"));
}

QString message_line(const QString& message, const QDateTime& now) {
    return QStringLiteral("[%1] %2").arg(now.toString(u"HH:mm:ss"), message);
}

QString render_header_line(const QString& script_file_name, const QDateTime& now,
                           Platform platform) {
    return QStringLiteral("=== Render %1 \u2014 %2 ===")
        .arg(one_line_text(script_file_name, platform), now.toString(u"yyyy-MM-dd HH:mm:ss"));
}

QString command_line(const QStringList& args, Platform platform) {
    return QStringLiteral("CMD: ") + join_command_line(args, platform);
}

QString done_line(const QString& exit_code, int frames) {
    return QStringLiteral("=== Done (ret=%1) \u2014 rendered: %2 ===").arg(exit_code).arg(frames);
}

bool write_window_header(const QString& path, const QDateTime& now) {
    // Written before any other writer exists, so no lock is needed.
    return append_log(path, u'\n' + window_header_line(now) + u'\n', Encoding::Strict, true);
}

// Lenient encoding never returns an empty optional, so the line is always appended in some form.
void add_output_line(QByteArray& out, QByteArrayView raw) {
    // Most lines are ASCII, or UTF-8 that the system decodes as it is: their bytes are the text.
    if (decodes_unchanged(raw))
        out += raw;
    else if (auto bytes = encode_for_log(QString::fromLocal8Bit(raw), Encoding::Lenient))
        out += *bytes;
}

} // namespace morvane
