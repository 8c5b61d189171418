/*
 * Opens a task's rendered output for viewing. The Write node's path and frame range are resolved
 * from the script, then the first frame goes either to the desktop's default application or to a
 * configured viewer command. Row thumbnails are also set up here.
 */
#include "core/batch/row_checks.h"
#include "core/media/viewer_command.h"
#include "core/platform/paths.h"
#include "core/platform/shell_words.h"
#include "core/render/output_check.h"
#include "core/render/script_scanner.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_list.h"
#include "gui/app/batch_status_bar.h"
#include "gui/app/main_window.h"
#include "gui/media/row_thumbnails.h"
#include "gui/tasks/task_table.h"
#include "gui/ui/desktop.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace morvane {

// Thumbnails start on unless they are stored off.
void Main::set_up_thumbnails() {
    thumbnails_ = new RowThumbnails(*batch_, *tasks_, *task_model_,
                                    read_bool(*s_, keys::THUMBNAILS, true), this);
    thumbnails_->setObjectName(QStringLiteral("RowThumbnails"));
    connect(table_, &TaskTable::open_viewer_requested, this, &Main::open_in_viewer);
}

void Main::open_in_viewer(int row) {
    if (!tasks_->contains(row))
        return;
    const Task& task = tasks_->at(row);
    const QString nk = normalize_path(task.nk);
    const WriteOutput out = get_write_output(nk, task.node_name().trimmed());
    QStringList paths =
        out.path.isEmpty() ? QStringList() : view_paths(out.path, out.views, nullptr);
    if (paths.isEmpty() || out.disabled) {
        status_->tell(tr("任务%1 没有可查看的输出路径").arg(row + 1), 8000);
        return;
    }
    const std::optional<int> first = parse_frame_text(task.first);
    const std::optional<int> last = parse_frame_text(task.last);
    // A missing first frame falls back to the last, then to 1, and the end is never below the
    // start: first 20 with last 10 gives 20 to 20.
    const int from = first.value_or(last.value_or(1));
    const ViewerFrames frames =
        viewer_frames(paths.first(), from, std::max(from, last.value_or(from)));
    const QString command = read_text(*s_, keys::VIEWER_COMMAND).trimmed();
    if (command.isEmpty()) {
        // Only a file goes to the desktop's default application, never a folder or a device.
        if (!QFileInfo(frames.file).isFile()) {
            status_->tell(tr("第一帧文件不存在：%1").arg(frames.file), 8000);
            return;
        }
        if (!open_on_desktop(QUrl::fromLocalFile(frames.file)))
            status_->tell(tr("无法打开第一帧：没有可打开它的程序"), 8000);
        return;
    }
    // nullopt means the command could not be split into words.
    const std::optional<QStringList> args = viewer_arguments(command, frames);
    if (!args) {
        status_->tell(unsplittable_args_text(tr("查看器命令")), 8000);
        return;
    }
    // An empty reason means the viewer started.
    const QString why = start_viewer(*args);
    if (!why.isEmpty()) {
        const QString text = tr("查看器无法启动：%1").arg(why);
        status_->tell(text, 10000);
        log_msg(text);
        return;
    }
    log_msg(tr("任务%1 已在查看器中打开：%2").arg(QString::number(row + 1), args->first()));
}

} // namespace morvane
