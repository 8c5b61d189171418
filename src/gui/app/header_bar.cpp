/*
 * Builds the main window's header as two rows: the task counter with its tool buttons beside the
 * Nuke executable card, then the render settings pill beside the action pill. Button clicks are
 * passed on as the header's own request signals. The mode box, the threads box and the browse
 * dialog write their values straight into the shared settings store. The builders run from the
 * constructor in row order, and each helper that fills a label or reads a box runs only after that
 * widget exists.
 */
#include "gui/app/header_bar.h"

#include "core/engine/worker_count.h"
#include "core/platform/system_metrics.h"
#include "core/settings/settings_store.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/ui/arrow_spin_box.h"
#include "gui/ui/exec_picker.h"
#include "gui/ui/prompter.h"
#include "gui/ui/resources.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace morvane {

namespace {

// A header button that asks for `preferred` pixels but gives them up, down to what its text
// and icon need, when the window is narrow.
class HeaderButton : public QPushButton {
public:
    // Horizontally Preferred, so a narrow layout may shrink the button between its two size hints;
    // vertically Fixed, keeping the height that header_button sets.
    HeaderButton(const QString& text, int preferred) : QPushButton(text), preferred_(preferred) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Asks for the larger of the natural width and `preferred`: a natural 60 px with 74 preferred
    // asks for 74, while a natural 90 px asks for 90.
    QSize sizeHint() const override {
        QSize s = QPushButton::sizeHint();
        s.setWidth(std::max(s.width(), preferred_));
        return s;
    }
    // The natural size is the floor, so shrinking stops where the text and icon still fit.
    QSize minimumSizeHint() const override { return QPushButton::sizeHint(); }

private:
    int preferred_;
};

// The mode box: 100 px wide, or as wide as its longest (short) item needs.
class ModeComboBox : public ArrowComboBox {
public:
    // Takes the larger of each dimension: items needing 80 px give 100, items needing 130 px give
    // 130.
    QSize sizeHint() const override {
        return ArrowComboBox::minimumSizeHint().expandedTo(QSize(100, 32));
    }
};

// `min_width` becomes the preferred width, so 0 means the natural width. A null `icon_name`, or an
// icon that comes back null, leaves a text-only button.
QPushButton* header_button(const QString& text, const char* object_name, const char* icon_name,
                           int height, int min_width) {
    auto* b = new HeaderButton(text, min_width);
    b->setObjectName(QLatin1String(object_name));
    const QIcon ic = icon_name ? icon(QLatin1String(icon_name)) : QIcon();
    if (!ic.isNull())
        b->setIcon(ic);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(height);
    return b;
}

// Hands the frame's layout back through `layout`, which must not be null. Maximum lets the pill
// shrink but never grow past its hint.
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

// Keeps a reference to `settings`, so the settings object must outlive the header.
HeaderBar::HeaderBar(QSettings& settings, QWidget* parent) : QFrame(parent), s_(settings) {
    setObjectName(QStringLiteral("HeaderFrame"));
    setMinimumHeight(148);
    setMaximumHeight(190);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(10);
    v->addWidget(build_task_row());
    v->addWidget(build_settings_row());
}

// Row 1: task counter and the Nuke card.
QWidget* HeaderBar::build_task_row() {
    auto* row1 = new QWidget();
    auto* h1 = new QHBoxLayout(row1);
    h1->setContentsMargins(0, 0, 0, 0);
    h1->setSpacing(12);
    QHBoxLayout* task_l = nullptr;
    QFrame* task_pill = pill("TaskPill", QMargins(10, 8, 10, 8), 8, &task_l);
    task_info_ = mini(QString());
    // Must follow mini(), since it writes into task_info_; the counter reads zero until the first
    // report.
    set_task_counts(0, 0);
    task_l->addWidget(task_info_);
    // The task tools sit with the task counter, so the second row fits a 1,020 px window.
    auto* sep = new QFrame();
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Plain);
    sep->setFixedHeight(28);
    sep->setStyleSheet(QStringLiteral("color:#d8dee4;"));
    add_ = header_button(tr("添加"), "BtnTool", "add.svg", 34, 74);
    remove_ = header_button(tr("移除"), "BtnTool", "remove.svg", 34, 74);
    clear_ = header_button(tr("清空"), "BtnTool", "trash.svg", 34, 74);
    connect(add_, &QPushButton::clicked, this, &HeaderBar::add_requested);
    connect(remove_, &QPushButton::clicked, this, &HeaderBar::remove_requested);
    // Also during a batch: the failed rows join it.
    rerender_failed_ = header_button(tr("重新渲染失败任务"), "BtnTool", nullptr, 34, 0);
    connect(clear_, &QPushButton::clicked, this, &HeaderBar::clear_requested);
    connect(rerender_failed_, &QPushButton::clicked, this, &HeaderBar::rerender_failed_requested);
    for (QWidget* w : std::initializer_list<QWidget*>{sep, add_, remove_, clear_, rerender_failed_})
        task_l->addWidget(w);
    h1->addWidget(task_pill, 0);

