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
#include <QFileDialog>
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

namespace morvane {

namespace {

enum Col { COL_IN = 0, COL_OUT = 1, COL_DUR = 2, COL_SIZE = 3, COL_PROG = 4, COL_STATE = 5 };

// The fixed columns: their least width and the longest texts they show.
struct FixedColumn {
    int col;
    int width;
    const char* samples[6];
};
const FixedColumn FIXED_COLUMNS[] = {
    {COL_DUR, 80, {"9999.9m"}},
    {COL_SIZE, 90, {"1023.9MB"}},
    {COL_PROG, 70, {"100%"}},
    {COL_STATE, 60, {"等待", "排队", "进行中", "完成", "失败", "已停止"}},
};

// The least width of a path column.
constexpr int PATH_COLUMN_MIN = 100;

QString now_hms() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// The log line for a row whose destination was moved to a free name.
QString clash_notice(int row, const PlannedDestination& plan, const QList<ConvertJob>& jobs) {
    QString why;
    switch (plan.clash) {
    case DestinationClash::Source:
        why = QStringLiteral("目标是本批的输入文件");
        break;
    case DestinationClash::OtherRow:
        why = QStringLiteral("目标与第 %1 行的输出相同").arg(jobs.value(plan.other).row + 1);
        break;
    case DestinationClash::Exists:
    case DestinationClash::None:
        why = QStringLiteral("目标已存在");
        break;
    }
    return QStringLiteral("[提示] 第 %1 行：%2（%3），改为：%4")
        .arg(QString::number(row + 1), why, plan.wanted, plan.dst);
}

} // namespace

const QList<QPair<QString, QString>> ConvertDialog::PRESET_MAP = {
    {QStringLiteral("ultrafast"), QStringLiteral("超快 (尺寸最大)")},
    {QStringLiteral("superfast"), QStringLiteral("特快")},
    {QStringLiteral("faster"), QStringLiteral("更快")},
    {QStringLiteral("fast"), QStringLiteral("快")},
    {QStringLiteral("medium"), QStringLiteral("中等 (默认)")},
    {QStringLiteral("slow"), QStringLiteral("慢 (更高画质)")},
    {QStringLiteral("slower"), QStringLiteral("更慢")},
    {QStringLiteral("veryslow"), QStringLiteral("极慢 (最优画质)")},
};

ConvertDialog::ConvertDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("视频批量格式转换 (Ostrevan)"));
    // 1300 x 800, less where the screen is smaller (a 1366 x 768 laptop), never less than
    // the width at which every label, field and column reads in full (the layout's minimum).
    QSize size(1300, 800);
    if (const QScreen* scr = screen())
        size = size.boundedTo(scr->availableGeometry().size());
    setMinimumHeight(600);
    resize(size.expandedTo(QSize(0, 600)));

    // Left: the file list.
    auto* files_box = new QGroupBox(QStringLiteral("文件列表"), this);
    auto* files_lay = new QVBoxLayout(files_box);
    auto* top = new QHBoxLayout;
    btn_add = new QPushButton(QStringLiteral("添加文件 / 文件夹…"), files_box);
    btn_rm = new QPushButton(QStringLiteral("删除所选"), files_box);
    out_edit = new QLineEdit(files_box);
    out_edit->setMinimumWidth(220);
    btn_browse = new QPushButton(QStringLiteral("浏览…"), files_box);
    top->addWidget(btn_add);
    top->addWidget(btn_rm);
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("输出目录:"), files_box));
    top->addWidget(out_edit, 1);
    top->addWidget(btn_browse);
    files_lay->addLayout(top);
    table = new JobTable(this, files_box);
    files_lay->addWidget(table);
    lbl_sel_in = new QLabel(QStringLiteral("输入路径: "), files_box);
    lbl_sel_out = new QLabel(QStringLiteral("输出路径: "), files_box);
    files_lay->addWidget(lbl_sel_in);
    files_lay->addWidget(lbl_sel_out);

    // Right: options above the log.
    auto* right = new QWidget(this);
    auto* right_lay = new QVBoxLayout(right);
    right_lay->setContentsMargins(5, 5, 5, 5);
    auto* log_box = new QGroupBox(QStringLiteral("运行日志"), right);
    auto* log_lay = new QVBoxLayout(log_box);
    btn_clear_log = new QPushButton(QStringLiteral("清空日志"), log_box);
    log = new QPlainTextEdit(log_box);
    log->setReadOnly(true);
    log_lay->addWidget(btn_clear_log);
    log_lay->addWidget(log);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(files_box);
    splitter->addWidget(right);
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({800, 400});

    // Bottom row.
    auto* bottom = new QHBoxLayout;
    btn_start = new QPushButton(QStringLiteral("开始转换"), this);
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    bar_total = new QProgressBar(this);
    bar_total->setRange(0, 100);
    bar_total->setValue(0);
    bar_total->setMinimumWidth(200);
    bar_total->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottom->addWidget(btn_start);
    bottom->addWidget(btn_cancel);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("总体进度:"), this));
    bottom->addWidget(bar_total);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(splitter, 1);
    lay->addLayout(bottom);

    // Wiring, in this order.
    _setup_table();
    options_box = build_options();
    right_lay->addWidget(options_box);
    right_lay->addWidget(log_box, 1);
    connect(cb_resize, &QCheckBox::toggled, this, [this](bool on) {
        spin_w->setEnabled(on);
        spin_h->setEnabled(on);
    });
    connect(cb_fps, &QCheckBox::toggled, spin_fps, &QWidget::setEnabled);
    _on_mux_changed(QStringLiteral("mp4"));
    auto* del = new QShortcut(QKeySequence(QKeySequence::Delete), this);
    connect(del, &QShortcut::activated, this, &ConvertDialog::act_rm);
    jobs.clear();
    connect(box_mux, &QComboBox::currentTextChanged, this, &ConvertDialog::_on_mux_changed);
    connect(table, &QTableWidget::itemSelectionChanged, this, &ConvertDialog::on_selection_changed);

    connect(btn_add, &QPushButton::clicked, this, &ConvertDialog::act_add);
    connect(btn_rm, &QPushButton::clicked, this, &ConvertDialog::act_rm);
    connect(btn_browse, &QPushButton::clicked, this, &ConvertDialog::act_browse_out);
    connect(btn_clear_log, &QPushButton::clicked, log, &QPlainTextEdit::clear);
    connect(btn_start, &QPushButton::clicked, this, &ConvertDialog::act_start);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ConvertDialog::~ConvertDialog() {
    // Only reached during a run when the program quits: stop ffmpeg rather than wait for it.
    if (th && th->isRunning()) {
        th->abort();
        th->wait();
    }
}

