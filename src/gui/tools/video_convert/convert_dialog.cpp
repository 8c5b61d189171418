/*
 * Builds and runs the batch video converter: a table of source files showing duration, size,
 * progress and state, the encoder options, a log and an overall progress bar. Rows come from a
 * drop, the file chooser or the command line through append_rows, which probes each file and shows
 * a provisional destination. start_conversion turns the options into arguments with
 * build_convert_args, plans clash-free destinations for every row at once, and hands the jobs to a
 * ConvertThread whose progress, state, log and done signals update the dialog. running_, jobs_ and
 * ended_rows_ hold one run together: stop_run ends it early, and finish_run ends it normally and
 * emits conversion_finished, which release_converter waits for before deleting the dialog.
 */
#include "gui/tools/video_convert/convert_dialog.h"

#include "core/platform/command_line.h"
#include "core/tools/video_convert/convert_rules.h"
#include "core/tools/video_convert/convert_thread.h"
#include "core/tools/video_convert/destination_plan.h"
#include "core/tools/video_convert/ffmpeg_tools.h"
#include "gui/tools/video_convert/bar_delegate.h"
#include "gui/tools/video_convert/job_table.h"
#include "gui/ui/desktop.h"
#include "gui/ui/prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

namespace morvane {

namespace {

// Column indices of the job table; FIXED_COLUMNS, set_row_text and the thread's row signals all
// address cells through them.
enum Col { COL_IN = 0, COL_OUT = 1, COL_DUR = 2, COL_SIZE = 3, COL_PROG = 4, COL_STATE = 5 };

// The fixed columns: their least width and the longest texts they show.
struct FixedColumn {
    int col;
    int width;
    // Unused trailing entries are null pointers through aggregate initialisation, and fit_to_style
    // stops at the first null.
    const char* samples[6];
};
const FixedColumn FIXED_COLUMNS[] = {
    {COL_DUR, 80, {"9999.9m"}},
    {COL_SIZE, 90, {"1023.9MB"}},
    {COL_PROG, 70, {"100%"}},
    {COL_STATE,
     60,
     {QT_TRANSLATE_NOOP("morvane::ConvertDialog", "等待"),
      QT_TRANSLATE_NOOP("morvane::ConvertDialog", "排队"),
      QT_TRANSLATE_NOOP("morvane::ConvertDialog", "进行中"),
      QT_TRANSLATE_NOOP("morvane::ConvertDialog", "完成"),
      QT_TRANSLATE_NOOP("morvane::ConvertDialog", "失败"),
      QT_TRANSLATE_NOOP("morvane::ConvertDialog", "已停止")}},
};

// The least width of a path column.
constexpr int PATH_COLUMN_MIN = 100;

// Time stamp for the log lines that mark the start and end of a run.
QString now_hms() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// The log line for a row whose destination was moved to a free name.
QString clash_notice(int row, const PlannedDestination& plan, const QList<ConvertJob>& jobs) {
    QString why;
    switch (plan.clash) {
    case DestinationClash::Source:
        why = ConvertDialog::tr("目标是本批的输入文件");
        break;
    case DestinationClash::OtherRow:
        // plan.other indexes into jobs, not the table, so the row shown is that job's table row
        // counted from 1.
        why = ConvertDialog::tr("目标与第 %1 行的输出相同").arg(jobs.value(plan.other).row + 1);
        break;
    case DestinationClash::Exists:
    // No planned row reports None here, because callers only ask for a notice when the clash is
    // not None; it shares the Exists text.
    case DestinationClash::None:
        why = ConvertDialog::tr("目标已存在");
        break;
    }
    // For row index 0 the notice reads "第 1 行", followed by the reason, the wanted name and the
    // name actually used.
    return ConvertDialog::tr("[提示] 第 %1 行：%2（%3），改为：%4")
        .arg(QString::number(row + 1), why, plan.wanted, plan.dst);
}

// Encoder speed presets: (value, label), in the order the combo box shows them.
const std::pair<const char*, const char*> PRESETS[] = {
    {"ultrafast", QT_TRANSLATE_NOOP("morvane::ConvertDialog", "超快 (尺寸最大)")},
    {"superfast", QT_TRANSLATE_NOOP("morvane::ConvertDialog", "特快")},
    {"faster", QT_TRANSLATE_NOOP("morvane::ConvertDialog", "更快")},
    {"fast", QT_TRANSLATE_NOOP("morvane::ConvertDialog", "快")},
    {"medium", QT_TRANSLATE_NOOP("morvane::ConvertDialog", "中等 (默认)")},
    {"slow", QT_TRANSLATE_NOOP("morvane::ConvertDialog", "慢 (更高画质)")},
    {"slower", QT_TRANSLATE_NOOP("morvane::ConvertDialog", "更慢")},
    {"veryslow", QT_TRANSLATE_NOOP("morvane::ConvertDialog", "极慢 (最优画质)")},
};

} // namespace

// Sizing example: on a screen whose available area is 1366 x 728, the starting size becomes 1300 x
// 728; the height is then never set below 600.
ConvertDialog::ConvertDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("视频批量格式转换 (Ostrevan)"));
    // 1300 x 800, less where the screen is smaller (a 1366 x 768 laptop), never less than
    // the width at which every label, field and column reads in full (the layout's minimum).
    QSize size(1300, 800);
    if (const QScreen* scr = screen())
        size = size.boundedTo(scr->availableGeometry().size());
    setMinimumHeight(600);
    resize(size.expandedTo(QSize(0, 600)));

    // Left: the file list.
    auto* files_box = new QGroupBox(tr("文件列表"), this);
    auto* files_lay = new QVBoxLayout(files_box);
    auto* top = new QHBoxLayout;
    add_button_ = new QPushButton(tr("添加文件 / 文件夹…"), files_box);
    add_button_->setObjectName(QStringLiteral("ConvertAddButton"));
    remove_button_ = new QPushButton(tr("删除所选"), files_box);
    remove_button_->setObjectName(QStringLiteral("ConvertRemoveButton"));
    out_edit_ = new QLineEdit(files_box);
    out_edit_->setObjectName(QStringLiteral("OutputFolderEdit"));
    out_edit_->setMinimumWidth(220);
    browse_button_ = new QPushButton(tr("浏览…"), files_box);
    browse_button_->setObjectName(QStringLiteral("ConvertBrowseButton"));
    top->addWidget(add_button_);
    top->addWidget(remove_button_);
    top->addStretch();
    top->addWidget(new QLabel(tr("输出目录:"), files_box));
    top->addWidget(out_edit_, 1);
    top->addWidget(browse_button_);
    files_lay->addLayout(top);
    // JobTable emits paths_dropped for a drop; that signal is wired to add_paths further down.
    table_ = new JobTable(files_box);
    table_->setObjectName(QStringLiteral("ConvertTable"));
    files_lay->addWidget(table_);
    selected_in_label_ = new QLabel(tr("输入路径: "), files_box);
    selected_in_label_->setObjectName(QStringLiteral("SelectedInputLabel"));
    selected_out_label_ = new QLabel(tr("输出路径: "), files_box);
    selected_out_label_->setObjectName(QStringLiteral("SelectedOutputLabel"));
    files_lay->addWidget(selected_in_label_);
    files_lay->addWidget(selected_out_label_);

    // Right: options above the log.
    auto* right = new QWidget(this);
    auto* right_lay = new QVBoxLayout(right);
    right_lay->setContentsMargins(5, 5, 5, 5);
    auto* log_box = new QGroupBox(tr("运行日志"), right);
    auto* log_lay = new QVBoxLayout(log_box);
    auto* clear_log_button = new QPushButton(tr("清空日志"), log_box);
    log_ = new QPlainTextEdit(log_box);
    log_->setObjectName(QStringLiteral("ConvertLog"));
    log_->setReadOnly(true);
    log_lay->addWidget(clear_log_button);
    log_lay->addWidget(log_);

    // The splitter sizes set here are only a first guess; showEvent replaces them on the first
    // show, once real widths are known.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("ConvertSplitter"));
    splitter_->addWidget(files_box);
    splitter_->addWidget(right);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({800, 400});

    // Bottom row.
    auto* bottom = new QHBoxLayout;
    start_button_ = new QPushButton(tr("开始转换"), this);
    start_button_->setObjectName(QStringLiteral("ConvertStartButton"));
    auto* cancel_button = new QPushButton(tr("取消"), this);
    total_bar_ = new QProgressBar(this);
    total_bar_->setObjectName(QStringLiteral("TotalProgress"));
    total_bar_->setRange(0, 100);
    total_bar_->setValue(0);
    total_bar_->setMinimumWidth(200);
    total_bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottom->addWidget(start_button_);
    bottom->addWidget(cancel_button);
    bottom->addStretch();
    bottom->addWidget(new QLabel(tr("总体进度:"), this));
    bottom->addWidget(total_bar_);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(splitter_, 1);
    lay->addLayout(bottom);

    // Wiring, in this order.
    setup_table();
    // build_options must run before the connections and calls below, because they use the option
    // widgets and gif_hint_ that it creates.
    options_box_ = build_options();
    right_lay->addWidget(options_box_);
    right_lay->addWidget(log_box, 1);
    connect(resize_check_, &QCheckBox::toggled, this, [this](bool on) {
        width_spin_->setEnabled(on);
        height_spin_->setEnabled(on);
    });
    connect(fps_check_, &QCheckBox::toggled, fps_spin_, &QWidget::setEnabled);
    // Applies the starting container, mp4, which enables the options and hides the GIF hint.
    // update_preview returns at once here because the table has no rows yet.
    on_container_changed(QStringLiteral("mp4"));
    auto* del = new QShortcut(QKeySequence(QKeySequence::Delete), this);
    connect(del, &QShortcut::activated, this, &ConvertDialog::remove_selected);
    connect(mux_box_, &QComboBox::currentTextChanged, this, &ConvertDialog::on_container_changed);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &ConvertDialog::update_preview);
    connect(table_, &JobTable::paths_dropped, this, &ConvertDialog::add_paths);

    connect(add_button_, &QPushButton::clicked, this, &ConvertDialog::choose_sources);
    connect(remove_button_, &QPushButton::clicked, this, &ConvertDialog::remove_selected);
    connect(browse_button_, &QPushButton::clicked, this, &ConvertDialog::choose_output_folder);
    connect(clear_log_button, &QPushButton::clicked, log_, &QPlainTextEdit::clear);
    connect(start_button_, &QPushButton::clicked, this, &ConvertDialog::start_conversion);
    // Cancel goes through reject, so a close during a run can ask before stopping.
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

