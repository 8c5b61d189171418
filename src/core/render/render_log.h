#pragma once

#include "core/platform/platform.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

namespace morvane {

// The one lock held around every append to the render log, from any thread.
QMutex& log_lock();

// The platform's line end as written to the log ("\r\n" on Windows, "\n" elsewhere).
QByteArray log_line_end();

// Path of the day's render log inside `data_dir`, named after the local date of `now`.
QString render_log_path(const QString& data_dir, const QDateTime& now);

// How characters that UTF-8 cannot hold (lone surrogates) are treated when appending.
enum class Encoding {
    Strict,  // the whole text is dropped
    Lenient, // only the offending characters are dropped
};

// Encodes text for the log: "\n" becomes the platform's line end. Returns an empty
// optional for strict text that cannot be encoded.
std::optional<QByteArray> encode_for_log(const QString& text, Encoding encoding);

// Appends one line of a child's output (its own bytes when decoding would give them back: ASCII,
// or UTF-8 on a UTF-8 system; else decoded with the system's encoding and written as UTF-8),
// without a line end.
void add_output_line(QByteArray& out, QByteArrayView raw);

// Appends text (with its own line ends written as "\n") to the log file. Takes log_lock
// unless `locked` says the caller already holds it. Best effort: returns whether it landed.
bool append_log(const QString& path, const QString& text, Encoding encoding, bool locked = false);

// Line texts, without their line ends.
QString window_header_line(const QDateTime& now);
QString message_line(const QString& message, const QDateTime& now);
// A file name holding control characters is quoted as on the "CMD:" line, so that the line
// stays one line.
QString render_header_line(const QString& script_file_name, const QDateTime& now,
                           Platform platform = current_platform());
// "CMD: " and the quoted command line; always one line.
QString command_line(const QStringList& args, Platform platform = current_platform());
QString done_line(const QString& exit_code, int frames);

// Writes the window's session header (an empty line, then the header); best effort.
bool write_window_header(const QString& path, const QDateTime& now);

} // namespace morvane
