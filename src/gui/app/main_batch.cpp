// The batch side of the main window: starting, stopping, progress and the end of a batch.
#include "core/batch/batch_engine.h"
#include "core/batch/batch_rules.h"
#include "core/platform/shell_words.h"
#include "core/platform/system_metrics.h"
#include "core/render/stage.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_status.h"
#include "gui/app/main_window.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/tasks/task_table.h"
#include "gui/ui/desktop.h"
#include "gui/ui/exec_picker.h"
#include "gui/ui/prompter.h"
#include "gui/ui/tray_notifications.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace morvane {

namespace {

const QColor BAD_BG(0xFF, 0xCD, 0xD2);
const QColor WAITING_BG(0xC0, 0xC0, 0xC0);

double monotonic_seconds() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return double(t.nsecsElapsed()) / 1e9;
}

RowTexts row_texts(const TaskTable* t, int row) {
    RowTexts r;
    r.nk = t->script_path(row);
    r.first = t->item(row, col::FIRST) ? t->item(row, col::FIRST)->text() : QString();
    r.last = t->item(row, col::LAST) ? t->item(row, col::LAST)->text() : QString();
    if (ArrowComboBox* combo = t->node_combo(row))
        r.node = combo->currentText();
    return r;
}

void set_status(TaskTable* t, int row, const QString& text, const QColor& bg) {
    if (QTableWidgetItem* it = t->item(row, col::STATUS)) {
        it->setText(text);
        it->setBackground(bg);
    }
}

void set_elapsed(TaskTable* t, int row, const QString& text) {
    QTableWidgetItem* it = t->item(row, col::ELAPSED);
    if (!it) {
        it = new QTableWidgetItem();
        it->setTextAlignment(Qt::AlignCenter);
        t->setItem(row, col::ELAPSED, it);
    }
    it->setText(text);
}

void reset_progress(QProgressBar* bar) {
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%p%"));
}

const QString FRAMES_FORMAT = QStringLiteral("%v/%m 帧 (%p%)");

} // namespace

void Main::start_batch() {
    QList<int> rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows.append(r);
    _start_batch_rows(rows, QStringLiteral("all"));
}

void Main::start_selected() {
    if (_is_rendering_now()) {
        prompter().information(this, QStringLiteral("提示"),
                               QStringLiteral("当前正在渲染中，请先停止或等待完成。"));
        return;
    }
    QList<int> rows;
    for (const QModelIndex& i : table->selectionModel()->selectedIndexes()) {
        if (!rows.contains(i.row()))
            rows.append(i.row());
    }
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty()) {
        prompter().information(this, QStringLiteral("提示"),
                               QStringLiteral("请先在表格中选择要渲染的任务行。"));
        return;
    }
    QStringList shown;
    for (int r : rows)
        shown << QString::number(r + 1);
    log_msg(QStringLiteral("渲染选中任务：共 %1 行（%2）")
                .arg(rows.size())
                .arg(shown.join(QStringLiteral(", "))));
    _start_batch_rows(rows, QStringLiteral("selected"));
}

// Resolves the Nuke command and the user's arguments, or tells why not; true when usable.
static bool resolve_command(Main* w, QString* cmd, QStringList* args) {
    const QString field = w->exec_edit ? w->exec_edit->text() : QString();
    const std::optional<QString> env =
        qEnvironmentVariableIsSet("NUKE_CMD")
            ? std::optional<QString>(qEnvironmentVariable("NUKE_CMD"))
            : std::nullopt;
    *cmd = nuke_command(field, env);
    const CommandCheck check = check_nuke_command(
        *cmd, current_platform(), [](const QString& p) { return QFileInfo(p).isFile(); },
        [](const QString& c) { return !QStandardPaths::findExecutable(c).isEmpty(); });
    if (check == CommandCheck::MissingFile) {
        prompter().critical(w, QStringLiteral("错误"),
                            QStringLiteral("无法找到指定的 Nuke 可执行文件：\n%1").arg(*cmd));
        return false;
    }
    if (check == CommandCheck::NotOnPath) {
        prompter().critical(
            w, QStringLiteral("错误"),
            QStringLiteral("未在系统 PATH 中找到 'nuke' 命令，请检查 Nuke 安装路径。"));
        return false;
    }
    *args = split_user_args(read_text(*w->s, keys::NUKE_EXEC_ARGS), current_platform());
    return true;
}