ConvertDialog::~ConvertDialog() {
    // Only reached during a run when the program quits: stop ffmpeg rather than wait for it.
    if (thread_ && thread_->isRunning()) {
        // abort comes before wait, so the destructor does not block until every remaining job has
        // finished.
        thread_->abort();
        thread_->wait();
    }
}

void ConvertDialog::stop_run() {
    // Does nothing when no run is active, so a repeated call cannot log a second stop.
    if (!running_)
        return;
    if (thread_) {
        // Whatever the runner queued before it saw the abort would undo the marks below.
        thread_->disconnect(this);
        thread_->disconnect(log_);
        thread_->abort();
        thread_->wait();
    }
    running_ = false;
    // Done and Failed rows are in ended_rows_ and keep their state; every other job row, whether
    // queued or in progress, is marked as stopped.
    for (const ConvertJob& job : std::as_const(jobs_)) {
        if (!ended_rows_.contains(job.row))
            set_row_text(job.row, COL_STATE, tr("已停止"), false);
    }
    // finish_run is never reached for a stopped run, because sig_done was disconnected above, so
    // the buttons are unlocked here instead.
    set_idle_buttons(true);
    log_->appendPlainText(tr("[%1] 转换已停止").arg(now_hms()));
}

void ConvertDialog::set_idle_buttons(bool idle) {
    start_button_->setEnabled(idle);
    add_button_->setEnabled(idle);
    remove_button_->setEnabled(idle);
}

