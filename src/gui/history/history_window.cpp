#include "gui/history/history_window.h"

#include "core/history/history_charts.h"
#include "core/platform/frame_range.h"
#include "core/tasks/format_duration.h"
#include "core/tasks/script_tasks.h"
#include "core/tasks/task_list.h"
#include "gui/history/frame_times_chart.h"
#include "gui/history/history_reader.h"
#include "gui/history/history_rows_model.h"
#include "gui/history/history_texts.h"
#include "gui/history/timeline_chart.h"
#include "gui/logs/log_viewer.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace morvane {

namespace {

// How long the window waits for a render that holds the file, at most: it reads again later.
constexpr int BUSY_MS = 200;

// A list view of the window: whole rows, no editing, fixed row heights (fast with many rows).
QTableView* make_view(const QString& name, HistoryRowsModel* model, QWidget* parent,
                      QAbstractItemView::SelectionMode selection) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(selection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QString seconds_text(const std::optional<double>& s) {
    return s ? format_duration(*s) : QStringLiteral("-");
}

} // namespace

HistoryWindow::HistoryWindow(const QString& path, TaskList& tasks, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(path), tasks_(tasks), script_filter_(new QLineEdit(this)),
      result_filter_(new QComboBox(this)),
      batch_rows_(new HistoryRowsModel({tr("开始"), tr("任务"), tr("失败"), tr("用时"), tr("方式")},
                                       -1, this)),
      task_rows_(new HistoryRowsModel(
          {tr("序号"), tr("脚本"), tr("帧"), tr("节点"), tr("结果"), tr("原因"), tr("用时")}, 4,
          this)),
      attempt_rows_(new HistoryRowsModel(
          {tr("尝试"), tr("帧"), tr("开始"), tr("用时"), tr("退出码"), tr("节点"), tr("日志")}, -1,
          this)),
      timeline_(new TimelineChart(this)), frame_times_(new FrameTimesChart(this)),
      state_(new QLabel(this)), reader_(new HistoryReader(path)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(tr("历史记录"));
    resize(1240, 780);

    script_filter_->setObjectName(QStringLiteral("HistoryScriptFilter"));
    script_filter_->setPlaceholderText(tr("按脚本名筛选"));
    script_filter_->setClearButtonEnabled(true);
    result_filter_->setObjectName(QStringLiteral("HistoryResultFilter"));
    result_filter_->addItems({tr("全部"), tr("仅失败")});
    auto* refresh = new QPushButton(tr("刷新"), this);
    refresh->setObjectName(QStringLiteral("HistoryRefresh"));
    auto* top = new QHBoxLayout;
    top->addWidget(script_filter_, 1);
    top->addWidget(result_filter_);
    top->addWidget(refresh);

    batch_view_ = make_view(QStringLiteral("HistoryBatches"), batch_rows_, this,
                            QAbstractItemView::SingleSelection);
    task_view_ = make_view(QStringLiteral("HistoryTasks"), task_rows_, this,
                           QAbstractItemView::ExtendedSelection);
    attempt_view_ = make_view(QStringLiteral("HistoryAttempts"), attempt_rows_, this,
                              QAbstractItemView::SingleSelection);
    const auto widths = [](QTableView* view, const QList<int>& columns) {
        for (int i = 0; i < columns.size(); ++i)
            view->setColumnWidth(i, columns[i]);
    };
    widths(batch_view_, {150, 60, 60, 90});
    widths(task_view_, {50, 170, 84, 70, 56, 96});
    widths(attempt_view_, {64, 84, 150, 64, 64, 80});
    task_view_->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* rerender = new QPushButton(tr("重新渲染"), this);
    rerender->setObjectName(QStringLiteral("HistoryRerender"));
    rerender->setToolTip(tr("把选中的任务（脚本、帧范围、节点）加入主窗口的队列"));
    auto* open_log = new QPushButton(tr("打开日志"), this);
    open_log->setObjectName(QStringLiteral("HistoryOpenLog"));
    auto* task_buttons = new QHBoxLayout;
    task_buttons->addWidget(caption(tr("任务"), this));
    task_buttons->addStretch();
    task_buttons->addWidget(rerender);
    auto* attempt_buttons = new QHBoxLayout;
    attempt_buttons->addWidget(caption(tr("尝试与日志"), this));
    attempt_buttons->addStretch();
    attempt_buttons->addWidget(open_log);

    auto* lists = new QSplitter(Qt::Vertical, this);
    auto pane = [&](QLayout* head, QWidget* body) {
        auto* w = new QWidget(lists);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addLayout(head);
        l->addWidget(body, 1);
        lists->addWidget(w);
    };
    auto* batch_head = new QHBoxLayout;
    batch_head->addWidget(caption(tr("批次"), this));
    pane(batch_head, batch_view_);
    pane(task_buttons, task_view_);
    pane(attempt_buttons, attempt_view_);
    lists->setSizes({220, 320, 150});

    timeline_->setObjectName(QStringLiteral("HistoryTimeline"));
    frame_times_->setObjectName(QStringLiteral("HistoryFrameTimes"));
    auto* timeline_scroll = new QScrollArea(this);
    timeline_scroll->setWidgetResizable(true);
    timeline_scroll->setFrameShape(QFrame::NoFrame);
    timeline_scroll->setWidget(timeline_);
    auto* pictures = new QSplitter(Qt::Vertical, this);
    auto picture = [&](const QString& title, QWidget* body) {
        auto* w = new QWidget(pictures);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(caption(title, w));
        l->addWidget(body, 1);
        pictures->addWidget(w);
    };
    picture(tr("批次时间线"), timeline_scroll);
    picture(tr("任务的帧用时"), frame_times_);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(lists);
    split->addWidget(pictures);
    split->setSizes({640, 600});

    state_->setObjectName(QStringLiteral("HistoryState"));
    state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(state_);

    filter_timer_.setSingleShot(true);
    filter_timer_.setInterval(FILTER_DELAY_MS);
    connect(&filter_timer_, &QTimer::timeout, this, &HistoryWindow::load_batches);
    connect(script_filter_, &QLineEdit::textChanged, this, [this] { filter_timer_.start(); });
    connect(result_filter_, &QComboBox::currentIndexChanged, this, &HistoryWindow::load_batches);
    connect(refresh, &QPushButton::clicked, this, &HistoryWindow::reload);
    connect(batch_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { show_batch(current.row()); });
    connect(task_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { show_task(current.row()); });
    // A task's double click opens its last attempt's log.
    connect(task_view_, &QTableView::doubleClicked, this, [this] {
        if (!task_attempts_.isEmpty())
            attempt_view_->selectRow(int(task_attempts_.size()) - 1);
        open_selected_log();
    });
    connect(attempt_view_, &QTableView::doubleClicked, this, [this] { open_selected_log(); });
    connect(rerender, &QPushButton::clicked, this, [this] { rerender_selected(); });
    connect(open_log, &QPushButton::clicked, this, &HistoryWindow::open_selected_log);
    connect(task_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(tr("重新渲染"), this, [this] { rerender_selected(); });
        menu.addAction(tr("打开日志"), this, &HistoryWindow::open_selected_log);
        menu.exec(task_view_->viewport()->mapToGlobal(pos));
    });
    auto* refresh_key = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh_key, &QShortcut::activated, this, &HistoryWindow::reload);