void Main::_start_batch_rows(const QList<int>& rows, const QString& scope) {
    if (rows.isEmpty())
        return;
    if (_is_rendering_now()) {
        prompter().information(this, QStringLiteral("正在渲染"),
                               QStringLiteral("当前正在渲染任务，请先停止后再启动新的批量渲染。"));
        return;
    }
    stop_event.clear();
    _cancelled_rows.clear();
    processes.clear();
    _run_scope = scope;
    batch_start_time = monotonic_seconds();
    jobs.clear();
    long long running_total = 0;
    engine->clear_results();
    job_expected_frames.clear();
    _finished_rows.clear();
    QStringList invalid;

    for (int r : rows) {
        if (!table->item(r, col::SCRIPT))
            continue;
        const RowCheck c = check_row(r, row_texts(table, r));
        switch (c.problem) {
        case RowCheck::Problem::Script:
            invalid << QStringLiteral("第 %1 行：脚本路径不存在").arg(r + 1);
            set_status(table, r, QStringLiteral("脚本不存在"), BAD_BG);
            continue;
        case RowCheck::Problem::First:
            invalid << QStringLiteral("第 %1 行：起始帧不是合法整数").arg(r + 1);
            set_status(table, r, QStringLiteral("起始帧错误"), BAD_BG);
            continue;
        case RowCheck::Problem::Last:
            invalid << QStringLiteral("第 %1 行：结束帧不是合法整数").arg(r + 1);
            set_status(table, r, QStringLiteral("结束帧错误"), BAD_BG);
            continue;
        case RowCheck::Problem::None:
            break;
        }
        set_status(table, r, QStringLiteral("等待"), WAITING_BG);
        set_elapsed(table, r, QStringLiteral("-"));
        jobs.append(c.job);
        job_expected_frames[r] = c.frames;
        running_total += c.frames;
    }

    if (!invalid.isEmpty()) {
        prompter().warning(this, QStringLiteral("任务配置错误"),
                           QStringLiteral("以下任务配置存在问题，请检查：\n") +
                               invalid.join(u'\n'));
        if (jobs.isEmpty())
            reset_progress(progress);
        return;
    }
    if (jobs.isEmpty()) {
        prompter().information(this, QStringLiteral("无有效任务"),
                               QStringLiteral("没有可渲染的有效任务，请检查脚本路径和帧范围。"));
        reset_progress(progress);
        return;
    }
    done = 0;
    total = running_total;
    std::sort(jobs.begin(), jobs.end(),
              [](const RenderJob& a, const RenderJob& b) { return a.row < b.row; });
    QList<int> run;
    for (const RenderJob& j : jobs)
        run.append(j.row);
    _run_rows = run;
    begin_batch();
}

void Main::render_single_task(int row) {
    if (engine->has_pool() || (act_stop && act_stop->isEnabled()) || engine->dispatcher_running()) {
        prompter().information(this, QStringLiteral("正在渲染"),
                               QStringLiteral("当前正在渲染任务，请先停止后再启动单任务渲染。"));
        return;
    }
    if (row < 0 || row >= table->rowCount() || !table->item(row, col::SCRIPT))
        return;
    const RowCheck c = check_row(row, row_texts(table, row));
    switch (c.problem) {
    case RowCheck::Problem::Script:
        set_status(table, row, QStringLiteral("脚本不存在"), BAD_BG);
        prompter().warning(this, QStringLiteral("任务无效"),
                           QStringLiteral("第 %1 行脚本路径不存在：\n%2").arg(row + 1).arg(c.nk));
        return;
    case RowCheck::Problem::First:
        set_status(table, row, QStringLiteral("起始帧错误"), BAD_BG);
        prompter().warning(this, QStringLiteral("任务配置错误"),
                           QStringLiteral("第 %1 行起始帧不是合法整数。").arg(row + 1));
        return;
    case RowCheck::Problem::Last:
        set_status(table, row, QStringLiteral("结束帧错误"), BAD_BG);
        prompter().warning(this, QStringLiteral("任务配置错误"),
                           QStringLiteral("第 %1 行结束帧不是合法整数。").arg(row + 1));
        return;
    case RowCheck::Problem::None:
        break;
    }
    set_status(table, row, QStringLiteral("等待"), WAITING_BG);
    set_elapsed(table, row, QStringLiteral("-"));
    stop_event.clear();
    _cancelled_rows.clear();
    processes.clear();
    batch_start_time = monotonic_seconds();
    jobs = {c.job};
    engine->clear_results();
    job_expected_frames = {{row, c.frames}};
    _finished_rows.clear();
    _run_rows = QList<int>{row};
    _run_scope = QStringLiteral("single");
    done = 0;
    total = c.frames;
    begin_batch();
}