void ConvertDialog::reject() {
    // Without ask_stop_on_close_, the dialog closes while the run goes on; release_converter then
    // defers deleting it until conversion_finished.
    if (ask_stop_on_close_ && running_) {
        const auto answer = prompter().question(
            this, tr("正在转换"),
            tr("当前正在转换视频。是否停止转换并退出？\n未完成的输出文件将被删除。"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return; // the window stays open and the run goes on
        stop_run();
    }
    QDialog::reject();
}

void ConvertDialog::fit_to_style() {
    // The style (a style sheet inherited from the main window, say) decides how much room a
    // text takes, so the sizes follow it rather than fixed pixel counts.
    QHeaderView* h = table_->horizontalHeader();
    // The option is set up the way the view would set up one of its own text cells, so
    // sizeFromContents measures what a cell really needs.
    QStyleOptionViewItem opt;
    opt.initFrom(table_->viewport());
    opt.font = table_->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const auto cell = [&](const char* text) {
        opt.text = tr(text);
        return table_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), table_);
    };
    int fixed_total = 0;
    int row_height = 22;
    for (const auto& f : FIXED_COLUMNS) {
        // Each fixed column takes the largest of its configured width, its header's hint and every
        // sample text measured in the current style; for example, a size sample measured at 74
        // pixels gives 76, and the column stays at 90.
        int width = std::max(f.width, h->sectionSizeHint(f.col));
        for (const char* sample : f.samples) {
            if (!sample)
                break;
            const QSize size = cell(sample);
            // One pixel more each way for the grid line.
            width = std::max(width, size.width() + 2);
            // The row height starts at 22 and grows with the tallest sample, so larger fonts do
            // not clip the cells.
            row_height = std::max(row_height, size.height() + 1);
        }
        table_->setColumnWidth(f.col, width);
        fixed_total += width;
    }
    table_->verticalHeader()->setDefaultSectionSize(row_height);
    // The options are never squeezed below the width at which every entry reads in full.
    options_box_->setMinimumWidth(0);
    options_box_->setMinimumWidth(options_box_->sizeHint().width());
    const int paths =
        std::max({PATH_COLUMN_MIN, h->sectionSizeHint(COL_IN), h->sectionSizeHint(COL_OUT)});
    // Sum of the fixed columns, room for two path columns at their least width, the row header,
    // the vertical scroll bar and the frame on both sides, so the stretched path columns never
    // fall below that least width.
    table_->setMinimumWidth(fixed_total + 2 * paths + table_->verticalHeader()->sizeHint().width() +
                            table_->verticalScrollBar()->sizeHint().width() +
                            2 * table_->frameWidth());
}