void ConvertDialog::stop_run() {
    if (!running_)
        return;
    if (th) {
        // Whatever the runner queued before it saw the abort would undo the marks below.
        th->disconnect(this);
        th->disconnect(log);
        th->abort();
        th->wait();
    }
    running_ = false;
    for (const ConvertJob& job : std::as_const(jobs)) {
        if (!ended_rows_.contains(job.row))
            set_row_text(job.row, COL_STATE, QStringLiteral("已停止"), false);
    }
    btn_start->setEnabled(true);
    btn_add->setEnabled(true);
    btn_rm->setEnabled(true);
    log->appendPlainText(QStringLiteral("[%1] 转换已停止").arg(now_hms()));
}

void ConvertDialog::reject() {
    if (ask_stop_on_close_ && running_) {
        const auto answer =
            prompter().question(this, QStringLiteral("正在转换"),
                                QStringLiteral("当前正在转换视频。是否停止转换并退出？\n"
                                               "未完成的输出文件将被删除。"),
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
    QHeaderView* h = table->horizontalHeader();
    QStyleOptionViewItem opt;
    opt.initFrom(table->viewport());
    opt.font = table->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const auto cell = [&](const char* text) {
        opt.text = QString::fromUtf8(text);
        return table->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), table);
    };
    int fixed_total = 0;
    int row_height = 22;
    for (const auto& f : FIXED_COLUMNS) {
        int width = std::max(f.width, h->sectionSizeHint(f.col));
        for (const char* sample : f.samples) {
            if (!sample)
                break;
            const QSize size = cell(sample);
            // One pixel more each way for the grid line.
            width = std::max(width, size.width() + 2);
            row_height = std::max(row_height, size.height() + 1);
        }
        table->setColumnWidth(f.col, width);
        fixed_total += width;
    }
    table->verticalHeader()->setDefaultSectionSize(row_height);
    // The options are never squeezed below the width at which every entry reads in full.
    options_box->setMinimumWidth(0);
    options_box->setMinimumWidth(options_box->sizeHint().width());
    const int paths =
        std::max({PATH_COLUMN_MIN, h->sectionSizeHint(COL_IN), h->sectionSizeHint(COL_OUT)});
    table->setMinimumWidth(fixed_total + 2 * paths + table->verticalHeader()->sizeHint().width() +
                           table->verticalScrollBar()->sizeHint().width() +
                           2 * table->frameWidth());
}

