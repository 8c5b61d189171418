#include "core/render/script_scanner.h"

#include "core/render/nk_blocks.h"
#include "core/render/nk_knobs.h"
#include "core/render/path_expressions.h"
#include "core/render/script_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>

namespace morvane {

using namespace nk;

NkInfo parse_nk_text(QByteArrayView text) {
    const Text t = as_text(text);
    NkInfo info;
    const FrameKnobs frames = find_frame_knobs(t);
    if (frames.first.found())
        info.first_frame = to_qstring(t, frames.first);
    if (frames.last.found())
        info.last_frame = to_qstring(t, frames.last);
    QSet<QString> seen;
    for_each_named_block(t, find_write_blocks(t), false, [&](const Block&, Span name) {
        const QString node = to_qstring(t, name);
        if (!seen.contains(node)) {
            seen.insert(node);
            info.write_nodes.append(node);
        }
        return false;
    });
    return info;
}

NkInfo parse_nk(const QString& path) {
    ScriptBytes bytes;
    if (!bytes.read(path))
        return NkInfo{};
    const Text t = bytes.text();
    return parse_nk_text(QByteArrayView(t.data(), qsizetype(t.size())));
}

WriteOutput get_write_output(const QString& nk_path, const QString& node_name) {
    if (nk_path.isEmpty() || node_name.isEmpty() || !QFileInfo(nk_path).isFile())
        return {};
    ScriptBytes bytes;
    if (!bytes.read(nk_path))
        return {};
    const Text t = bytes.text();
    const QByteArrayView view(t.data(), qsizetype(t.size()));
    const std::optional<QString> value = find_write_file_value(view, node_name);
    if (!value)
        return {};
    WriteOutput out;
    out.disabled = is_write_disabled(view, node_name);
    out.path =
        resolve_write_file_path(*value, nk_path, current_platform(),
                                QProcessEnvironment::systemEnvironment(), QDir::currentPath());
    if (!out.path.isEmpty())
        out.views = find_root_views(view);
    return out;
}

QString get_write_file_path(const QString& nk_path, const QString& node_name) {
    if (nk_path.isEmpty() || node_name.isEmpty() || !QFileInfo(nk_path).isFile())
        return QString();
    ScriptBytes bytes;
    if (!bytes.read(nk_path))
        return QString();
    const Text t = bytes.text();
    const std::optional<QString> value =
        find_write_file_value(QByteArrayView(t.data(), qsizetype(t.size())), node_name);
    if (!value)
        return QString();
    return resolve_write_file_path(*value, nk_path, current_platform(),
                                   QProcessEnvironment::systemEnvironment(), QDir::currentPath());
}

} // namespace morvane
