#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstddef>

namespace morvane {

// What a script declares about itself: its frame range, exactly as written, and its Write nodes.
struct NkInfo {
    QString first_frame = QStringLiteral("1"); // "1" when the script names no first frame
    QString last_frame;                        // empty when the script names no last frame
    QStringList write_nodes;                   // in order of first appearance, no repeats

    bool operator==(const NkInfo&) const = default;
};

// Frame range and Write node names of a script's text (UTF-8).
NkInfo parse_nk_text(QByteArrayView text);

// Frame range and Write node names of the script at `path`, as UTF-8 with invalid bytes
// dropped; the defaults when it cannot be read. The file is read and scanned piece by piece.
NkInfo parse_nk(const QString& path);

// The same, the file read `piece` bytes at a time (tests choose small pieces).
NkInfo parse_nk(const QString& path, std::size_t piece);

// Where a Write node renders to: its output path as `get_write_file_path` gives it, and the
// views of the script's root (for "%V" and "%v" in the path).
struct WriteOutput {
    QString path; // empty when no path can be found
    QStringList views;
    bool disabled = false; // the node is disabled and renders nothing
};

// `get_write_file_path` and the root's views in one read of the script.
WriteOutput get_write_output(const QString& nk_path, const QString& node_name);

// The output path of the Write node `node_name` in the script `nk_path`, for this platform and
// environment; empty when the script cannot be read or no path can be found.
QString get_write_file_path(const QString& nk_path, const QString& node_name);

} // namespace morvane
