#include "core/render/script_scanner.h"

#include "core/platform/regular_file.h"
#include "core/render/nk_blocks.h"
#include "core/render/nk_knobs.h"
#include "core/render/path_expressions.h"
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
    // Read, never mapped: a mapped file that another program cuts short while it is scanned
    // would end this process with a bus error on POSIX systems. A FIFO named like a script
    // would block the open for ever.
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

namespace {

// The knobs of the Write node `node_name` (and with `output` the root's views), the file read
// piece by piece only as far as they need; nothing when it cannot be read.
std::optional<ScriptScanStream::NodeKnobs> read_node_knobs(const QString& path,
                                                           const QString& node_name, bool output) {
    QFile file; // read, never mapped, as in parse_nk
    if (!open_regular_file(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered).isEmpty())
        return std::nullopt;
    ScriptScanStream scan(node_name, output);
    while (!scan.done()) {
        const std::span<char> room = scan.room();
        const qint64 n = file.read(room.data(), qint64(room.size()));
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        scan.commit(std::size_t(n));
    }
    return scan.finish_node();
}

} // namespace

WriteOutput get_write_output(const QString& nk_path, const QString& node_name) {
    if (nk_path.isEmpty() || node_name.isEmpty() || !QFileInfo(nk_path).isFile())
        return {};
    const std::optional<ScriptScanStream::NodeKnobs> knobs =
        read_node_knobs(nk_path, node_name, true);
    if (!knobs || !knobs->file)
        return {};
    WriteOutput out;
    out.disabled = knobs->disable && disable_value_set(*knobs->disable);
    out.path =
        resolve_write_file_path(*knobs->file, nk_path, current_platform(),
                                QProcessEnvironment::systemEnvironment(), QDir::currentPath());
    if (!out.path.isEmpty())
        out.views = knobs->views;
    return out;
}

QString get_write_file_path(const QString& nk_path, const QString& node_name) {
    if (nk_path.isEmpty() || node_name.isEmpty() || !QFileInfo(nk_path).isFile())
        return QString();
    const std::optional<ScriptScanStream::NodeKnobs> knobs =
        read_node_knobs(nk_path, node_name, false);
    if (!knobs || !knobs->file)
        return QString();
    return resolve_write_file_path(*knobs->file, nk_path, current_platform(),
                                   QProcessEnvironment::systemEnvironment(), QDir::currentPath());
}

} // namespace morvane