void ConvertDialog::showEvent(QShowEvent* event) {
    // Runs on every show, so the dialog measures itself again after it was hidden and shown with a
    // different style.
    fit_to_style();
    if (!shown_) {
        // The options take the room they need and the file list the rest.
        shown_ = true;
        const int total = splitter_->width();
        const int right = splitter_->widget(1)->sizeHint().width();
        // Example: a splitter 1250 wide whose right pane hints 420 gets 830 and 420; the left pane
        // is kept at zero or more.
        splitter_->setSizes({std::max(total - right, 0), right});
    }
    QDialog::showEvent(event);
}

void ConvertDialog::changeEvent(QEvent* event) {
    // A change to the style sheet or the font changes the text widths, so columns, row height and
    // minimum widths are measured again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        fit_to_style();
    QDialog::changeEvent(event);
}

void ConvertDialog::setup_table() {
    // Each column has a short header text and a longer tool tip; both are marked for translation
    // here and translated with tr when the items are built.
    static const char* const headers[6][2] = {
        {QT_TRANSLATE_NOOP("morvane::ConvertDialog", "输入"),
         QT_TRANSLATE_NOOP("morvane::ConvertDialog", "输入文件")},
        {QT_TRANSLATE_NOOP("morvane::ConvertDialog", "输出"),
         QT_TRANSLATE_NOOP("morvane::ConvertDialog", "输出文件")},
        {QT_TRANSLATE_NOOP("morvane::ConvertDialog", "时长"),
         QT_TRANSLATE_NOOP("morvane::ConvertDialog", "时长")},
        {QT_TRANSLATE_NOOP("morvane::ConvertDialog", "大小"),
         QT_TRANSLATE_NOOP("morvane::ConvertDialog", "大小")},
        {QT_TRANSLATE_NOOP("morvane::ConvertDialog", "进度"),
         QT_TRANSLATE_NOOP("morvane::ConvertDialog", "进度")},
        {QT_TRANSLATE_NOOP("morvane::ConvertDialog", "状态"),
         QT_TRANSLATE_NOOP("morvane::ConvertDialog", "状态")},
    };
    for (int c = 0; c < 6; ++c) {
        auto* item = new QTableWidgetItem(tr(headers[c][0]));
        item->setToolTip(tr(headers[c][1]));
        table_->setHorizontalHeaderItem(c, item);
    }
    QHeaderView* h = table_->horizontalHeader();
    h->setTextElideMode(Qt::ElideMiddle);
    // The two path columns share the width that the fixed columns leave, so that every column
    // is in view without a horizontal scroll bar; long paths are cut in the middle, where the
    // folders are, and the tool tips hold them in full.
    h->setSectionResizeMode(COL_IN, QHeaderView::Stretch);
    h->setSectionResizeMode(COL_OUT, QHeaderView::Stretch);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setWordWrap(false);
    for (const auto& f : FIXED_COLUMNS) {
        h->setSectionResizeMode(f.col, QHeaderView::Fixed);
        table_->setColumnWidth(f.col, f.width);
    }
    table_->verticalHeader()->setDefaultSectionSize(22);
    // Whole-row single selection, so update_preview and remove_selected see at most one row at a
    // time.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The progress cells hold an Int display value, so this delegate paints them as bars.
    table_->setItemDelegateForColumn(COL_PROG, new BarDelegate(table_));
}