    reader_->moveToThread(&reader_thread_);
    connect(&reader_thread_, &QThread::finished, reader_, &QObject::deleteLater);
    connect(reader_, &HistoryReader::batch_read, this, &HistoryWindow::on_batch_read);
    reader_thread_.setObjectName(QStringLiteral("HistoryReader"));
    reader_thread_.start();

    reload();
}

HistoryWindow::~HistoryWindow() {
    // A read under way ends on its own (the file is read, never waited for long): the reader
    // and its connection go on its own thread.
    reader_thread_.quit();
    reader_thread_.wait();
}

LogViewer* HistoryWindow::log_viewer() const {
    return viewer_;
}

QString HistoryWindow::state_text() const {
    return state_->text();
}

void HistoryWindow::say(const QString& text) {
    state_->setText(text);
}

void HistoryWindow::reload() {
    // A file made since the last look, or replaced, is opened afresh, and the batch read again.
    if (QFileInfo::exists(path_)) {
        open_ = store_.open_for_reading(path_, BUSY_MS);
    } else {
        // Nothing rendered yet: reading never makes the file.
        store_.close();
        open_ = false;
    }
    batch_id_ = 0;
    load_batches();
}

void HistoryWindow::load_batches() {
    filter_timer_.stop();
    // The batch in view stays in view when it is still listed.
    const QModelIndex current = batch_view_->currentIndex();
    const qint64 keep =
        current.isValid() && current.row() < batches_.size() ? batches_[current.row()].id : 0;
    batches_.clear();
    if (open_) {
        HistoryQuery q;
        q.limit = PAGE;
        q.script = script_filter_->text().trimmed();
        q.failed_only = result_filter_->currentIndex() == 1;
        if (auto found = store_.batches(q))
            batches_ = *found;
        else
            say(store_.error());
    }
    QList<HistoryRowsModel::Row> rows;
    rows.reserve(batches_.size());
    int select = batches_.isEmpty() ? -1 : 0;
    for (int i = 0; i < batches_.size(); ++i) {
        const HistoryBatch& b = batches_[i];
        HistoryRowsModel::Row r;
        r.id = b.id;
        r.cells = {time_text(b.started), QString::number(b.tasks), QString::number(b.failed),
                   b.ended.isValid() ? format_duration(b.seconds) : tr("未结束"),
                   mode_text(b.mode, b.engine)};
        r.tip =
            tr("主机：%1\n线程：%2，重试：%3\n完成 %4，失败 %5，取消 %6")
                .arg(b.host.isEmpty() ? QStringLiteral("-") : b.host, QString::number(b.threads),
                     QString::number(b.retries), QString::number(b.done), QString::number(b.failed),
                     QString::number(b.cancelled));
        rows.append(r);
        if (b.id == keep)
            select = i;
    }
    batch_rows_->set_rows(rows);
    if (select >= 0) {
        batch_view_->selectRow(select);
        batch_view_->setCurrentIndex(batch_rows_->index(select, 0));
    } else {
        show_batch(-1);
    }
    if (!open_)
        say(QFileInfo::exists(path_) ? store_.error() : tr("还没有历史记录"));
}

