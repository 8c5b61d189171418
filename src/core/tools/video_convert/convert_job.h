#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

// One conversion: built by the converter dialog, only read by the runner.
struct ConvertJob {
    // The dialog's table row; handed back unchanged in every signal about the job.
    int row = 0;
    QString src;
    QString dst;
    // Encoder arguments placed between the input and the output file (empty for GIF).
    QStringList args;
    // Container: "mp4", "mov", "avi" or "gif".
    QString mux;
    // For GIF, the filter chain placed before the palette filters; may be empty.
    QString gif_filter;
};

// Where a job of a run stands, as the runner reports it; the dialog shows it as text.
enum class ConvertState { Working, Done, Failed };

} // namespace morvane
