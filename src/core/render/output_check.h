#pragma once

#include "core/platform/platform.h"
#include "core/render/frame_spans.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

// How the files of a render compare with what its range should have written.
enum class OutputVerdict {
    Complete,     // every expected file is there, not empty and written during this run
    Incomplete,   // some frames have no such file (`missing_frames`) or a damaged one
                  // (`bad_frames`)
    Unverifiable, // the path cannot be turned into file names; `reason` says why
};

// What checking a render's output files found.
struct OutputCheck {
    OutputVerdict verdict = OutputVerdict::Complete;
    QString reason;             // why the path cannot be checked (Chinese); empty otherwise
    QList<int> missing_frames;  // ascending, distinct
    QString first_missing_file; // the first expected file found missing, for messages
    // Frames whose files are there and fresh but do not read whole (a frame check found the
    // header unreadable, the data cut short or, with pixels, undecodable): ascending, distinct,
    // none of them in `missing_frames`.
    QList<int> bad_frames;
    QString first_bad_file; // the first damaged file, and why it is damaged
    QString first_bad_reason;
    // Why some outputs had only their existence checked (a movie without ffprobe); empty when
    // every output got the check asked for.
    QString content_note;
    qint64 files_checked = 0; // expected files looked at (frames times views)
    // An output path was found but could not be turned into file names: a TCL expression, a
    // variable left unset, views the script does not define.
    bool unresolved = false;
};

// How far the check reads the frame files it finds fresh: not at all (existence, size and date
// only), their header and structure (see check_frame_file; a movie's frame count with ffprobe),
// or every pixel too.
enum class ContentCheck { None, Structure, Pixels };

// Whether `path` names a movie container (.mov, .mp4, .mxf, .avi, any letter case): one file
// holds every frame of the range.
bool is_movie_path(const QString& path);

// Whether `path` holds a frame number pattern: a run of "#" or printf's "%d" with an optional
// width ("%04d", "%4d").
bool has_frame_pattern(const QString& path);

// `path` with each frame number pattern written as one marker character (U+0001), however it
// pads the number: "a.####.exr" and "a.%d.exr" give the same key. Paths whose keys differ never
// name the same file.
QString frame_pattern_key(const QString& path);

// The file that frame `frame` of `pattern` is written to, the way Nuke numbers its files:
// a run of N "#" is the frame zero-padded to N characters ("#" alone is the plain number), and
// "%0Nd", "%Nd" and "%d" format it as printf does. The width counts the minus sign of a negative
// frame, so frame -1 of "####" or "%04d" is "-001" and frame -1234 is "-1234" (printf's rule,
// which Nuke's numbering follows). Every pattern in the path is replaced.
QString frame_file_path(const QString& pattern, int frame);

// The path of each view: "%V" replaced by each of `views` and "%v" by its first letter, without
// repeats; the path itself when it names no view. Empty, with `*reason` set, when the path
// names a view and `views` is empty.
QStringList view_paths(const QString& path, const QStringList& views, QString* reason);

// Checks the files that rendering frames `first` to `last` to `path` (as `get_write_file_path`
// gives it) should have left. A frame is present when its file exists, is not empty and was
// modified during the run: at or after `run_start` and at or before the check itself, each with
// two seconds of clock skew (any date when `run_start` is invalid); with views, when the file of
// every view is. A movie, or a path without a frame
// pattern, is one file for the whole range: all frames are missing when it is. A range longer
// than a million frames is not checked (unverifiable). With `content`, each fresh file of a
// format the frame check reads is read too, and a damaged one makes its frame bad; a movie
// whose frame count (by ffprobe) falls short of the range makes every frame bad. Other
// extensions keep the existence check.
OutputCheck check_output_files(const QString& path, const QStringList& views, int first, int last,
                               const QDateTime& run_start, Platform platform = current_platform(),
                               ContentCheck content = ContentCheck::None);

// The outputs of one job: every span of frames of the Write node `node_name`, or of every Write
// node that is not disabled when the name is empty (as Nuke's "-x" renders them). Frames missing
// from any node are missing; `reason` names what could not be checked ("{node}：{why}" with
// several nodes). The verdict is Incomplete when any frame is missing or bad, else Unverifiable
// when any node could not be checked. A frame missing from one node and bad in another is
// missing.
OutputCheck check_job_outputs(const QString& nk_path, const QString& node_name,
                              const QList<FrameSpan>& spans, const QDateTime& run_start,
                              ContentCheck content = ContentCheck::None);

// The frames to render again after `check`: its missing and bad frames, ascending.
QList<int> frames_to_render_again(const OutputCheck& check);

} // namespace morvane