QWidget* ConvertDialog::build_options() {
    auto* box = new QGroupBox(tr("转换参数"), this);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    auto label = [box](const QString& text) { return new QLabel(text, box); };

    mux_box_ = new QComboBox(box);
    mux_box_->setObjectName(QStringLiteral("ContainerCombo"));
    mux_box_->addItems({QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                        QStringLiteral("gif")});
    vcodec_box_ = new QComboBox(box);
    vcodec_box_->setObjectName(QStringLiteral("VideoCodecCombo"));
    // The codec each entry stands for is its data: the labels are in the user's language.
    vcodec_box_->addItem(QStringLiteral("libx264  —  H264 (CPU)"), QStringLiteral("libx264"));
    vcodec_box_->addItem(tr("copy  —  直接复制原视频"), QStringLiteral("copy"));
    crf_slider_ = new QSlider(Qt::Horizontal, box);
    crf_slider_->setObjectName(QStringLiteral("CrfSlider"));
    // CRF runs from 0 to 51 and starts at 23; the label next to the slider follows its value.
    crf_slider_->setRange(0, 51);
    crf_slider_->setValue(23);
    crf_label_ = label(QStringLiteral("23"));
    crf_label_->setObjectName(QStringLiteral("CrfValueLabel"));
    connect(crf_slider_, &QSlider::valueChanged, crf_label_,
            [this](int v) { crf_label_->setText(QString::number(v)); });
    preset_box_ = new QComboBox(box);
    preset_box_->setObjectName(QStringLiteral("PresetCombo"));
    for (const auto& [value, text] : PRESETS)
        preset_box_->addItem(tr(text), QString::fromLatin1(value));
    // Index 4 is the "medium" entry in the PRESETS order; the preset sent to the encoder is the
    // item's data, not its translated label.
    preset_box_->setCurrentIndex(4);
    resize_check_ = new QCheckBox(tr("调整分辨率"), box);
    resize_check_->setObjectName(QStringLiteral("ResizeCheck"));
    width_spin_ = new QSpinBox(box);
    width_spin_->setObjectName(QStringLiteral("WidthSpin"));
    // Resize limits: width 160 to 7680, height 160 to 4320, starting at 1920 x 1080; they take
    // effect only when the resize box is ticked.
    width_spin_->setRange(160, 7680);
    width_spin_->setValue(1920);
    height_spin_ = new QSpinBox(box);
    height_spin_->setObjectName(QStringLiteral("HeightSpin"));
    height_spin_->setRange(160, 4320);
    height_spin_->setValue(1080);
    fps_check_ = new QCheckBox(tr("重设 FPS"), box);
    fps_check_->setObjectName(QStringLiteral("FpsCheck"));
    fps_spin_ = new QSpinBox(box);
    fps_spin_->setObjectName(QStringLiteral("FpsSpin"));
    fps_spin_->setRange(1, 240);
    fps_spin_->setValue(25);
    acodec_box_ = new QComboBox(box);
    acodec_box_->setObjectName(QStringLiteral("AudioCodecCombo"));
    acodec_box_->addItems({QStringLiteral("aac"), QStringLiteral("copy"), QStringLiteral("mp3"),
                           QStringLiteral("pcm_s16le")});
    abitrate_box_ = new QComboBox(box);
    abitrate_box_->setObjectName(QStringLiteral("AudioBitrateCombo"));
    abitrate_box_->addItems({QStringLiteral("128k"), QStringLiteral("192k"), QStringLiteral("256k"),
                             QStringLiteral("320k")});

    grid->addWidget(label(tr("封装格式:")), 0, 0);
    grid->addWidget(mux_box_, 0, 1);
    grid->addWidget(label(tr("视频编码:")), 0, 2);
    // The long entries span the narrow columns to their right, so that the grid stays narrow.
    grid->addWidget(vcodec_box_, 0, 3, 1, 3);
    grid->addWidget(label(QStringLiteral("CRF:")), 1, 0);
    grid->addWidget(crf_slider_, 1, 1);
    grid->addWidget(crf_label_, 1, 2);
    grid->addWidget(label(QStringLiteral("Preset:")), 1, 3);
    grid->addWidget(preset_box_, 1, 4, 1, 2);
    grid->addWidget(resize_check_, 2, 0);
    grid->addWidget(width_spin_, 2, 1);
    grid->addWidget(label(QStringLiteral("×")), 2, 2);
    grid->addWidget(height_spin_, 2, 3);
    grid->addWidget(fps_check_, 2, 4);
    grid->addWidget(fps_spin_, 2, 5);
    grid->addWidget(label(tr("音频编码:")), 3, 0);
    grid->addWidget(acodec_box_, 3, 1);
    grid->addWidget(label(tr("比特率:")), 3, 2);
    grid->addWidget(abitrate_box_, 3, 3);
    auto* tip =
        label(tr("提示：CRF 数值越低→画质越高、文件越大；Preset 越慢→编码效率高、文件更小"));
    tip->setStyleSheet(QStringLiteral("color:#555; font-size:11px"));
    // The tip and the GIF hint span all six grid columns, from 0 to 5, under the options.
    grid->addWidget(tip, 4, 0, 1, 6);
    gif_hint_ = label(tr("GIF 模式：CRF/音频已禁用"));
    gif_hint_->setObjectName(QStringLiteral("GifModeHint"));
    gif_hint_->setStyleSheet(QStringLiteral("color:#e67e22; font-weight:bold;"));
    gif_hint_->setWordWrap(true);
    gif_hint_->hide();
    grid->addWidget(gif_hint_, 5, 0, 1, 6);
    return box;
}

