/*
 * Maps this module's moves onto the native primitives. Paths are converted to native strings, and
 * each native outcome is turned into a MoveResult whose message comes from qt_error_string of the
 * native error code.
 */
#include "core/platform/file_move.h"

#include "core/platform/native/file_move.h"
#include "core/platform/native_path.h"

#include <QDir>

namespace morvane {

namespace {

// Moved carries no message, while Exists and Failed carry the system message. A status outside the
// three listed values leaves the switch and ends as Failed.
MoveResult result_of(const native::MoveOutcome& outcome) {
    switch (outcome.status) {
    case native::MoveOutcome::Moved:
        return {MoveResult::Moved, QString()};
    case native::MoveOutcome::Exists:
        return {MoveResult::Exists, qt_error_string(outcome.error)};
    case native::MoveOutcome::Failed:
        break;
    }
    return {MoveResult::Failed, qt_error_string(outcome.error)};
}

} // namespace

MoveResult move_no_replace(const QString& source, const QString& destination) {
    // Separators are converted here but not in move_by_link, which is only built where "/" is
    // already native.
    const native::NativeString from = native_path(QDir::toNativeSeparators(source));
    const native::NativeString to = native_path(QDir::toNativeSeparators(destination));
    return result_of(native::move_no_replace(from.c_str(), to.c_str()));
}

#if !defined(_WIN32)
MoveResult move_by_link(const QString& source, const QString& destination) {
    const native::NativeString from = native_path(source);
    const native::NativeString to = native_path(destination);
    return result_of(native::move_by_link(from.c_str(), to.c_str()));
}
#endif

QString invalid_name_error_text() {
    return qt_error_string(native::invalid_name_error());
}

} // namespace morvane
