// The header of the main window: executable card, render settings and action buttons.
#include "core/batch/row_checks.h"
#include "core/batch/worker_count.h"
#include "core/farm/slurm_engine.h"
#include "core/platform/shell_words.h"
#include "core/platform/system_metrics.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/ui/arrow_spin_box.h"
#include "gui/ui/exec_picker.h"
#include "gui/ui/prompter.h"
#include "gui/ui/resources.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <algorithm>

namespace morvane {

namespace {

// A header button that asks for `preferred` pixels but gives them up, down to what its text
// and icon need, when the window is narrow.
class HeaderButton : public QPushButton {
public:
    // The size policy lets a layout narrow the button but never change its height. For example, a
    // button whose text and icon need 60 px, built with preferred 74, asks for 74 and can be
    // squeezed to 60.
    HeaderButton(const QString& text, int preferred) : QPushButton(text), preferred_(preferred) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The hint is the larger of the natural width and preferred_, so a long label is never cut
    // down to the preferred width: a natural 90 against a preferred 74 gives 90.
    QSize sizeHint() const override {
        QSize s = QPushButton::sizeHint();
        s.setWidth(std::max(s.width(), preferred_));
        return s;
    }
    // The natural size of text plus icon, without preferred_, is the floor a layout may shrink the
    // button to.
    QSize minimumSizeHint() const override { return QPushButton::sizeHint(); }

private:
    // Width in pixels asked for when there is room. A value of 0 leaves the natural width.
    int preferred_;
};

// min_width becomes the HeaderButton's preferred width, which a narrow window may take back; only
// the height is fixed.
QPushButton* header_button(const QString& text, const char* object_name, const char* icon_name,
                           int height, int min_width) {
    auto* b = new HeaderButton(text, min_width);
    b->setObjectName(QLatin1String(object_name));
    const QIcon ic = icon(QLatin1String(icon_name));
    // A null icon is skipped, leaving a text-only button.
    if (!ic.isNull())
        b->setIcon(ic);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(height);
    return b;
}

// Returns the frame and hands back its horizontal layout through `layout`, which must point to a
// writable pointer. The Maximum width policy stops the frame growing past what its contents ask
// for, so neighbouring stretches take the spare room.
QFrame* pill(const char* name, const QMargins& m, int spacing, QHBoxLayout** layout) {
    auto* f = new QFrame();
    f->setObjectName(QLatin1String(name));
    f->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* l = new QHBoxLayout(f);
    l->setContentsMargins(m);
    l->setSpacing(spacing);
    *layout = l;
    return f;
}

QLabel* mini(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("MiniInfo"));
    return l;
}

} // namespace