void ConvertDialog::showEvent(QShowEvent* event) {
    fit_to_style();
    if (!shown_) {
        // The options take the room they need and the file list the rest.
        shown_ = true;
        const int total = splitter->width();
        const int right = splitter->widget(1)->sizeHint().width();
        splitter->setSizes({std::max(total - right, 0), right});
    }
    QDialog::showEvent(event);
}

void ConvertDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        fit_to_style();
    QDialog::changeEvent(event);
}

void ConvertDialog::_setup_table() {
    static const char* const headers[6][2] = {
        {"输入", "输入文件"}, {"输出", "输出文件"}, {"时长", "时长"},
        {"大小", "大小"},     {"进度", "进度"},     {"状态", "状态"},
    };
    for (int c = 0; c < 6; ++c) {
        auto* item = new QTableWidgetItem(QString::fromUtf8(headers[c][0]));
        item->setToolTip(QString::fromUtf8(headers[c][1]));
        table->setHorizontalHeaderItem(c, item);
    }
    QHeaderView* h = table->horizontalHeader();
    h->setTextElideMode(Qt::ElideMiddle);
    // The two path columns share the width that the fixed columns leave, so that every column
    // is in view without a horizontal scroll bar; long paths are cut in the middle, where the
    // folders are, and the tool tips hold them in full.
    h->setSectionResizeMode(COL_IN, QHeaderView::Stretch);
    h->setSectionResizeMode(COL_OUT, QHeaderView::Stretch);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setWordWrap(false);
    for (const auto& f : FIXED_COLUMNS) {
        h->setSectionResizeMode(f.col, QHeaderView::Fixed);
        table->setColumnWidth(f.col, f.width);
    }
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setItemDelegateForColumn(COL_PROG, new BarDelegate(table));
}