void Main::begin_batch() {
    progress->setRange(0, int(std::min<long long>(total, INT_MAX)));
    progress->setValue(0);
    progress->setFormat(FRAMES_FORMAT);
    // The command is checked after the bar is set up: a refusal leaves it at 0 of the total.
    QString cmd;
    QStringList user_args;
    if (!resolve_command(this, &cmd, &user_args))
        return;

    BatchEngine::Launch batch;
    batch.jobs = jobs;
    batch.cmd = cmd;
    batch.front_flags = user_args + nuke_flags;
    const QString mode = mode_cb ? mode_cb->currentData().toString()
                                 : read_text(*s, keys::RENDER_MODE, QStringLiteral("parallel"));
    batch.workers = batch_worker_count(read_int(*s, keys::THREADS, 0), physical_cores(),
                                       mode == QLatin1String("sequential"));
    batch.log_file = log_file;
    batch.render_options = render_options;
    engine->launch(batch);
    act_start->setEnabled(false);
    act_stop->setEnabled(true);
    _set_rendering_ui_locked(true);
    _batch_finished_called = false;
}

void Main::stop_batch() {
    stop_event.set();
    _pending_stages.clear();
    if (_paint_timer)
        _paint_timer->stop();
    log_msg(QStringLiteral("收到停止渲染指令，正在终止任务…"));
    engine->stop_pool();
    processes.kill_all();
    QList<int> rows;
    if (_run_rows) {
        rows = *_run_rows;
    } else {
        for (int r = 0; r < table->rowCount(); ++r)
            rows.append(r);
    }
    for (int r : rows) {
        if (r < 0 || r >= table->rowCount())
            continue;
        QTableWidgetItem* it = table->item(r, col::STATUS);
        if (!it)
            continue;
        const QString base = stage_base(it->text());
        if (base == QLatin1String("完成") || base == QLatin1String("失败") ||
            base == QLatin1String("已取消"))
            continue;
        _cancelled_rows.insert(r);
        it->setText(QStringLiteral("已取消"));
        it->setBackground(BAD_BG);
    }
    act_start->setEnabled(true);
    act_stop->setEnabled(false);
    _set_rendering_ui_locked(false);
    _batch_finished_called = false;
    ad_label->setText(QStringLiteral("渲染被用户取消"));
    progress->setValue(0);
    processes.clear();
}

void Main::_set_rendering_ui_locked(bool locked) {
    _is_rendering = locked;
    if (!_table_edit_triggers) {
        _table_edit_triggers = table->editTriggers();
        _table_ctx_policy = table->contextMenuPolicy();
    }
    table->setEditTriggers(locked ? QAbstractItemView::NoEditTriggers : *_table_edit_triggers);
    table->setAcceptDrops(!locked);
    table->viewport()->setAcceptDrops(!locked);
    table->setContextMenuPolicy(locked ? Qt::NoContextMenu : *_table_ctx_policy);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btn_add, btn_rm, btn_clr, act_start_selected}) {
        if (w)
            w->setEnabled(!locked);
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        if (QWidget* b = table->cellWidget(r, col::ACTION))
            b->setEnabled(!locked);
        if (QWidget* n = table->cellWidget(r, col::NODE))
            n->setEnabled(!locked);
    }
}

bool Main::_is_rendering_now() const {
    return _is_rendering || engine->has_pool() || (act_stop && act_stop->isEnabled()) ||
           engine->dispatcher_running();
}

void Main::on_task_stage(int row, const QString& stage) {
    if (_cancelled_rows.contains(row) || stop_event.is_set())
        return;
    // A chatty render reports hundreds of stages a second: keep the newest per row and paint
    // them a moment later, so that the window never falls behind its reports.
    _pending_stages.insert(row, stage);
    schedule_batch_paint();
}

void Main::on_frame() {
    ++done;
    schedule_batch_paint();
}

void Main::schedule_batch_paint() {
    if (!_paint_timer) {
        _paint_timer = new QTimer(this);
        _paint_timer->setSingleShot(true);
        _paint_timer->setInterval(40);
        connect(_paint_timer, &QTimer::timeout, this, &Main::paint_batch_reports);
    }
    if (!_paint_timer->isActive())
        _paint_timer->start();
}