// Builds two rows inside a frame parented to the window, with height held between 148 and 190 px.
// Child widgets are made without parents and taken over by the layouts they join. Members such as
// exec_edit_, args_preview_, mode_cb_ and threads_spin_ are first assigned here.
QFrame* Main::build_header() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("HeaderFrame"));
    frame->setMinimumHeight(148);
    frame->setMaximumHeight(190);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(10);

    // Row 1: task counter and the Nuke card.
    auto* row1 = new QWidget();
    auto* h1 = new QHBoxLayout(row1);
    h1->setContentsMargins(0, 0, 0, 0);
    h1->setSpacing(12);
    QHBoxLayout* task_l = nullptr;
    QFrame* task_pill = pill("TaskPill", QMargins(10, 8, 10, 8), 8, &task_l);
    // Starts at zero tasks and zero selected.
    task_info_label_ = mini(QStringLiteral("任务：0  ·  选中：0"));
    task_l->addWidget(task_info_label_);
    // The task tools sit with the task counter, so the second row fits a 1,020 px window.
    auto* sep = new QFrame();
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Plain);
    sep->setFixedHeight(28);
    sep->setStyleSheet(QStringLiteral("color:#d8dee4;"));
    btn_add_ = header_button(QStringLiteral("添加"), "BtnTool", "add.svg", 34, 74);
    btn_rm_ = header_button(QStringLiteral("移除"), "BtnTool", "remove.svg", 34, 74);
    btn_clr_ = header_button(QStringLiteral("清空"), "BtnTool", "trash.svg", 34, 74);
    connect(btn_add_, &QPushButton::clicked, this, &Main::add_nk);
    connect(btn_rm_, &QPushButton::clicked, this, &Main::rm_rows);
    connect(btn_clr_, &QPushButton::clicked, this, &Main::clear_all_tasks);
    // In the pill the separator comes first, then add, remove and clear.
    for (QWidget* w : std::initializer_list<QWidget*>{sep, btn_add_, btn_rm_, btn_clr_})
        task_l->addWidget(w);
    // Stretch 0 keeps the pill at its own width; the card, added with stretch 1, takes the rest.
    h1->addWidget(task_pill, 0);

    exec_edit_ = new ExecLineEdit();
    // The card is built around exec_edit_, so the line edit must exist first.
    auto* card = new ExecDropCard(exec_edit_);
    card->setObjectName(QStringLiteral("NukeCard"));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(12, 10, 12, 10);
    cv->setSpacing(6);
    auto* title_row = new QHBoxLayout();
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Nuke 可执行文件"));
    title->setObjectName(QStringLiteral("CardTitle"));
    title_row->addWidget(title);
    title_row->addWidget(mini(QStringLiteral("拖拽 NukeX.exe 到下方")));
    title_row->addStretch(1);
    // args_preview_ must exist before on_exec_dropped runs, because that method does nothing while
    // it is null. The call fills it from the stored arguments.
    args_preview_ = mini(QString());
    on_exec_dropped(QString(), read_text(*s_, keys::NUKE_EXEC_ARGS));
    title_row->addWidget(args_preview_);
    cv->addLayout(title_row);

    auto* input_row = new QHBoxLayout();
    input_row->setContentsMargins(0, 0, 0, 0);
    input_row->setSpacing(8);
    exec_edit_->setText(read_text(*s_, keys::NUKE_EXEC));
    exec_edit_->setPlaceholderText(
        QStringLiteral("将 Nuke.exe / 快捷方式(.lnk) 拖到这里，或点击右侧浏览…"));
    exec_edit_->setMinimumWidth(240);
    // A drop only refreshes the arguments preview here, since on_exec_dropped ignores the path it
    // is given.
    connect(exec_edit_, &ExecLineEdit::dropped, this, &Main::on_exec_dropped);
    input_row->addWidget(exec_edit_, 1);
    // Preferred width 0 lets the browse button keep its natural width.
    QPushButton* browse = header_button(QStringLiteral("浏览…"), "BtnTool", "folder.svg", 32, 0);
    connect(browse, &QPushButton::clicked, this, &Main::browse_exe);
    input_row->addWidget(browse);
    cv->addLayout(input_row);
    h1->addWidget(card, 1);
    v->addWidget(row1);

    // Row 2: render settings and the actions.
    auto* row2 = new QWidget();
    auto* h2 = new QHBoxLayout(row2);
    h2->setContentsMargins(0, 0, 0, 0);
    h2->setSpacing(12);
    QHBoxLayout* cfg_l = nullptr;
    QFrame* cfg = pill("CfgPill", QMargins(12, 8, 12, 8), 8, &cfg_l);
    cfg_l->addWidget(mini(QStringLiteral("渲染设置")));
    cfg_l->addWidget(new QLabel(QStringLiteral("模式：")));
    mode_cb_ = new ArrowComboBox();
    mode_cb_->setObjectName(QStringLiteral("ModeCombo"));
    // The item data, not the shown text, is what gets stored and compared. setItemData at index 2
    // relies on the farm item being added third.
    mode_cb_->addItem(QStringLiteral("并发"), QStringLiteral("parallel"));
    mode_cb_->addItem(QStringLiteral("顺序"), QStringLiteral("sequential"));
    mode_cb_->addItem(QStringLiteral("农场（Slurm）"), QStringLiteral("slurm"));
    mode_cb_->setItemData(2, QStringLiteral("农场"), ArrowComboBox::SHORT_TEXT_ROLE);
    // findData gives -1 for a stored value that matches no item, and the combo then stays on its
    // first item, parallel. The index is set before the currentIndexChanged connection, so
    // restoring fires no on_render_mode_changed and writes nothing back.
    const int stored_mode =
        mode_cb_->findData(read_text(*s_, keys::RENDER_MODE, QStringLiteral("parallel")));
    if (stored_mode >= 0)
        mode_cb_->setCurrentIndex(stored_mode);
    mode_cb_->setToolTip(QStringLiteral(
        "并发：同时渲染多个任务；顺序：按表格顺序逐个渲染；农场：提交到 Slurm 集群渲染"));
    mode_cb_->setFixedHeight(32);
    mode_cb_->setFixedWidth(100);
    connect(mode_cb_, &QComboBox::currentIndexChanged, this, &Main::on_render_mode_changed);
    cfg_l->addWidget(mode_cb_);
    cfg_l->addWidget(new QLabel(QStringLiteral("线程：")));
    threads_spin_ = new ArrowSpinBox();
    threads_spin_->setObjectName(QStringLiteral("ThreadsSpin"));
    // QSpinBox clamps to this range, so a stored 200 shows as 128.
    threads_spin_->setRange(1, 128);
    // A stored value of 0 or below, or none at all, falls back to default_threads_value of the
    // physical core count.
    const int stored_threads = read_int(*s_, keys::THREADS, 0);
    threads_spin_->setValue(stored_threads > 0 ? stored_threads
                                               : default_threads_value(physical_cores()));
    threads_spin_->setFixedHeight(32);
    threads_spin_->setFixedWidth(84);
    // Connected after setValue so the restored value is not written straight back.
    connect(threads_spin_, &QSpinBox::valueChanged, this, &Main::on_threads_spin_changed);
    cfg_l->addWidget(threads_spin_);
    // Needs both mode_cb_ and threads_spin_, so it comes after both.
    show_threads_for_mode();
    auto_cb_ = new QCheckBox(QStringLiteral("完成后 60s 自动关机"));
    auto_cb_->setObjectName(QStringLiteral("AutoShutdown"));
    auto_cb_->setCursor(Qt::PointingHandCursor);
    cfg_l->addWidget(auto_cb_);
    h2->addWidget(cfg, 0);
    // The stretches on either side centre the action pill in the space left after the settings
    // pill.
    h2->addStretch(1);

    QHBoxLayout* act_l = nullptr;
    QFrame* actions = pill("ActionPill", QMargins(12, 8, 12, 8), 12, &act_l);
    act_start_ = header_button(QStringLiteral("开始渲染"), "BtnStart", "play.svg", 40, 120);
    act_start_selected_ =
        header_button(QStringLiteral("渲染选中"), "BtnStartSelected", "play.svg", 40, 120);
    act_stop_ = header_button(QStringLiteral("停止"), "BtnStop", "stop.svg", 40, 88);
    act_stop_->setEnabled(false);
    QPushButton* log_btn = header_button(QStringLiteral("打开日志"), "BtnLog", "log.svg", 40, 110);
    connect(log_btn, &QPushButton::clicked, this, &Main::open_log);
    for (QWidget* w :
         std::initializer_list<QWidget*>{act_start_, act_start_selected_, act_stop_, log_btn})
        act_l->addWidget(w);
    h2->addWidget(actions, 0, Qt::AlignHCenter);
    h2->addStretch(1);
    v->addWidget(row2);
    return frame;
}