void ConvertDialog::on_container_changed(const QString& mux) {
    // Picking gif disables every encoder, size, frame-rate and audio option and shows the hint;
    // any other container enables them all again.
    const bool gif = mux == QLatin1String("gif");
    const QList<QWidget*> options{vcodec_box_,   crf_slider_, crf_label_,   preset_box_,
                                  resize_check_, width_spin_, height_spin_, fps_check_,
                                  fps_spin_,     acodec_box_, abitrate_box_};
    for (QWidget* w : options)
        w->setEnabled(!gif);
    gif_hint_->setVisible(gif);
    // The destination preview depends on the container, so it is shown again.
    update_preview();
}

void ConvertDialog::add_paths(const QStringList& paths) {
    // The paths go through collect_video_files before becoming rows; append_rows still drops any
    // path that is not an existing file.
    append_rows(collect_video_files(paths));
}

void ConvertDialog::choose_sources() {
    QMenu menu(this);
    QAction* add_files = menu.addAction(tr("添加文件…"));
    QAction* add_folder = menu.addAction(tr("添加文件夹…"));
    // exec returns null when the menu is dismissed, and then neither branch runs.
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == add_files) {
        // Chosen files go straight to append_rows; only a folder goes through add_paths.
        append_rows(
            prompter().open_file_names(this, tr("选择视频"), QString(),
                                       QStringLiteral("Videos (*.mp4 *.mov *.avi *.mkv *.gif)")));
    } else if (chosen == add_folder) {
        const QString dir = prompter().existing_directory(this, tr("选择文件夹"), QString());
        if (!dir.isEmpty())
            add_paths({dir});
    }
}

void ConvertDialog::remove_selected() {
    // During a run the jobs refer to table rows by number, so removing rows is refused until the
    // run has ended.
    if (running_)
        return;
    QList<int> rows;
    for (const QTableWidgetSelectionRange& r : table_->selectedRanges())
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            rows.append(row);
    // Bottom to top, so that the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // unique only merges neighbours, which the sort makes duplicates; for example, a selection of
    // rows 2, 5 and 3 is removed as 5, 3, 2.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : std::as_const(rows))
        table_->removeRow(row);
}

void ConvertDialog::choose_output_folder() {
    const QString dir = prompter().existing_directory(this, tr("选择输出目录"), QString());
    if (!dir.isEmpty())
        out_edit_->setText(dir);
}

void ConvertDialog::set_row_text(int row, int col, const QString& text, bool tip) {
    // Creates the cell on first use, so callers can write any column of a new row.
    QTableWidgetItem* item = table_->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(row, col, item);
    }
    item->setText(text);
    // Only the path columns ask for a tool tip, because their text is cut in the middle when the
    // column is narrow.
    if (tip)
        item->setToolTip(text);
}

void ConvertDialog::append_rows(const QStringList& files) {
    const QString mux = mux_box_->currentText();
    for (const QString& path : files) {
        const QFileInfo fi(path);
        // A missing path or a folder that reaches this point is skipped silently.
        if (!fi.exists() || !fi.isFile())
            continue;
        const int row = table_->rowCount();
        table_->insertRow(row);
        set_row_text(row, COL_IN, path, true);
        set_row_text(row, COL_OUT, destination_for(path, out_edit_->text(), mux), true);
        const std::optional<double> duration = probe_duration(path);
        // The duration is shown in minutes with one decimal, for example 754 seconds gives
        // "12.6m"; a file whose duration cannot be probed shows "-".
        set_row_text(row, COL_DUR,
                     duration ? QString::number(*duration / 60.0, 'f', 1) + u'm'
                              : QStringLiteral("-"),
                     false);
        set_row_text(row, COL_SIZE, human_size(fi.size()), false);
        auto* prog = new QTableWidgetItem;
        // An Int 0, not a text, so BarDelegate paints an empty bar.
        prog->setData(Qt::DisplayRole, 0);
        table_->setItem(row, COL_PROG, prog);
        set_row_text(row, COL_STATE, tr("等待"), false);
    }
    update_preview();
}