QWidget* ConvertDialog::build_options() {
    auto* box = new QGroupBox(QStringLiteral("转换参数"), this);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    auto label = [box](const QString& text) { return new QLabel(text, box); };

    box_mux = new QComboBox(box);
    box_mux->addItems({QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                       QStringLiteral("gif")});
    box_vcodec = new QComboBox(box);
    box_vcodec->addItems(
        {QStringLiteral("libx264  —  H264 (CPU)"), QStringLiteral("copy  —  直接复制原视频")});
    slider_crf = new QSlider(Qt::Horizontal, box);
    slider_crf->setRange(0, 51);
    slider_crf->setValue(23);
    lab_crf_val = label(QStringLiteral("23"));
    connect(slider_crf, &QSlider::valueChanged, lab_crf_val,
            [this](int v) { lab_crf_val->setText(QString::number(v)); });
    box_preset = new QComboBox(box);
    for (const auto& [value, text] : PRESET_MAP)
        box_preset->addItem(text, value);
    box_preset->setCurrentIndex(4);
    cb_resize = new QCheckBox(QStringLiteral("调整分辨率"), box);
    spin_w = new QSpinBox(box);
    spin_w->setRange(160, 7680);
    spin_w->setValue(1920);
    spin_h = new QSpinBox(box);
    spin_h->setRange(160, 4320);
    spin_h->setValue(1080);
    cb_fps = new QCheckBox(QStringLiteral("重设 FPS"), box);
    spin_fps = new QSpinBox(box);
    spin_fps->setRange(1, 240);
    spin_fps->setValue(25);
    box_acodec = new QComboBox(box);
    box_acodec->addItems({QStringLiteral("aac"), QStringLiteral("copy"), QStringLiteral("mp3"),
                          QStringLiteral("pcm_s16le")});
    box_abitrate = new QComboBox(box);
    box_abitrate->addItems({QStringLiteral("128k"), QStringLiteral("192k"), QStringLiteral("256k"),
                            QStringLiteral("320k")});

    grid->addWidget(label(QStringLiteral("封装格式:")), 0, 0);
    grid->addWidget(box_mux, 0, 1);
    grid->addWidget(label(QStringLiteral("视频编码:")), 0, 2);
    // The long entries span the narrow columns to their right, so that the grid stays narrow.
    grid->addWidget(box_vcodec, 0, 3, 1, 3);
    grid->addWidget(label(QStringLiteral("CRF:")), 1, 0);
    grid->addWidget(slider_crf, 1, 1);
    grid->addWidget(lab_crf_val, 1, 2);
    grid->addWidget(label(QStringLiteral("Preset:")), 1, 3);
    grid->addWidget(box_preset, 1, 4, 1, 2);
    grid->addWidget(cb_resize, 2, 0);
    grid->addWidget(spin_w, 2, 1);
    grid->addWidget(label(QStringLiteral("×")), 2, 2);
    grid->addWidget(spin_h, 2, 3);
    grid->addWidget(cb_fps, 2, 4);
    grid->addWidget(spin_fps, 2, 5);
    grid->addWidget(label(QStringLiteral("音频编码:")), 3, 0);
    grid->addWidget(box_acodec, 3, 1);
    grid->addWidget(label(QStringLiteral("比特率:")), 3, 2);
    grid->addWidget(box_abitrate, 3, 3);
    auto* tip = label(
        QStringLiteral("提示：CRF 数值越低→画质越高、文件越大；Preset 越慢→编码效率高、文件更小"));
    tip->setStyleSheet(QStringLiteral("color:#555; font-size:11px"));
    grid->addWidget(tip, 4, 0, 1, 6);
    lab_mode_hint = label(QStringLiteral("GIF 模式：CRF/音频已禁用"));
    lab_mode_hint->setStyleSheet(QStringLiteral("color:#e67e22; font-weight:bold;"));
    lab_mode_hint->setWordWrap(true);
    lab_mode_hint->hide();
    grid->addWidget(lab_mode_hint, 5, 0, 1, 6);
    return box;
}

void ConvertDialog::_on_mux_changed(const QString& mux) {
    const bool gif = mux == QLatin1String("gif");
    const QList<QWidget*> options{box_vcodec, slider_crf, lab_crf_val, box_preset,
                                  cb_resize,  spin_w,     spin_h,      cb_fps,
                                  spin_fps,   box_acodec, box_abitrate};
    for (QWidget* w : options)
        w->setEnabled(!gif);
    lab_mode_hint->setVisible(gif);
    _update_preview();
}

void ConvertDialog::append_drag(const QStringList& paths) {
    _append_rows(collect_video_files(paths));
}

void ConvertDialog::act_add() {
    QMenu menu(this);
    QAction* add_files = menu.addAction(QStringLiteral("添加文件…"));
    QAction* add_folder = menu.addAction(QStringLiteral("添加文件夹…"));
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == add_files) {
        const QStringList files =
            QFileDialog::getOpenFileNames(this, QStringLiteral("选择视频"), QString(),
                                          QStringLiteral("Videos (*.mp4 *.mov *.avi *.mkv *.gif)"));
        _append_rows(files);
    } else if (chosen == add_folder) {
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹"));
        if (!dir.isEmpty())
            append_drag({dir});
    }
}

void ConvertDialog::act_rm() {
    if (running_)
        return;
    QList<int> rows;
    for (const QTableWidgetSelectionRange& r : table->selectedRanges())
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            rows.append(row);
    // Bottom to top, so that the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : std::as_const(rows))
        table->removeRow(row);
}

