/*
 * Runs the batch renamer: a five-column table of files fed by the file chooser and by drops, rule
 * widgets whose changes rerun the preview, and a worker that renames the checked rows. Paths come
 * in through append_file, which walks folders, and then add_row, which skips any path whose key is
 * already in known_paths_; rows leaving the model take their key out again. update_preview fills
 * the new-name and status cells and arms a delayed duplicate warning. start_rename hands source
 * and destination pairs to a RenameWorker and maps its task indices back to rows through
 * persistent indices, and finish_run ends the run and, if dispose_when_idle asked for it in the
 * meantime, deletes the dialog.
 */
#include "gui/tools/rename/rename_dialog.h"

#include "core/platform/paths.h"
#include "gui/tools/rename/drop_table_view.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace morvane {

namespace {

// Put on the find field while its text does not compile as a pattern; cleared again as soon as it
// does.
const char* const INVALID_STYLE = "background:#fdd; border:1px solid red;";

// How long a preview with names that occur twice stands before the log warns of it: longer
// than the pause between two keys typed into a rule.
constexpr int CONFLICT_WARNING_DELAY_MS = 800;

// Entries a folder walk leaves out: Office lock files, hidden entries, temporary files.
bool excluded_from_walk(const QString& name) {
    // Tested on the bare file name, so "~$report.docx", ".gitignore" and "cache.tmp" are left out,
    // while "notes.tmp.txt" is kept.
    return name.startsWith(QStringLiteral("~$")) || name.startsWith(u'.') ||
           name.endsWith(QStringLiteral(".tmp"));
}

} // namespace

RenameDialog::RenameDialog(QWidget* parent) : QDialog(parent) {
    // The renamer's look is Fusion, and it stays the application's style from here on.
    QApplication::setStyle(QStringLiteral("Fusion"));
    setWindowTitle(tr("文件批量重命名（Ostrevan）"));
    resize(1000, 700);
    // Single-shot and restarted by each preview that still has duplicates, so a burst of typing
    // gives one warning, 800 ms after the last change.
    conflict_timer_ = new QTimer(this);
    conflict_timer_->setSingleShot(true);
    conflict_timer_->setInterval(CONFLICT_WARNING_DELAY_MS);
    connect(conflict_timer_, &QTimer::timeout, this, &RenameDialog::warn_conflicts_now);
    build_ui();
}

RenameDialog::~RenameDialog() {
    // A run still going is asked to stop and then waited for, so the worker's thread does not
    // outlive the dialog that receives its signals.
    if (worker_) {
        worker_->cancel();
        worker_->wait();
    }
}