void HistoryWindow::show_batch(int row) {
    const qint64 id = row >= 0 && row < batches_.size() ? batches_[row].id : 0;
    if (id != 0 && id == batch_id_) {
        if (!loading_)
            show_tasks(); // the same batch under other filters
        return;
    }
    batch_id_ = id;
    batch_tasks_.clear();
    batch_attempts_.clear();
    timeline_->set_data(Timeline());
    ++request_;
    loading_ = id != 0;
    if (!loading_) {
        show_tasks();
        return;
    }
    task_rows_->set_rows({});
    show_task(-1);
    say(tr("正在读取这一批的任务…"));
    QMetaObject::invokeMethod(
        reader_, [reader = reader_, request = request_, id] { reader->read_batch(request, id); },
        Qt::QueuedConnection);
}

void HistoryWindow::on_batch_read(quint64 request, const QList<HistoryTask>& tasks,
                                  const QList<HistoryAttempt>& attempts, const QString& error) {
    if (request != request_)
        return; // an answer for a batch no longer shown
    loading_ = false;
    if (!error.isEmpty()) {
        say(error);
        return;
    }
    batch_tasks_ = tasks;
    batch_attempts_ = attempts;
    timeline_->set_data(build_timeline(batch_tasks_, batch_attempts_));
    show_tasks();
}

void HistoryWindow::show_tasks() {
    // The filters narrow the batch's tasks too, so that 重新渲染 after 仅失败 takes the failed.
    const QString text = script_filter_->text().trimmed();
    const bool failed_only = result_filter_->currentIndex() == 1;
    QHash<qint64, const HistoryAttempt*> last_attempt;
    for (const HistoryAttempt& a : batch_attempts_)
        last_attempt.insert(a.task_id, &a);
    shown_tasks_.clear();
    QList<HistoryRowsModel::Row> rows;
    for (int i = 0; i < batch_tasks_.size(); ++i) {
        const HistoryTask& t = batch_tasks_[i];
        if (failed_only && t.verdict != QLatin1String("failed"))
            continue;
        if (!text.isEmpty() && !t.script.contains(text, Qt::CaseInsensitive))
            continue;
        shown_tasks_.append(i);
        const HistoryAttempt* last = last_attempt.value(t.id);
        const QString error = last ? last->first_error : QString();
        HistoryRowsModel::Row r;
        r.id = t.id;
        r.cells = {QString::number(t.number),
                   QFileInfo(t.script).fileName(),
                   QStringLiteral("%1-%2").arg(t.first).arg(t.last),
                   t.node,
                   verdict_text(t.verdict),
                   reason_text(t.reason),
                   seconds_text(t.elapsed)};
        r.tip = QDir::toNativeSeparators(t.script);
        if (!t.status.isEmpty())
            r.tip += QLatin1Char('\n') + t.status;
        if (!error.isEmpty())
            r.tip += QLatin1Char('\n') + error.left(300);
        r.colour = verdict_colour(t.verdict);
        rows.append(r);
    }
    task_rows_->set_rows(rows);
    if (!rows.isEmpty()) {
        task_view_->selectRow(0);
        task_view_->setCurrentIndex(task_rows_->index(0, 0));
    } else {
        show_task(-1);
    }
    if (batch_id_ == 0)
        say(batches_.isEmpty() && open_ ? tr("没有符合条件的批次") : state_->text());
    else if (rows.size() == batch_tasks_.size())
        say(tr("%1 个批次，这一批 %2 个任务")
                .arg(QString::number(batches_.size()), QString::number(batch_tasks_.size())));
    else
        say(tr("%1 个批次，这一批显示 %2/%3 个任务")
                .arg(QString::number(batches_.size()), QString::number(rows.size()),
                     QString::number(batch_tasks_.size())));
}