void ConvertDialog::act_browse_out() {
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("选择输出目录"));
    if (!dir.isEmpty())
        out_edit->setText(dir);
}

void ConvertDialog::set_row_text(int row, int col, const QString& text, bool tip) {
    QTableWidgetItem* item = table->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, col, item);
    }
    item->setText(text);
    if (tip)
        item->setToolTip(text);
}

void ConvertDialog::_append_rows(const QStringList& files) {
    const QString mux = box_mux->currentText();
    for (const QString& path : files) {
        const QFileInfo fi(path);
        if (!fi.exists() || !fi.isFile())
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        set_row_text(row, COL_IN, path, true);
        set_row_text(row, COL_OUT, destination_for(path, out_edit->text(), mux), true);
        const std::optional<double> duration = probe_duration(path);
        set_row_text(row, COL_DUR,
                     duration ? QString::number(*duration / 60.0, 'f', 1) + u'm'
                              : QStringLiteral("-"),
                     false);
        set_row_text(row, COL_SIZE, human_size(fi.size()), false);
        auto* prog = new QTableWidgetItem;
        prog->setData(Qt::DisplayRole, 0);
        table->setItem(row, COL_PROG, prog);
        set_row_text(row, COL_STATE, QStringLiteral("等待"), false);
    }
    _update_preview();
}

std::pair<QStringList, QString> ConvertDialog::_build_args(const QString& mux) const {
    ConvertOptions o;
    o.mux = mux;
    o.vcodec = box_vcodec->currentText();
    o.preset = box_preset->currentData().toString();
    o.crf = slider_crf->value();
    o.resize = cb_resize->isChecked();
    o.width = spin_w->value();
    o.height = spin_h->value();
    o.fps_on = cb_fps->isChecked();
    o.fps = spin_fps->value();
    o.acodec = box_acodec->currentText();
    o.abitrate = box_abitrate->currentText();
    ConvertArgs built = build_convert_args(o);
    return {built.args, built.gif_filter};
}

void ConvertDialog::act_start() {
    if (table->rowCount() == 0 || running_)
        return;
    const QString mux = box_mux->currentText();
    const auto [args, gif_filter] = _build_args(mux);
    const QString out_dir = out_edit->text().trimmed();

    QList<ConvertJob> new_jobs;
    QStringList sources;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* src_item = table->item(row, COL_IN);
        if (!src_item)
            continue;
        sources.append(src_item->text());
        new_jobs.append({row, src_item->text(), QString(), args, mux, gif_filter});
    }
    // Destinations for the whole run at once: no row writes over a source, a file on disk
    // or another row's output, whatever the order of the rows.
    const QList<PlannedDestination> plan = plan_destinations(sources, out_dir, mux);
    QStringList notices;
    for (qsizetype i = 0; i < new_jobs.size(); ++i) {
        ConvertJob& job = new_jobs[i];
        job.dst = plan[i].dst;
        set_row_text(job.row, COL_OUT, job.dst, true);
        set_row_text(job.row, COL_STATE, QStringLiteral("排队"), false);
        if (QTableWidgetItem* prog = table->item(job.row, COL_PROG))
            prog->setData(Qt::DisplayRole, 0);
        else {
            prog = new QTableWidgetItem;
            prog->setData(Qt::DisplayRole, 0);
            table->setItem(job.row, COL_PROG, prog);
        }
        if (plan[i].clash != DestinationClash::None)
            notices.append(clash_notice(job.row, plan[i], new_jobs));
    }
    jobs = new_jobs;
    ended_rows_.clear();
    running_ = true;
    btn_start->setEnabled(false);
    btn_add->setEnabled(false);
    btn_rm->setEnabled(false);
    bar_total->setValue(0);
    log->clear();
    log->appendPlainText(QStringLiteral("[%1] 任务启动，共 %2 项").arg(now_hms()).arg(jobs.size()));
    for (const QString& notice : std::as_const(notices))
        log->appendPlainText(notice);

    if (th) {
        // The previous run has signalled its end; its thread is at most returning.
        th->wait();
        delete th;
    }
    th = new ConvertThread(jobs, this);
    connect(th, &ConvertThread::sig_prog, this, &ConvertDialog::_on_prog);
    connect(th, &ConvertThread::sig_state, this, &ConvertDialog::_on_state);
    connect(th, &ConvertThread::sig_log, log, &QPlainTextEdit::appendPlainText);
    connect(th, &ConvertThread::sig_done, this, &ConvertDialog::_on_done);
    th->start();
}

