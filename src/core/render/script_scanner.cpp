#include "core/render/script_scanner.h"

#include "core/platform/regular_file.h"
#include "core/render/nk_blocks.h"
#include "core/render/nk_knobs.h"
#include "core/render/path_expressions.h"
#include "core/render/script_bytes.h"
#include "core/render/script_scanner_stream.h"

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
    return parse_nk(path, ScriptScanStream::DEFAULT_PIECE);
}

NkInfo parse_nk(const QString& path, std::size_t piece) {
    if (path.isEmpty())
        return NkInfo{};
    // Read, never mapped (see ScriptBytes); a FIFO named like a script would block for ever.
    QFile file;
    if (!open_regular_file(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered).isEmpty())
        return NkInfo{};
    ScriptScanStream scan(piece);
    for (;;) {
        const std::span<char> room = scan.room();
        const qint64 n = file.read(room.data(), qint64(room.size()));
        if (n < 0)
            return NkInfo{};
        if (n == 0)
            break;
        scan.commit(std::size_t(n));
    }
    return scan.finish();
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