// Collects the current settings for build_convert_args; the video codec and preset are read from
// item data, and everything else from the shown text or value.
ConvertOptions ConvertDialog::options() const {
    ConvertOptions o;
    o.mux = mux_box_->currentText();
    o.vcodec = vcodec_box_->currentData().toString();
    o.preset = preset_box_->currentData().toString();
    o.crf = crf_slider_->value();
    o.resize = resize_check_->isChecked();
    o.width = width_spin_->value();
    o.height = height_spin_->value();
    o.fps_on = fps_check_->isChecked();
    o.fps = fps_spin_->value();
    o.acodec = acodec_box_->currentText();
    o.abitrate = abitrate_box_->currentText();
    return o;
}

void ConvertDialog::start_conversion() {
    // An empty table or a run already in progress makes the Start click do nothing.
    if (table_->rowCount() == 0 || running_)
        return;
    const ConvertOptions chosen = options();
    const QString mux = chosen.mux;
    const auto [args, gif_filter] = build_convert_args(chosen);
    const QString out_dir = out_edit_->text().trimmed();

    QList<ConvertJob> new_jobs;
    QStringList sources;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem* src_item = table_->item(row, COL_IN);
        // Rows without an input cell get no job, so jobs keep their own table row numbers in
        // job.row rather than their position in the list.
        if (!src_item)
            continue;
        sources.append(src_item->text());
        // The destination is left empty here; it is filled from the plan below, which is read by
        // the same index as sources.
        new_jobs.append({row, src_item->text(), QString(), args, mux, gif_filter});
    }
    // Destinations for the whole run at once: no row writes over a source, a file on disk
    // or another row's output, whatever the order of the rows.
    const QList<PlannedDestination> plan = plan_destinations(sources, out_dir, mux);
    QStringList notices;
    for (qsizetype i = 0; i < new_jobs.size(); ++i) {
        ConvertJob& job = new_jobs[i];
        job.dst = plan[i].dst;
        // The output column now shows the planned destination, which can differ from the preview
        // that destination_for gave when the row was added.
        set_row_text(job.row, COL_OUT, job.dst, true);
        set_row_text(job.row, COL_STATE, tr("排队"), false);
        // Every job's bar is reset to 0, so a second run starts from empty bars.
        if (QTableWidgetItem* prog = table_->item(job.row, COL_PROG))
            prog->setData(Qt::DisplayRole, 0);
        else {
            prog = new QTableWidgetItem;
            prog->setData(Qt::DisplayRole, 0);
            table_->setItem(job.row, COL_PROG, prog);
        }
        if (plan[i].clash != DestinationClash::None)
            notices.append(clash_notice(job.row, plan[i], new_jobs));
    }
    jobs_ = new_jobs;
    // ended_rows_ is cleared for each run, so states from an earlier run do not protect rows from
    // being marked as stopped.
    ended_rows_.clear();
    running_ = true;
    set_idle_buttons(false);
    total_bar_->setValue(0);
    log_->clear();
    // %n picks the plural form from the job count, and %1 is the time stamp.
    log_->appendPlainText(tr("[%1] 任务启动，共 %n 项", nullptr, int(jobs_.size())).arg(now_hms()));
    for (const QString& notice : std::as_const(notices))
        log_->appendPlainText(notice);

    if (thread_) {
        // The previous run has signalled its end; its thread is at most returning.
        thread_->wait();
        delete thread_;
    }
    // The thread gets its own copy of the job list; its signals reach the dialog through the
    // connections below.
    thread_ = new ConvertThread(jobs_, this);
    connect(thread_, &ConvertThread::sig_prog, this, &ConvertDialog::show_job_progress);
    connect(thread_, &ConvertThread::sig_state, this, &ConvertDialog::show_job_state);
    connect(thread_, &ConvertThread::sig_log, log_, &QPlainTextEdit::appendPlainText);
    connect(thread_, &ConvertThread::sig_done, this, &ConvertDialog::finish_run);
    thread_->start();
}