    // Made before the card, which takes the edit at construction.
    exec_edit_ = new ExecLineEdit();
    auto* card = new ExecDropCard(exec_edit_);
    card->setObjectName(QStringLiteral("NukeCard"));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(12, 10, 12, 10);
    cv->setSpacing(6);
    auto* title_row = new QHBoxLayout();
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->setSpacing(10);
    auto* title = new QLabel(tr("Nuke 可执行文件"));
    title->setObjectName(QStringLiteral("CardTitle"));
    title_row->addWidget(title);
    title_row->addWidget(mini(tr("拖拽 NukeX.exe 到下方")));
    title_row->addStretch(1);
    args_preview_ = mini(QString());
    // args_preview_ has to exist first; it shows the arguments stored with the executable.
    show_args(read_text(s_, keys::NUKE_EXEC_ARGS));
    title_row->addWidget(args_preview_);
    cv->addLayout(title_row);

    auto* input_row = new QHBoxLayout();
    input_row->setContentsMargins(0, 0, 0, 0);
    input_row->setSpacing(8);
    exec_edit_->setText(read_text(s_, keys::NUKE_EXEC));
    exec_edit_->setPlaceholderText(tr("将 Nuke.exe / 快捷方式(.lnk) 拖到这里，或点击右侧浏览…"));
    exec_edit_->setMinimumWidth(240);
    // Only refreshes the preview; this handler ignores the dropped path in the first argument.
    connect(exec_edit_, &ExecLineEdit::dropped, this,
            [this](const QString&, const QString& args) { show_args(args); });
    input_row->addWidget(exec_edit_, 1);
    QPushButton* browse = header_button(tr("浏览…"), "BtnTool", "folder.svg", 32, 0);
    connect(browse, &QPushButton::clicked, this, &HeaderBar::browse_exe);
    input_row->addWidget(browse);
    cv->addLayout(input_row);
    h1->addWidget(card, 1);
    return row1;
}