void RenameDialog::build_ui() {
    // The header labels below fix the column order: enabled check, source path, new name, status,
    // error.
    model_ = new QStandardItemModel(0, 5, this);
    model_->setHorizontalHeaderLabels(
        {tr("启用"), tr("原文件路径（双击复制）"), tr("新文件名"), tr("状态"), tr("错误信息")});
    // Keeps the duplicate test in step with the table whichever way rows leave it.
    connect(model_, &QStandardItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                // Runs before the rows go, while their path items can still be read; removeRow in
                // remove_selected and any other row removal from the model pass through here.
                for (int r = first; r <= last; ++r)
                    known_paths_.remove(path_key(model_->item(r, COL_PATH)->text()));
            });

    table_ = new DropTableView(this);
    table_->setObjectName(QStringLiteral("RenameTable"));
    table_->setModel(model_);
    QHeaderView* header = table_->horizontalHeader();
    // The two names share the width; the short columns take what their texts need, so an
    // empty error column takes no room from the new names.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(COL_PATH, QHeaderView::Stretch);
    header->setSectionResizeMode(COL_NEW_NAME, QHeaderView::Stretch);
    // Sized from the rows in view: measuring a thousand rows for every changed cell makes a
    // preview of ten thousand files take minutes.
    header->setResizeContentsPrecision(0);
    header->setSectionsMovable(true);
    // Cells are not edited in place: new names come only from the rule, and a double-click is left
    // free for copying the path.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setToolTip(tr("支持拖拽文件或文件夹进来进行批量处理。"));
    table_->verticalHeader()->setDefaultSectionSize(28);
    table_->setAlternatingRowColors(true);
    connect(table_, &QWidget::customContextMenuRequested, this, &RenameDialog::show_context_menu);
    connect(table_, &QAbstractItemView::doubleClicked, this, &RenameDialog::copy_clicked_path);
    // Dropped paths join the table through add_paths; their new names are filled in by the next
    // preview.
    connect(table_, &DropTableView::paths_dropped, this, &RenameDialog::add_paths);

    mode_box_ = new QComboBox(this);
    mode_box_->setObjectName(QStringLiteral("RenameModeCombo"));
    mode_box_->addItem(tr("查找/替换"), QVariant::fromValue(RenameMode::FindReplace));
    mode_box_->addItem(tr("添加前缀/后缀"), QVariant::fromValue(RenameMode::PrefixSuffix));
    mode_box_->addItem(tr("统一并编号"), QVariant::fromValue(RenameMode::Numbering));
    mode_box_->setToolTip(tr("选择重命名模式（建议预览效果后再操作）"));
    find_edit_ = new QLineEdit(this);
    find_edit_->setObjectName(QStringLiteral("FindEdit"));
    find_edit_->setPlaceholderText(tr("支持正则表达式"));
    find_edit_->setToolTip(tr("查找内容（正则表达式）"));
    replace_edit_ = new QLineEdit(this);
    replace_edit_->setObjectName(QStringLiteral("ReplaceEdit"));
    replace_edit_->setPlaceholderText(tr("替换为"));
    replace_edit_->setToolTip(tr("用于替换的内容"));
    prefix_edit_ = new QLineEdit(this);
    prefix_edit_->setObjectName(QStringLiteral("PrefixEdit"));
    prefix_edit_->setToolTip(tr("在文件名前添加内容"));
    suffix_edit_ = new QLineEdit(this);
    suffix_edit_->setObjectName(QStringLiteral("SuffixEdit"));
    suffix_edit_->setToolTip(tr("在文件名后添加内容（不包括扩展名）"));
    base_edit_ = new QLineEdit(this);
    base_edit_->setObjectName(QStringLiteral("BaseNameEdit"));
    base_edit_->setToolTip(tr("统一文件名前缀"));
    pad_spin_ = new QSpinBox(this);
    pad_spin_->setObjectName(QStringLiteral("PadSpin"));
    // Padding runs from 1 to 6 digits and the start from 0 to 99999; current_rule passes both on
    // unchanged.
    pad_spin_->setRange(1, 6);
    pad_spin_->setValue(1);
    pad_spin_->setToolTip(tr("编号位数，不足自动补零"));
    start_spin_ = new QSpinBox(this);
    start_spin_->setObjectName(QStringLiteral("StartSpin"));
    start_spin_->setRange(0, 99999);
    start_spin_->setValue(0);
    start_spin_->setToolTip(tr("编号起始数"));

    auto* add_button = new QPushButton(tr("添加文件/文件夹"), this);
    add_button->setObjectName(QStringLiteral("RenameAddButton"));
    add_button->setToolTip(tr("批量添加多个文件或整个文件夹（含子文件）"));
    auto* remove_button = new QPushButton(tr("删除选中"), this);
    remove_button->setObjectName(QStringLiteral("RenameRemoveButton"));
    remove_button->setToolTip(tr("删除选中的所有行"));
    auto* preview_button = new QPushButton(tr("预览"), this);
    preview_button->setObjectName(QStringLiteral("PreviewButton"));
    preview_button->setToolTip(tr("预览重命名后的效果"));
    start_button_ = new QPushButton(tr("开始重命名"), this);
    start_button_->setObjectName(QStringLiteral("RenameStartButton"));
    start_button_->setToolTip(tr("执行重命名操作，不可逆！请先预览"));
    cancel_button_ = new QPushButton(tr("取消"), this);
    cancel_button_->setObjectName(QStringLiteral("RenameCancelButton"));
    cancel_button_->setToolTip(tr("取消正在进行的重命名"));
    // Cancel is enabled only while a run is going; start_rename and finish_run switch the two
    // buttons together.
    cancel_button_->setEnabled(false);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("RenameProgress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setToolTip(tr("重命名总体进度"));
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("RenameLog"));
    log_->setReadOnly(true);
    log_->setToolTip(tr("操作日志和错误信息。"));

    connect(mode_box_, &QComboBox::currentIndexChanged, this, &RenameDialog::update_preview);
    // Find changes go through on_find_changed, which checks the pattern first; every other rule
    // input reruns the preview directly.
    connect(find_edit_, &QLineEdit::textChanged, this, &RenameDialog::on_find_changed);
    for (QLineEdit* ed : {replace_edit_, prefix_edit_, suffix_edit_, base_edit_})
        connect(ed, &QLineEdit::textChanged, this, &RenameDialog::update_preview);
    for (QSpinBox* sp : {pad_spin_, start_spin_})
        connect(sp, &QSpinBox::valueChanged, this, &RenameDialog::update_preview);
    connect(add_button, &QPushButton::clicked, this, &RenameDialog::choose_files);
    connect(remove_button, &QPushButton::clicked, this, &RenameDialog::remove_selected);
    connect(preview_button, &QPushButton::clicked, this, &RenameDialog::preview_now);
    connect(start_button_, &QPushButton::clicked, this, &RenameDialog::start_rename);
    connect(cancel_button_, &QPushButton::clicked, this, &RenameDialog::cancel_rename);

    auto* top = new QHBoxLayout;
    top->addWidget(add_button);
    top->addWidget(remove_button);
    top->addStretch();

    auto* grid = new QGridLayout;
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    grid->addWidget(label(tr("模式:")), 0, 0);
    grid->addWidget(mode_box_, 0, 1);
    grid->addWidget(label(tr("查找:")), 1, 0);
    grid->addWidget(find_edit_, 1, 1);
    grid->addWidget(label(tr("替换:")), 1, 2);
    grid->addWidget(replace_edit_, 1, 3);
    grid->addWidget(label(tr("前缀:")), 2, 0);
    grid->addWidget(prefix_edit_, 2, 1);
    grid->addWidget(label(tr("后缀:")), 2, 2);
    grid->addWidget(suffix_edit_, 2, 3);
    grid->addWidget(label(tr("基名:")), 3, 0);
    grid->addWidget(base_edit_, 3, 1);
    grid->addWidget(label(tr("位数:")), 3, 2);
    grid->addWidget(pad_spin_, 3, 3);
    grid->addWidget(label(tr("起始索引:")), 3, 4);
    grid->addWidget(start_spin_, 3, 5);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(preview_button);
    bottom->addWidget(start_button_);
    bottom->addWidget(cancel_button_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);
    layout->addWidget(progress_);
    layout->addWidget(log_, 1);
}