// Only the arguments matter here. Non-empty arguments go into the label, with the full string in
// the tooltip. Empty ones show the none text and clear the tooltip, so no earlier arguments
// linger.
void Main::on_exec_dropped(const QString&, const QString& args) {
    if (!args_preview_)
        return;
    if (!args.isEmpty()) {
        args_preview_->setText(QStringLiteral("参数：%1").arg(args));
        args_preview_->setToolTip(args);
    } else {
        args_preview_->setText(QStringLiteral("参数：无"));
        args_preview_->setToolTip(QString());
    }
}

// A cancelled dialog gives an empty path and changes nothing. Otherwise the path is shown and
// stored, and the stored arguments are cleared so arguments from an earlier executable are not
// kept; the preview then reads none.
void Main::browse_exe() {
    const QString path = prompter().open_file_name(this, QStringLiteral("选择 Nuke.exe"), QString(),
                                                   QStringLiteral("*.exe"));
    if (path.isEmpty())
        return;
    exec_edit_->setText(path);
    s_->setValue(QLatin1String(keys::NUKE_EXEC), path);
    s_->setValue(QLatin1String(keys::NUKE_EXEC_ARGS), QString());
    on_exec_dropped(path, QString());
}

void Main::show_threads_for_mode() {
    // Compares item data, so the shown text does not matter. In farm mode the spin box is disabled
    // and its tooltip says why.
    const bool farm = mode_cb_->currentData().toString() == QLatin1String("slurm");
    threads_spin_->setEnabled(!farm);
    threads_spin_->setToolTip(
        farm ? QStringLiteral("农场模式下由 Slurm 集群分配各分块的节点，线程数不起作用")
             : QStringLiteral("并发渲染时的最大并行任务数（顺序渲染会忽略该值）"));
}

