#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace morvane {

// Nuke's frame rate when a script's root names none.
inline constexpr double NUKE_DEFAULT_FPS = 24.0;

// The frames a preview movie is made from: one image sequence of a Write node.
struct PreviewSource {
    QString pattern; // the frames' path with one frame number pattern: "####", "#", "%04d", "%d"
    int first = 1;
    int last = 1;
    double fps = NUKE_DEFAULT_FPS;
};

// `pattern` as ffmpeg's image sequence reader takes it: the frame number pattern as "%0Nd" (a
// run of N "#", "%0Nd" or "%Nd"; "#" and "%d" alone as "%d"), every other "%" doubled so that
// it stays a character of the name. Nothing when the path holds no frame number pattern or more
// than one, which ffmpeg cannot read.
std::optional<QString> ffmpeg_sequence_pattern(const QString& pattern);

// The sequence's name for its preview: the file name without its frame number pattern and its
// extension, with the separators (".", "_", "-", blanks) that stood next to the number trimmed:
// "comp.####.exr" and "comp_%04d.exr" give "comp", "comp.####.left.exr" gives "comp_left". A
// name that is nothing but the number ("####.exr") takes the name of its folder.
QString preview_base_name(const QString& pattern);

// Where the preview of the sequence goes when that name is free: beside the frames, as
// "<base>_preview.mp4".
QString preview_file_path(const QString& pattern);

// Whether the frames are EXR (".exr", any letter case): scene-linear light.
bool is_exr_sequence(const QString& pattern);

// The ffmpeg arguments (the program left out) that encode `source` into `output` as an H.264
// MP4 that every player takes: 4:2:0 chroma, the size cut to even numbers, the script's frame
// rate, only the frames of the range, never over an existing file (`-n`), progress as
// "frame=N" lines on standard output and only errors otherwise. EXR frames go through the
// sRGB view transform; other formats are shown as stored. With `frame_numbers` each picture
// carries its frame number in the top left corner.
QStringList preview_arguments(const PreviewSource& source, const QString& output,
                              bool frame_numbers);

// The frame rate in the `fps` knob of a script's Root block; nothing when the text has no Root
// block, the root no `fps` knob, or its value is not a number above 0 and below 1000.
std::optional<double> script_fps(QByteArrayView text);

// The frame rate of the script at `nk_path` (read from its start, where Nuke writes the root),
// Nuke's default when the script names none or cannot be read.
double read_script_fps(const QString& nk_path);

} // namespace morvane