// Read fresh at each preview, so the rule built is the one the widgets show at that moment.
RenameRule RenameDialog::current_rule() const {
    RenameRule rule;
    rule.mode = mode_box_->currentData().value<RenameMode>();
    rule.find = find_edit_->text();
    rule.replace = replace_edit_->text();
    rule.prefix = prefix_edit_->text();
    rule.suffix = suffix_edit_->text();
    rule.base = base_edit_->text();
    rule.pad = pad_spin_->value();
    rule.start = start_spin_->value();
    return rule;
}

void RenameDialog::choose_files() {
    const QStringList files =
        prompter().open_file_names(this, tr("选择文件或文件夹"), QString(), QString());
    // Each chosen path goes through append_file; a cancelled chooser gives an empty list and only
    // reruns the preview.
    for (const QString& f : files)
        append_file(f);
    update_preview();
}

void RenameDialog::add_paths(const QStringList& paths) {
    for (const QString& p : paths)
        append_file(p);
}

void RenameDialog::append_file(const QString& path) {
    const QString full = normalize_path(path);
    // A path that normalize_path turns into an empty string gets no row.
    if (full.isEmpty())
        return;
    const QFileInfo info(full);
    if (info.isDir()) {
        // One walk meets every file at any depth, also those below folders whose names have a
        // dot; walking such a folder again would only find the same files a second time.
        QDirIterator it(full, {QStringLiteral("*.*")},
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // Directories reached by the walk get no row themselves; each file reached is checked by
        // name and added under native separators.
        while (it.hasNext()) {
            it.next();
            const QFileInfo entry = it.fileInfo();
            if (entry.isDir() || excluded_from_walk(entry.fileName()))
                continue;
            add_row(QDir::toNativeSeparators(entry.filePath()));
        }
        return;
    }
    // A path that is neither a folder nor an existing file is dropped without a message.
    if (info.exists())
        add_row(QDir::toNativeSeparators(full));
}

void RenameDialog::add_row(const QString& path) {
    const QString key = path_key(path);
    // The duplicate test compares path_key values rather than the raw text, so two spellings with
    // the same key give a single row.
    if (known_paths_.contains(key))
        return;
    known_paths_.insert(key);
    // Each row starts checked, with empty new-name and error cells and a waiting status; the check
    // box is the only part the user changes, since the view forbids edits.
    auto* enabled = new QStandardItem;
    enabled->setCheckable(true);
    enabled->setCheckState(Qt::Checked);
    enabled->setEditable(false);
    auto* source = new QStandardItem(path);
    source->setToolTip(path);
    model_->appendRow(
        {enabled, source, new QStandardItem, new QStandardItem(tr("等待")), new QStandardItem});
}

void RenameDialog::remove_selected() {
    QList<int> rows;
    for (const QModelIndex& idx : table_->selectionModel()->selectedRows())
        rows << idx.row();
    // Removed from the bottom up so that each removal leaves the numbers of the rows still to go
    // unchanged: rows 2 and 5 go as 5, then 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        model_->removeRow(r);
    update_preview();
}

void RenameDialog::on_find_changed() {
    if (make_find_pattern(find_edit_->text()).isValid()) {
        find_edit_->setStyleSheet(QString());
        update_preview();
    } else {
        // An invalid pattern leaves the last preview in the table and only marks the field.
        find_edit_->setStyleSheet(QString::fromLatin1(INVALID_STYLE));
        // The preview no longer follows the rule being typed: nothing to warn of yet.
        conflict_timer_->stop();
        conflict_pending_ = false;
    }
}

void RenameDialog::update_preview() {
    // The rule is compiled once for the whole table.
    const NameBuilder builder(current_rule());
    // An invalid rule stops here, before any cell or the warning state is touched.
    if (!builder.valid())
        return;
    QSet<QString> names;
    bool conflict = false;
    const int rows = model_->rowCount();
    // The view hears of the whole preview once, not of each of its cells.
    QSignalBlocker quiet(model_);
    for (int r = 0; r < rows; ++r) {
        // Unchecked rows keep whatever new name and status they had and take no part in the
        // duplicate test.
        if (model_->item(r, COL_ENABLED)->checkState() != Qt::Checked)
            continue;
        // The row number goes along with the path; the rule's validity was checked above, before
        // any result is dereferenced.
        const QString name = *builder.build(model_->item(r, COL_PATH)->text(), r);
        model_->item(r, COL_NEW_NAME)->setText(name);
        // Names are compared exactly: with three checked rows all giving "a.txt", the first is
        // marked as preview and the two after it as conflicts.
        if (names.contains(name)) {
            conflict = true;
            model_->item(r, COL_STATUS)->setText(tr("冲突"));
        } else {
            names.insert(name);
            model_->item(r, COL_STATUS)->setText(tr("预览"));
        }
    }
    // Unblocked before the single dataChanged over the new-name to status columns of all rows, so
    // views repaint once for the whole preview.
    quiet.unblock();
    if (rows > 0)
        Q_EMIT model_->dataChanged(model_->index(0, COL_NEW_NAME),
                                   model_->index(rows - 1, COL_STATUS));
    // A preview without duplicates stops the timer and clears the flag, so no warning is logged
    // for duplicates that have since gone.
    conflict_pending_ = conflict;
    if (conflict)
        conflict_timer_->start();
    else
        conflict_timer_->stop();
}

void RenameDialog::preview_now() {
    update_preview();
    // The button shows the preview and warns at once, without waiting for the timer.
    warn_conflicts_now();
}

void RenameDialog::warn_conflicts_now() {
    conflict_timer_->stop();
    // The flag is read and cleared in one step, so one conflict state gives at most one log line,
    // whether the timer, the preview button or the start button asks for it.
    if (!std::exchange(conflict_pending_, false))
        return;
    log_->appendPlainText(tr("[警告] 存在重复的新文件名，请调整规则！"));
}

int RenameDialog::task_row(int index) const {
    // Indices outside the run, and rows removed since it started, give -1, and the signal handlers
    // then leave the table alone.
    if (index < 0 || index >= int(task_rows_.size()) || !task_rows_[index].isValid())
        return -1;
    return task_rows_[index].row();
}

void RenameDialog::start_rename() {
    // The preview the user acts on stands: its warning is due now.
    warn_conflicts_now();
    QList<RenameTask> tasks;
    // Persistent indices follow their rows when rows are removed during the run, so task i still
    // finds its own row.
    std::vector<QPersistentModelIndex> rows;
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->item(r, COL_ENABLED)->checkState() != Qt::Checked)
            continue;
        // The new name is taken from the cell as the last preview left it, not built again; rows
        // whose name is empty or "." get no task.
        const QString name = model_->item(r, COL_NEW_NAME)->text();
        if (name.isEmpty() || name == u'.')
            continue;
        const QString source = model_->item(r, COL_PATH)->text();
        // The destination stays in the source's folder: C:\a\b.txt with the new name c.txt becomes
        // C:\a\c.txt.
        const QString destination =
            QDir::toNativeSeparators(QDir(QFileInfo(source).path()).filePath(name));
        tasks.append({source, destination});
        rows.emplace_back(model_->index(r, COL_ENABLED));
    }
    if (tasks.isEmpty()) {
        prompter().information(this, tr("提示"), tr("没有需要重命名的文件！"));
        return;
    }
    start_button_->setEnabled(false);
    cancel_button_->setEnabled(true);
    running_ = true;
    if (worker_)
        worker_->wait(); // the previous run has reported its end; its thread is finishing
    // Replaced only once the previous worker's thread has been waited for.
    task_rows_ = std::move(rows);
    const int total = int(tasks.size());
    worker_ = std::make_unique<RenameWorker>(std::move(tasks), this);
    connect(worker_.get(), &RenameWorker::sig_progress, this, [this](int index, int percent) {
        const int row = task_row(index);
        if (row >= 0)
            model_->item(row, COL_STATUS)->setText(QStringLiteral("%1%").arg(percent));
    });
    connect(worker_.get(), &RenameWorker::sig_error, this, [this](int index, const QString& error) {
        const int row = task_row(index);
        if (row >= 0) {
            model_->item(row, COL_ERROR)->setText(error);
            model_->item(row, COL_ERROR)->setToolTip(error);
        }
    });
    connect(worker_.get(), &RenameWorker::sig_finished, this,
            [this, total](int successes, int) { progress_->setValue(successes * 100 / total); });
    // sig_done alone ends the run and restores the buttons; sig_finished only sets the bar.
    connect(worker_.get(), &RenameWorker::sig_done, this, &RenameDialog::finish_run);
    worker_->start();
}