// Every change, by arrows or typing, is stored at once.
void Main::on_threads_spin_changed(int v) {
    s_->setValue(QLatin1String(keys::THREADS), v);
}

// Asks for a count from 1 to 128. The dialog starts at the stored value if it is above 0, else at
// the physical core count, or 1 when that is unknown. Cancel changes nothing.
void Main::set_threads() {
    const int stored = read_int(*s_, keys::THREADS, 0);
    const int initial = stored > 0 ? stored : std::max(1, physical_cores().value_or(1));
    bool ok = false;
    const int num = prompter().integer(this, QStringLiteral("并行线程数"),
                                       QStringLiteral("线程数："), initial, 1, 128, 1, &ok);
    if (!ok)
        return;
    s_->setValue(QLatin1String(keys::THREADS), num);
    log_msg(QStringLiteral("并行线程数已设置为 %1").arg(num));
    // The value is already stored. Blocking signals keeps setValue from calling
    // on_threads_spin_changed and storing it a second time.
    const QSignalBlocker block(threads_spin_);
    threads_spin_->setValue(num);
}

// Frames per chunk, from 0 to MAX_TASK_FRAMES in steps of 10, where 0 renders each task's whole
// range at once. A negative stored value starts the dialog at 0.
void Main::set_chunk_size() {
    bool ok = false;
    const int n = prompter().integer(
        this, QStringLiteral("分块帧数"), QStringLiteral("每块帧数（0 为整段一次渲染）："),
        std::max(0, read_int(*s_, keys::CHUNK_SIZE, 0)), 0, MAX_TASK_FRAMES, 10, &ok);
    if (!ok)
        return;
    s_->setValue(QLatin1String(keys::CHUNK_SIZE), n);
    log_msg(n > 0 ? QStringLiteral("分块帧数已设置为 %1").arg(n)
                  : QStringLiteral("分块已关闭：每个任务整段一次渲染"));
}

void Main::edit_farm_settings() {
    const SlurmSettings farm = read_slurm_settings(*s_);
    const std::optional<FarmFields> fields = prompter().farm_settings(
        this, {farm.farm_dir, farm.partition, read_text(*s_, keys::SLURM_ARGS),
               read_text(*s_, keys::FARM_PATHS)});
    // A nullopt result means the dialog was cancelled.
    if (!fields)
        return;
    // The sbatch arguments are split by Linux shell rules. If they cannot be split, a warning
    // shows and none of the four fields is stored, not even the valid ones.
    if (!split_user_args(fields->sbatch_args, Platform::Linux)) {
        prompter().warning(this, QStringLiteral("农场设置"),
                           unsplittable_args_text(QStringLiteral("sbatch 参数")) +
                               QStringLiteral("，农场设置未保存。"));
        return;
    }
    s_->setValue(QLatin1String(keys::FARM_DIR), fields->farm_dir);
    s_->setValue(QLatin1String(keys::SLURM_PARTITION), fields->partition);
    s_->setValue(QLatin1String(keys::SLURM_ARGS), fields->sbatch_args);
    s_->setValue(QLatin1String(keys::FARM_PATHS), fields->visible_paths);
    // An empty folder or partition appears in the log as a placeholder.
    log_msg(QStringLiteral("农场设置已保存：文件夹 %1，分区 %2")
                .arg(fields->farm_dir.isEmpty() ? QStringLiteral("（未设置）") : fields->farm_dir,
                     fields->partition.isEmpty() ? QStringLiteral("（默认）") : fields->partition));
}

