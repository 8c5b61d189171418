#pragma once

#include "core/platform/platform.h"
#include "core/render/render_job.h"

#include <QStringList>
#include <optional>

namespace morvane {

// A frame text as a whole decimal number with an optional sign; nullopt for anything else.
std::optional<int> parse_frame_text(const QString& text);

// The most frames one task may span; a longer range is a row error, not a render.
inline constexpr long long MAX_TASK_FRAMES = 1'000'000;

// The texts of one table row as a batch start reads them.
struct RowTexts {
    QString nk;    // column 0's tool tip
    QString first; // column 1's text
    QString last;  // column 2's text
    QString node;  // column 3's current combo text
};

// What checking a row gives: a job, or the reason it cannot run.
struct RowCheck {
    // Overlap: its outputs overlap those of another row of the same start.
    enum class Problem { None, Script, First, Last, Range, Overlap };
    Problem problem = Problem::None;
    RenderJob job;
    int frames = 0;
    QString nk; // the normalised script path, also for messages about a bad row
};

// Checks one row: the script must exist, blank frames mean 1 and the first frame, a reversed
// range is swapped, and the range spans at most MAX_TASK_FRAMES frames.
RowCheck check_row(int row, const RowTexts& texts);

// The files one row of a start would write: the output path of each Write node it renders, as
// the script resolves it (one per view), and its frames.
struct RowOutputs {
    int row = 0;
    QStringList paths;
    QList<FrameSpan> spans;
};

// Two rows that would write the same files; `row` < `other`.
struct OutputOverlap {
    int row = 0;
    int other = 0;
    QString path; // the output path of `row` they share
    bool operator==(const OutputOverlap&) const = default;
};

// The outputs of a usable row's job, read from its script: its Write node, or every enabled one
// when it names none. A path that names views the script does not define is left out.
RowOutputs job_outputs(const RenderJob& job);

// Every pair of rows that would write the same file: a sequence path of both rows (however it
// pads its frame number) with a frame in common, or the same single file (a movie, or a path
// without a frame number) whatever their frames. Rows of one sequence with disjoint frames do
// not overlap, and a path that cannot be resolved (a TCL expression, a variable left unset) is
// left out. Paths compare without letter case on Windows. In order of `row`, then `other`.
QList<OutputOverlap> output_overlaps(const QList<RowOutputs>& rows, Platform platform);

} // namespace morvane