void ConvertDialog::show_job_progress(int row, int percent) {
    // Signals naming a row outside the table, or a row whose progress cell is gone, are ignored.
    if (row < 0 || row >= table_->rowCount())
        return;
    QTableWidgetItem* item = table_->item(row, COL_PROG);
    if (!item)
        return;
    item->setData(Qt::DisplayRole, percent);
    QList<int> values;
    values.reserve(table_->rowCount());
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QTableWidgetItem* it = table_->item(r, COL_PROG);
        values.append(it ? it->data(Qt::DisplayRole).toInt() : 0);
    }
    // The overall bar is worked out again from every row's value, with rows that have no progress
    // cell counted as 0.
    total_bar_->setValue(overall_percent(values));
}

void ConvertDialog::show_job_state(int row, ConvertState state) {
    if (row < 0 || row >= table_->rowCount())
        return;
    QTableWidgetItem* item = table_->item(row, COL_STATE);
    if (!item)
        return;
    QString text;
    switch (state) {
    case ConvertState::Working:
        text = tr("进行中");
        break;
    case ConvertState::Done:
        text = tr("完成");
        // Recording finished rows keeps stop_run from relabelling them as stopped; Working rows
        // are not recorded.
        ended_rows_.insert(row);
        break;
    case ConvertState::Failed:
        text = tr("失败");
        ended_rows_.insert(row);
        break;
    }
    item->setText(text);
    update_preview();
}

void ConvertDialog::finish_run() {
    // Reached through sig_done; the dialog becomes idle again before the output folder is opened.
    running_ = false;
    set_idle_buttons(true);
    log_->appendPlainText(tr("[%1] 全部任务结束").arg(now_hms()));
    QString folder = out_edit_->text().trimmed();
    // With no output folder given, the folder of the first job's destination is opened instead.
    if (folder.isEmpty() && !jobs_.isEmpty())
        folder = QFileInfo(jobs_.first().dst).absolutePath();
    if (!folder.isEmpty())
        open_on_desktop(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath())); // best effort
    // release_converter listens for this signal to delete a dialog that was closed while it was
    // running.
    Q_EMIT conversion_finished();
}

void ConvertDialog::update_preview() {
    // Also guards calls made before table_ exists or while the table is empty.
    if (!table_ || table_->rowCount() == 0)
        return;
    int row = table_->rowCount() - 1;
    const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
    if (!ranges.isEmpty()) {
        // The topmost selected row is previewed; with no selection, the last row is.
        row = ranges.first().topRow();
        for (const auto& r : ranges)
            row = std::min(row, r.topRow());
    }
    const QTableWidgetItem* item = table_->item(row, COL_IN);
    const QString src = item ? item->text() : QString();
    // The preview comes from destination_for with the current folder and container, not from a
    // run's plan.
    const QString dst = destination_for(src, out_edit_->text(), mux_box_->currentText());
    selected_in_label_->setText(tr("输入路径: ") + src);
    selected_out_label_->setText(tr("输出路径: ") + dst);
}

void release_converter(ConvertDialog* dialog) {
    if (!dialog)
        return;
    // A dialog that is still running is deleted later, once its run ends; an idle one is deleted
    // at once, and null is ignored.
    if (dialog->is_running())
        QObject::connect(dialog, &ConvertDialog::conversion_finished, dialog,
                         &QObject::deleteLater);
    else
        delete dialog;
}

std::unique_ptr<ConvertDialog> make_standalone_converter(const QStringList& arguments) {
    auto dialog = std::make_unique<ConvertDialog>();
    dialog->set_ask_stop_on_close(true);
    // mid(1) drops argument 0, and relative paths are resolved against the current directory.
    dialog->add_paths(command_line_paths(arguments.mid(1), QDir::currentPath()));
    return dialog;
}

void open_converter(QWidget* parent) {
    ConvertDialog* dialog = nullptr;
    // An exception thrown while building the dialog is reported in a message box, and no dialog is
    // opened.
    try {
        dialog = new ConvertDialog(parent);
    } catch (const std::exception& e) {
        prompter().critical(
            parent, ConvertDialog::tr("错误"),
            ConvertDialog::tr("无法加载格式转换模块：\n%1").arg(QString::fromLocal8Bit(e.what())));
        return;
    } catch (...) {
        prompter().critical(parent, ConvertDialog::tr("错误"),
                            ConvertDialog::tr("无法加载格式转换模块：\n未知错误"));
        return;
    }
    // exec blocks until the dialog closes; a run may still be going on, and release_converter
    // handles that case.
    dialog->exec();
    release_converter(dialog);
}

} // namespace morvane