void RenameDialog::cancel_rename() {
    if (!worker_)
        return;
    // Cancelling only asks the worker to stop; the buttons change back when sig_done reaches
    // finish_run.
    worker_->cancel();
    log_->appendPlainText(tr("[操作] 用户取消重命名。"));
}

void RenameDialog::finish_run() {
    running_ = false;
    log_->appendPlainText(tr("[完成] 重命名任务结束。"));
    start_button_->setEnabled(true);
    cancel_button_->setEnabled(false);
    // The bar is set to full at every end, cancelled runs included.
    progress_->setValue(100);
    if (model_->rowCount() > 0)
        table_->scrollTo(model_->index(0, 0));
    prompter().information(this, tr("完成"), tr("批量重命名已完成！"));
    // The deletion that dispose_when_idle put off while the run was going happens here, after the
    // final message.
    if (dispose_pending_)
        deleteLater();
}

void RenameDialog::dispose_when_idle() {
    // While a rename runs, the dialog stays alive until finish_run deletes it; otherwise it is
    // deleted once control returns to the event loop.
    if (running_)
        dispose_pending_ = true;
    else
        deleteLater();
}

void RenameDialog::show_context_menu(const QPoint& pos) {
    const QModelIndex index = table_->indexAt(pos);
    // A click outside every cell opens no menu.
    if (!index.isValid())
        return;
    QMenu menu(this);
    QAction* copy_path = menu.addAction(tr("复制原文件完整路径"));
    QAction* copy_name = menu.addAction(tr("复制新文件名"));
    // exec blocks until the menu closes and returns null when nothing is chosen, in which case
    // neither copy runs.
    QAction* chosen = menu.exec(table_->viewport()->mapToGlobal(pos));
    if (chosen == copy_path)
        QApplication::clipboard()->setText(model_->item(index.row(), COL_PATH)->text());
    else if (chosen == copy_name)
        QApplication::clipboard()->setText(model_->item(index.row(), COL_NEW_NAME)->text());
}

void RenameDialog::copy_clicked_path(const QModelIndex& index) {
    // Only the source-path column copies on a double-click.
    if (!index.isValid() || index.column() != COL_PATH)
        return;
    QApplication::clipboard()->setText(index.data().toString());
    QToolTip::showText(QCursor::pos(), tr("路径已复制！"), table_);
}

void open_renamer(QWidget* parent) {
    // Runs the dialog modally, then leaves its deletion to dispose_when_idle, since a rename may
    // still be going when exec returns.
    auto* dialog = new RenameDialog(parent);
    dialog->exec();
    dialog->dispose_when_idle();
}

} // namespace morvane