void ConvertDialog::_on_prog(int row, int percent) {
    if (row < 0 || row >= table->rowCount())
        return;
    QTableWidgetItem* item = table->item(row, COL_PROG);
    if (!item)
        return;
    item->setData(Qt::DisplayRole, percent);
    QList<int> values;
    values.reserve(table->rowCount());
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* it = table->item(r, COL_PROG);
        values.append(it ? it->data(Qt::DisplayRole).toInt() : 0);
    }
    bar_total->setValue(overall_percent(values));
}

void ConvertDialog::_on_state(int row, const QString& state) {
    if (row < 0 || row >= table->rowCount())
        return;
    QTableWidgetItem* item = table->item(row, COL_STATE);
    if (!item)
        return;
    QString text = state;
    if (state == QLatin1String("work"))
        text = QStringLiteral("进行中");
    else if (state == QLatin1String("done"))
        text = QStringLiteral("完成");
    else if (state == QLatin1String("fail"))
        text = QStringLiteral("失败");
    if (state == QLatin1String("done") || state == QLatin1String("fail"))
        ended_rows_.insert(row);
    item->setText(text);
    _update_preview();
}

void ConvertDialog::_on_done() {
    running_ = false;
    btn_start->setEnabled(true);
    btn_add->setEnabled(true);
    btn_rm->setEnabled(true);
    log->appendPlainText(QStringLiteral("[%1] 全部任务结束").arg(now_hms()));
    QString folder = out_edit->text().trimmed();
    if (folder.isEmpty() && !jobs.isEmpty())
        folder = QFileInfo(jobs.first().dst).absolutePath();
    if (!folder.isEmpty())
        open_on_desktop(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath())); // best effort
    Q_EMIT conversion_finished();
}

void ConvertDialog::on_selection_changed() {
    _update_preview();
}

void ConvertDialog::_update_preview() {
    if (!table || table->rowCount() == 0)
        return;
    int row = table->rowCount() - 1;
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    if (!ranges.isEmpty()) {
        row = ranges.first().topRow();
        for (const auto& r : ranges)
            row = std::min(row, r.topRow());
    }
    const QTableWidgetItem* item = table->item(row, COL_IN);
    const QString src = item ? item->text() : QString();
    const QString dst = destination_for(src, out_edit->text(), box_mux->currentText());
    lbl_sel_in->setText(QStringLiteral("输入路径: ") + src);
    lbl_sel_out->setText(QStringLiteral("输出路径: ") + dst);
}

void release_converter(ConvertDialog* dialog) {
    if (!dialog)
        return;
    if (dialog->is_running())
        QObject::connect(dialog, &ConvertDialog::conversion_finished, dialog,
                         &QObject::deleteLater);
    else
        delete dialog;
}

std::unique_ptr<ConvertDialog> make_standalone_converter(const QStringList& arguments) {
    auto dialog = std::make_unique<ConvertDialog>();
    dialog->set_ask_stop_on_close(true);
    dialog->append_drag(command_line_paths(arguments.mid(1), QDir::currentPath()));
    return dialog;
}

void open_converter(QWidget* parent) {
    ConvertDialog* dialog = nullptr;
    try {
        dialog = new ConvertDialog(parent);
    } catch (const std::exception& e) {
        prompter().critical(parent, QStringLiteral("错误"),
                            QStringLiteral("无法加载格式转换模块：\n") +
                                QString::fromLocal8Bit(e.what()));
        return;
    } catch (...) {
        prompter().critical(parent, QStringLiteral("错误"),
                            QStringLiteral("无法加载格式转换模块：\n未知错误"));
        return;
    }
    dialog->exec();
    release_converter(dialog);
}

} // namespace morvane
