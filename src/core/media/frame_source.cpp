/*
 * Resolves a Write node's output to the file of one frame. Disabled nodes, movies and paths
 * without a frame pattern give an empty path, and when views apply only the first view's path is
 * used.
 */
#include "core/media/frame_source.h"

#include "core/render/output_check.h"
#include "core/render/script_scanner.h"

namespace morvane {

QString output_frame_file(const QString& nk, const QString& node, int frame) {
    const WriteOutput out = get_write_output(nk, node);
    if (out.path.isEmpty() || out.disabled || is_movie_path(out.path) ||
        !has_frame_pattern(out.path))
        return {};
    const QStringList views = view_paths(out.path, out.views, nullptr);
    return views.isEmpty() ? QString() : frame_file_path(views.first(), frame);
}

} // namespace morvane