// Row 2: render settings and the actions.
QWidget* HeaderBar::build_settings_row() {
    auto* row2 = new QWidget();
    auto* h2 = new QHBoxLayout(row2);
    h2->setContentsMargins(0, 0, 0, 0);
    h2->setSpacing(12);
    QHBoxLayout* cfg_l = nullptr;
    QFrame* cfg = pill("CfgPill", QMargins(12, 8, 12, 8), 6, &cfg_l);
    cfg_l->addWidget(mini(tr("渲染设置")));
    cfg_l->addWidget(new QLabel(tr("模式：")));
    mode_cb_ = new ModeComboBox();
    mode_cb_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mode_cb_->setObjectName(QStringLiteral("ModeCombo"));
    // The items hold the stored values of their modes.
    mode_cb_->addItem(tr("并发"), render_mode_value(RenderMode::Parallel));
    mode_cb_->addItem(tr("顺序"), render_mode_value(RenderMode::Sequential));
    mode_cb_->addItem(tr("农场（Slurm）"), render_mode_value(RenderMode::Slurm));
    // Index 2 is the Slurm item; its shorter label goes under ArrowComboBox's short-text role.
    mode_cb_->setItemData(2, tr("农场"), ArrowComboBox::SHORT_TEXT_ROLE);
    // An unknown stored value makes findData return -1, leaving no item selected. Since the signal
    // is connected only below, restoring the stored mode neither writes it back nor emits
    // mode_changed.
    mode_cb_->setCurrentIndex(mode_cb_->findData(render_mode_value(read_render_mode(s_))));
    mode_cb_->setToolTip(
        tr("并发：同时渲染多个任务；顺序：按表格顺序逐个渲染；农场：提交到 Slurm 集群渲染"));
    mode_cb_->setFixedHeight(32);
    connect(mode_cb_, &QComboBox::currentIndexChanged, this, &HeaderBar::on_mode_changed);
    cfg_l->addWidget(mode_cb_);
    cfg_l->addWidget(new QLabel(tr("线程：")));
    threads_spin_ = new ArrowSpinBox();
    threads_spin_->setObjectName(QStringLiteral("ThreadsSpin"));
    threads_spin_->setRange(1, 128);
    // An absent or zero entry reads as 0 and falls back to a value derived from the physical
    // cores. The 1..128 range clamps a stored 200 to 128.
    const int stored_threads = read_int(s_, keys::THREADS, 0);
    threads_spin_->setValue(stored_threads > 0 ? stored_threads
                                               : default_threads_value(physical_cores()));
    threads_spin_->setFixedHeight(32);
    threads_spin_->setFixedWidth(84);
    // Every change is written at once. show_threads blocks this signal, so an outside change is
    // not written twice.
    connect(threads_spin_, &QSpinBox::valueChanged, this,
            [this](int n) { s_.setValue(QLatin1String(keys::THREADS), n); });
    cfg_l->addWidget(threads_spin_);
    // Needs both the mode box and the threads box, so it runs after both are built.
    show_threads_for_mode();
    // Not stored in the settings; a start reads it through shutdown_after().
    shutdown_cb_ = new QCheckBox(tr("完成后 60s 自动关机"));
    shutdown_cb_->setObjectName(QStringLiteral("AutoShutdown"));
    shutdown_cb_->setCursor(Qt::PointingHandCursor);
    cfg_l->addWidget(shutdown_cb_);
    h2->addWidget(cfg, 0);
    h2->addStretch(1);

    QHBoxLayout* act_l = nullptr;
    QFrame* actions = pill("ActionPill", QMargins(10, 8, 10, 8), 8, &act_l);
    start_ = header_button(tr("开始渲染"), "BtnStart", "play.svg", 40, 120);
    start_selected_ = header_button(tr("渲染选中"), "BtnStartSelected", "play.svg", 40, 120);
    // Text only: the row of actions has no room for another icon in a 1,020 px window.
    pause_ = header_button(tr("暂停"), "BtnPause", nullptr, 40, 72);
    // Pause and stop stay off until set_rendering(true).
    pause_->setEnabled(false);
    pause_->setToolTip(tr("暂停：正在渲染的任务继续，等待中的任务暂不开始"));
    stop_ = header_button(tr("停止"), "BtnStop", "stop.svg", 40, 88);
    stop_->setEnabled(false);
    QPushButton* log_btn = header_button(tr("打开日志"), "BtnLog", "log.svg", 40, 110);
    connect(start_, &QPushButton::clicked, this, &HeaderBar::start_requested);
    connect(start_selected_, &QPushButton::clicked, this, &HeaderBar::start_selected_requested);
    connect(pause_, &QPushButton::clicked, this, &HeaderBar::pause_requested);
    connect(stop_, &QPushButton::clicked, this, &HeaderBar::stop_requested);
    connect(log_btn, &QPushButton::clicked, this, &HeaderBar::log_requested);
    for (QWidget* w :
         std::initializer_list<QWidget*>{start_, start_selected_, pause_, stop_, log_btn})
        act_l->addWidget(w);
    // The stretches on both sides keep the action pill centred in the leftover width.
    h2->addWidget(actions, 0, Qt::AlignHCenter);
    h2->addStretch(1);
    return row2;
}

