#pragma once

#include "core/platform/platform.h"

#include <QStringList>
#include <optional>

namespace morvane {

// What the placeholders of the viewer command stand for, for one task's frames.
struct ViewerFrames {
    int first = 0;
    int last = 0;
    QString sequence; // the output path with each frame pattern as "#" runs: comp.####.exr
    QString printf;   // ... as printf patterns: comp.%04d.exr
    QString file;     // the first frame's file
};

// The placeholders for the frames `first` to `last` written to `pattern` (a path with "#"
// runs or "%0Nd"; a "#" alone or "%d" is the plain number).
ViewerFrames viewer_frames(const QString& pattern, int first, int last);

// The placeholders a viewer command knows, for the settings dialog.
QStringList viewer_placeholders();

// The viewer command `command` for `frames`: split into words first (the platform's rules, as
// user arguments are split; on Windows a word's surrounding quotes are taken off), then
// {first}, {last}, {sequence}, {printf} and {file} replaced inside each word, so that spaces,
// quotes and "%" in paths never split a word or make a new one, and text substituted in is
// never looked at again. Unknown placeholders stay as they are. Nullopt when the command cannot
// be split (an unclosed quote); an empty list for an empty command.
std::optional<QStringList> viewer_arguments(const QString& command, const ViewerFrames& frames,
                                            Platform platform = current_platform());

// Starts the viewer `arguments` (the program, then its arguments) without a shell, in a
// process group of its own, and does not wait for it: it is the user's program and stays open
// on its own. Returns why it could not start; empty when it started.
QString start_viewer(const QStringList& arguments);

} // namespace morvane