void HistoryWindow::show_task(int row) {
    task_attempts_.clear();
    FrameTimes times;
    times.first = 0;
    times.last = -1;
    if (row >= 0 && row < shown_tasks_.size()) {
        const HistoryTask& t = batch_tasks_[shown_tasks_[row]];
        for (const HistoryAttempt& a : batch_attempts_) {
            if (a.task_id == t.id)
                task_attempts_.append(a);
        }
        if (auto frames = store_.frames(t.id))
            times = frame_times(*frames, t.first, t.last, task_attempts_);
        else
            say(store_.error());
    }
    QList<HistoryRowsModel::Row> rows;
    for (const HistoryAttempt& a : task_attempts_) {
        HistoryRowsModel::Row r;
        r.id = a.id;
        QString log = tr("无");
        if (!a.log_path.isEmpty())
            log = QFileInfo::exists(a.log_path) ? QFileInfo(a.log_path).fileName()
                                                : tr("（文件已不存在）");
        QString node = a.slurm_node;
        if (!a.slurm_job.isEmpty())
            node = node.isEmpty() ? a.slurm_job : tr("%1（作业 %2）").arg(node, a.slurm_job);
        r.cells = {a.retry == 0 ? tr("第 1 次") : tr("重试 %1").arg(a.retry),
                   QStringLiteral("%1-%2").arg(a.first).arg(a.last),
                   time_text(a.started),
                   a.started.isValid() && a.ended.isValid()
                       ? format_duration(a.started.msecsTo(a.ended) / 1000.0)
                       : QStringLiteral("-"),
                   a.exit_code ? QString::number(*a.exit_code) : QStringLiteral("-"),
                   node,
                   log};
        r.tip = QDir::toNativeSeparators(a.log_path);
        if (!a.first_error.isEmpty())
            r.tip += QLatin1Char('\n') + a.first_error.left(300);
        rows.append(r);
    }
    attempt_rows_->set_rows(rows);
    if (!rows.isEmpty())
        attempt_view_->selectRow(int(rows.size()) - 1);
    frame_times_->set_data(times);
}

QList<int> HistoryWindow::selected_task_rows() const {
    QList<int> rows;
    for (const QModelIndex& i : task_view_->selectionModel()->selectedRows())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int HistoryWindow::rerender_selected() {
    const QList<int> rows = selected_task_rows();
    if (rows.isEmpty()) {
        say(tr("先选中要重新渲染的任务"));
        return 0;
    }
    QList<Task> added;
    int gone = 0;
    for (int row : rows) {
        const HistoryTask& t = batch_tasks_[shown_tasks_[row]];
        std::optional<FrameRange> range;
        if (t.first <= t.last)
            range = FrameRange{t.first, t.last};
        const QList<Task> made = tasks_for_scripts({t.script}, range, t.node);
        if (made.isEmpty())
            ++gone;
        added += made;
    }
    // One append: the rows arrive together (and join a running batch together).
    if (!added.isEmpty())
        tasks_.append(added);
    const int count = int(added.size());
    QString text = tr("已将 %n 个任务加入队列", nullptr, count);
    if (gone > 0)
        text += tr("，%n 个脚本已不存在，未加入", nullptr, gone);
    say(text);
    if (count > 0)
        Q_EMIT rows_added(count);
    return count;
}

void HistoryWindow::open_selected_log() {
    if (task_attempts_.isEmpty()) {
        say(tr("这个任务没有记录尝试，也就没有日志"));
        return;
    }
    const QModelIndexList picked = attempt_view_->selectionModel()->selectedRows();
    const int index = picked.isEmpty() ? int(task_attempts_.size()) - 1 : picked.front().row();
    show_log(task_attempts_, index);
}

void HistoryWindow::show_log(const QList<HistoryAttempt>& attempts, int index) {
    const QString path = attempts.value(index).log_path;
    if (path.isEmpty()) {
        say(tr("这次尝试没有记录日志文件"));
        return;
    }
    if (!QFileInfo(path).isFile()) {
        say(tr("日志文件已不存在：%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The viewer lists the task's other logs that are still there, oldest first.
    QStringList files;
    for (const HistoryAttempt& a : attempts) {
        if (!a.log_path.isEmpty() && QFileInfo(a.log_path).isFile() && !files.contains(a.log_path))
            files.append(a.log_path);
    }
    if (!viewer_) {
        viewer_ = new LogViewer(this);
        viewer_->setAttribute(Qt::WA_DeleteOnClose);
    }
    viewer_->setWindowTitle(tr("日志 · %1").arg(QFileInfo(path).fileName()));
    viewer_->set_files(files);
    viewer_->show_file(int(files.indexOf(path)));
    viewer_->show();
    viewer_->raise();
    viewer_->activateWindow();
    say(tr("已打开日志：%1").arg(QDir::toNativeSeparators(path)));
}

} // namespace morvane