void Main::set_retries() {
    bool ok = false;
    const int n =
        prompter().integer(this, QStringLiteral("失败重试次数"), QStringLiteral("重试次数："),
                           read_verdict_rules(*s_).retries, 0, VerdictRules::MAX_RETRIES, 1, &ok);
    if (!ok)
        return;
    s_->setValue(QLatin1String(keys::RETRIES), n);
    log_msg(QStringLiteral("失败重试次数已设置为 %1").arg(n));
}

// Seconds without output, from 0 to 604800 (7 × 24 × 3600) in steps of 60; 0 turns the check off.
void Main::set_stall_timeout() {
    bool ok = false;
    const int n = prompter().integer(
        this, QStringLiteral("卡住超时"), QStringLiteral("无输出多少秒视为卡住（0 为不限）："),
        read_verdict_rules(*s_).stall_timeout, 0, 7 * 24 * 3600, 60, &ok);
    if (!ok)
        return;
    s_->setValue(QLatin1String(keys::STALL_TIMEOUT), n);
    log_msg(n > 0 ? QStringLiteral("卡住超时已设置为 %1 秒").arg(n)
                  : QStringLiteral("卡住超时已关闭"));
}

void Main::set_errors_fail(bool on) {
    s_->setValue(QLatin1String(keys::ERRORS_FAIL), on);
    log_msg(on ? QStringLiteral("输出报错视为失败：已开启")
               : QStringLiteral("输出报错视为失败：已关闭（帧齐全时仍算完成）"));
}

// Takes the mode from the combo's item data. With no current item the data is empty and the stored
// mode is used; any value other than the three known ones becomes parallel. The result is stored
// before the thread control and status bar are updated.
void Main::on_render_mode_changed() {
    QString mode = mode_cb_->currentData().toString();
    if (mode.isEmpty())
        mode = read_text(*s_, keys::RENDER_MODE, QStringLiteral("parallel"));
    if (mode != QLatin1String("parallel") && mode != QLatin1String("sequential") &&
        mode != QLatin1String("slurm"))
        mode = QStringLiteral("parallel");
    s_->setValue(QLatin1String(keys::RENDER_MODE), mode);
    show_threads_for_mode();
    if (mode == QLatin1String("slurm")) {
        const SlurmSettings farm = read_slurm_settings(*s_);
        // An empty path means sbatch was not found, with the farm tools_dir also searched. That
        // warning has no timeout, so it stays until replaced, while the success text clears after
        // 5 seconds.
        if (SlurmEngine::tool_path(QStringLiteral("sbatch"), farm.tools_dir).isEmpty())
            statusBar()->showMessage(
                QStringLiteral("未找到 sbatch：农场模式需要在本机安装 Slurm 的命令行工具"));
        else
            statusBar()->showMessage(
                QStringLiteral("已切换为农场渲染：任务按分块提交到 Slurm 集群（设置 → 农场设置…）"),
                5000);
        return;
    }
    statusBar()->showMessage(
        mode == QLatin1String("sequential")
            ? QStringLiteral("已切换为顺序渲染：按表格顺序逐个渲染（并行线程数将被忽略）")
            : QStringLiteral("已切换为并发渲染：同时渲染多个任务（受并行线程数影响）"),
        5000);
}

} // namespace morvane
