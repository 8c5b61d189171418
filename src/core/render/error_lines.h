#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string_view>

namespace morvane {

// What one line of Nuke's output says about the render.
enum class ErrorLineKind {
    None,           // an ordinary line
    Error,          // an error: a frame or a node failed, a file could not be read or written
    LicenceFailure, // Nuke could not get a licence; nothing will be rendered
};

// Where a pattern's first text must stand in the line.
enum class ErrorPlace {
    LineStart, // at the start, after optional blanks and an optional time stamp "[ 1:38.22] "
    Anywhere,
};

// One entry of the error table: `first` (and, when not empty, `then` somewhere after it),
// both compared with ASCII letter case ignored and written here in lower case.
struct ErrorPattern {
    std::string_view first;
    std::string_view then;
    ErrorPlace place;
    ErrorLineKind kind;
};

// Every pattern, licence failures first: a line that matches one is a licence failure even when
// it also starts with "ERROR:".
inline constexpr ErrorPattern ERROR_PATTERNS[] = {
    {"a license for ", " was not found", ErrorPlace::Anywhere, ErrorLineKind::LicenceFailure},
    {"a licence for ", " was not found", ErrorPlace::Anywhere, ErrorLineKind::LicenceFailure},
    {"invalid ", " license key", ErrorPlace::Anywhere, ErrorLineKind::LicenceFailure},
    {"invalid ", " licence key", ErrorPlace::Anywhere, ErrorLineKind::LicenceFailure},
    {"error:", "", ErrorPlace::LineStart, ErrorLineKind::Error},
    {"node execution error:", "", ErrorPlace::Anywhere, ErrorLineKind::Error},
    {"segmentation fault", "", ErrorPlace::Anywhere, ErrorLineKind::Error},
    {"worker process failed", "", ErrorPlace::Anywhere, ErrorLineKind::Error},
    {"can't open", "", ErrorPlace::Anywhere, ErrorLineKind::Error},
};

// Whether a line may match any pattern: false for most output lines, in one pass over its bytes
// (sixteen at a time where the processor allows). True does not mean it matches.
bool may_be_error_line(QByteArrayView line);

// Notes an output line that is an error: the first such line (trimmed) in `*first_error` while it
// is empty, and a licence failure in `*licence_failure`. Cheap for ordinary lines.
void note_error_line(QByteArrayView raw, QString* first_error, bool* licence_failure);

// Classifies one output line (UTF-8 or the system's 8-bit encoding; the patterns are ASCII),
// with or without its line end.
ErrorLineKind classify_error_line(QByteArrayView line);

} // namespace morvane