void Main::paint_batch_reports() {
    if (_paint_timer)
        _paint_timer->stop();
    const QHash<int, QString> stages = std::exchange(_pending_stages, {});
    if (!stop_event.is_set()) {
        for (auto it = stages.constBegin(); it != stages.constEnd(); ++it) {
            const int row = it.key();
            const QString& stage = it.value();
            if (_cancelled_rows.contains(row))
                continue;
            QTableWidgetItem* item = table->item(row, col::STATUS);
            if (!item)
                continue;
            item->setText(stage);
            item->setTextAlignment(Qt::AlignCenter);
            const QString colour = stage_colour(stage_base(stage));
            if (!colour.isEmpty())
                item->setBackground(QColor(colour));
            statusBar()->showMessage(QStringLiteral("任务%1：%2").arg(row + 1).arg(stage), 1500);
            const bool single = _run_rows && _run_rows->size() == 1;
            if (single ||
                (mode_cb && mode_cb->currentData().toString() == QLatin1String("sequential")))
                progress->setFormat(stage + QStringLiteral(" · ") + FRAMES_FORMAT);
        }
    }
    // The count climbs one frame at a time, so a count above the maximum has passed it: the
    // bar stays at its maximum, as it would have shown every frame.
    // After a stop the bar stays at the 0 the stop set, whatever reports were still queued.
    const int shown = int(std::min<long long>(done, progress->maximum()));
    if (!stop_event.is_set() && progress->value() != shown)
        progress->setValue(shown);
}

void Main::on_task_started(int row, const QString& name) {
    if (row < 0 || row >= table->rowCount() || !table->item(row, col::STATUS))
        return;
    on_task_stage(row, QStringLiteral("准备启动"));
    paint_batch_reports();
    set_elapsed(table, row, QString());
    log_msg(QStringLiteral("开始 任务%1 - %2").arg(row + 1).arg(name));
}

void Main::on_task_finished(int row, double seconds) {
    if (row < 0 || row >= table->rowCount())
        return;
    // Whatever this task reported before its end is painted first.
    paint_batch_reports();
    const JobResult r = engine->result(row).value_or(JobResult{0, 0});
    set_elapsed(table, row, format_duration(seconds));
    if (_cancelled_rows.contains(row) || stop_event.is_set()) {
        set_status(table, row, QStringLiteral("已取消"), BAD_BG);
        log_msg(QStringLiteral("任务%1 已取消 (ret=%2, frames=%3)")
                    .arg(row + 1)
                    .arg(r.code)
                    .arg(r.frames));
        return;
    }
    if (r.code != 0 || r.frames <= 0) {
        set_status(table, row, QStringLiteral("失败"), QColor(0xEF, 0x9A, 0x9A));
        log_msg(QStringLiteral("任务%1 渲染失败 (ret=%2, frames=%3) 用时 %4s")
                    .arg(row + 1)
                    .arg(r.code)
                    .arg(r.frames)
                    .arg(seconds, 0, 'f', 1));
    } else {
        set_status(table, row, QStringLiteral("完成"), QColor(0xAE, 0xD5, 0x81));
        log_msg(QStringLiteral("完成 任务%1 用时 %2s (帧数 %3)")
                    .arg(row + 1)
                    .arg(seconds, 0, 'f', 1)
                    .arg(r.frames));
    }
    _finished_rows.insert(row);
    const auto expected = job_expected_frames.constFind(row);
    if (expected != job_expected_frames.constEnd() && *expected - r.frames > 0) {
        done += *expected - r.frames;
        progress->setValue(int(std::min(done, total)));
    }
    bool all_ended = true;
    for (int rr : _run_rows.value_or(QList<int>())) {
        if (!_finished_rows.contains(rr)) {
            all_ended = false;
            break;
        }
    }
    if (done >= total && all_ended)
        QTimer::singleShot(200, this, &Main::batch_finished);
}

void Main::batch_finished() {
    if (_batch_finished_called)
        return;
    _batch_finished_called = true;
    const double elapsed = monotonic_seconds() - batch_start_time;
    const QString finish = finish_text(int(_run_rows.value_or(QList<int>()).size()), _run_scope);
    ad_label->setText(QStringLiteral("%1，用时 %2 秒").arg(finish).arg(elapsed, 0, 'f', 1));
    open_log();
    QTimer::singleShot(10000, this, [this] { ad_label->setText(ad_text_orig); });
    log_msg(QStringLiteral("%1，详细日志已写入 %2").arg(finish, QFileInfo(log_file).fileName()));
    act_start->setEnabled(true);
    act_stop->setEnabled(false);
    _set_rendering_ui_locked(false);
    show_all_done(elapsed);
    if (auto_cb && auto_cb->isChecked()) {
        log_msg(QStringLiteral("%1s 后自动关机…").arg(60));
        shutdown_system(60);
    }
}

void Main::shutdown_system(int delay) {
    if (const auto c = shutdown_command(current_platform(), delay))
        start_detached(c->first, c->second); // may need rights the user lacks; never examined
}

} // namespace morvane
