#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace morvane {

// Writes `bytes` to `out` and flushes it; 0 when everything landed, else the error number of
// the failure (EPIPE when the reader has gone). SIGPIPE must be ignored for a closed pipe to
// come back here rather than end the program.
int write_output(std::FILE* out, const QByteArray& bytes);

// Writes `text` to standard error, each line with its control characters shown as the
// terminal view shows them; best effort (nowhere is left to tell of a failure).
void put_err(const QString& text);

// `message` as one line of standard error, headed with the program's name.
QString error_line(const QString& message);

// Why a write to standard output failed, for standard error.
QString output_error_text(int error);

// The exit status after a failed write to standard output: BROKEN_PIPE for a closed pipe.
int output_exit_code(int error);

} // namespace morvane