QString HeaderBar::nuke_field() const {
    return exec_edit_->text();
}

// Missing or unknown item data falls back to Parallel.
RenderMode HeaderBar::mode() const {
    return render_mode_from_value(mode_cb_->currentData().toString())
        .value_or(RenderMode::Parallel);
}

// A different index emits currentIndexChanged, so on_mode_changed stores the mode and emits
// mode_changed here as well.
void HeaderBar::set_mode(RenderMode mode) {
    mode_cb_->setCurrentIndex(mode_cb_->findData(render_mode_value(mode)));
}

bool HeaderBar::shutdown_after() const {
    return shutdown_cb_->isChecked();
}

// Add, remove and re-render failed are left as they are; leaving the rendering state also turns
// the pause text back to "暂停".
void HeaderBar::set_rendering(bool rendering) {
    start_->setEnabled(!rendering);
    stop_->setEnabled(rendering);
    pause_->setEnabled(rendering);
    if (!rendering)
        show_paused(false);
    for (QWidget* w : std::initializer_list<QWidget*>{clear_, start_selected_})
        w->setEnabled(!rendering);
}

void HeaderBar::show_paused(bool paused) {
    pause_->setText(paused ? tr("继续") : tr("暂停"));
}

void HeaderBar::set_task_counts(int total, int selected) {
    task_info_->setText(tr("任务：%1  ·  选中：%2").arg(total).arg(selected));
}

// The blocker keeps valueChanged from firing, so the settings store is not written; the box's
// range still clamps the value.
void HeaderBar::show_threads(int threads) {
    const QSignalBlocker block(threads_spin_);
    threads_spin_->setValue(threads);
}

// An empty text shows "参数：无" and clears the tip, so no stale arguments linger in it.
void HeaderBar::show_args(const QString& args) {
    if (!args.isEmpty()) {
        args_preview_->setText(tr("参数：%1").arg(args));
        args_preview_->setToolTip(args);
    } else {
        args_preview_->setText(tr("参数：无"));
        args_preview_->setToolTip(QString());
    }
}

// A cancelled dialog returns an empty path and changes nothing. A picked file stores its path and
// empties the stored arguments, since a browsed .exe carries none.
void HeaderBar::browse_exe() {
    const QString path =
        prompter().open_file_name(this, tr("选择 Nuke.exe"), QString(), QStringLiteral("*.exe"));
    if (path.isEmpty())
        return;
    exec_edit_->setText(path);
    s_.setValue(QLatin1String(keys::NUKE_EXEC), path);
    s_.setValue(QLatin1String(keys::NUKE_EXEC_ARGS), QString());
    show_args(QString());
}

void HeaderBar::show_threads_for_mode() {
    const bool farm = mode() == RenderMode::Slurm;
    threads_spin_->setEnabled(!farm);
    threads_spin_->setToolTip(farm ? tr("农场模式下由 Slurm 集群分配各分块的节点，线程数不起作用")
                                   : tr("并发渲染时的最大并行任务数（顺序渲染会忽略该值）"));
}

// When no item is selected (index -1), the stored mode is written back rather than mode()'s
// Parallel fallback.
void HeaderBar::on_mode_changed() {
    const RenderMode m = mode_cb_->currentIndex() >= 0 ? mode() : read_render_mode(s_);
    s_.setValue(QLatin1String(keys::RENDER_MODE), render_mode_value(m));
    show_threads_for_mode();
    Q_EMIT mode_changed(m);
}

} // namespace morvane
