#pragma once

#include "core/platform/platform.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

namespace morvane {

// What a script declares about itself: its frame range, exactly as written, and its Write nodes.
struct NkInfo {
    QString first_frame = QStringLiteral("1"); // "1" when the script names no first frame
    QString last_frame;                        // empty when the script names no last frame
    QStringList write_nodes;                   // in order of first appearance, no repeats

    bool operator==(const NkInfo&) const = default;
};

// Drops every byte that is not part of a well-formed UTF-8 sequence; valid text comes back as is.
QByteArray drop_invalid_utf8(QByteArray data);

// Frame range and Write node names of a script's text (UTF-8).
NkInfo parse_nk_text(QByteArrayView text);

// Frame range and Write node names of the script at `path`, read whole as UTF-8 with invalid
// bytes dropped; the defaults when it cannot be read.
NkInfo parse_nk(const QString& path);

// The raw value of the `file` knob of the first Write block named `node_name` (case-sensitive),
// or nothing when no block has that name or that block has no `file` knob.
std::optional<QString> find_write_file_value(QByteArrayView text, const QString& node_name);

// The raw value of the knob `knob` (ASCII, letter case ignored) of the first Write block named
// `node_name`, or nothing as for the `file` knob.
std::optional<QString> find_write_knob_value(QByteArrayView text, const QString& node_name,
                                             std::string_view knob);

// Whether the first Write block named `node_name` has its `disable` knob set ("true" or 1):
// Nuke renders no file for it.
bool is_write_disabled(QByteArrayView text, const QString& node_name);

// Replaces `$NAME` and `${NAME}` (and `%NAME%` on Windows) by their values in `env`;
// references to variables that are not set stay as written.
QString expand_env_vars(const QString& text, Platform platform, const QProcessEnvironment& env);

// Whether `path` is absolute on `platform` ("C:/..." or a UNC path on Windows, "/..." elsewhere).
bool is_absolute_path(const QString& path, Platform platform);

// Turns a raw `file` knob value into the output path: quotes stripped, environment variables
// expanded, joined to the folder of `nk_path` when relative, normalised. Empty when the value
// names no path.
QString resolve_write_file_path(const QString& value, const QString& nk_path, Platform platform,
                                const QProcessEnvironment& env, const QString& cwd);

// The views that the script's Root block lists in its `views` knob, in order, without repeats;
// empty when the script has no Root block or its root names no views.
QStringList find_root_views(QByteArrayView text);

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
