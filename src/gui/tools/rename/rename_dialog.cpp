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
#include <QFileDialog>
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

const char* const INVALID_STYLE = "background:#fdd; border:1px solid red;";

// How long a preview with names that occur twice stands before the log warns of it: longer
// than the pause between two keys typed into a rule.
constexpr int CONFLICT_WARNING_DELAY_MS = 800;

// Entries a folder walk leaves out: Office lock files, hidden entries, temporary files.
bool excluded_from_walk(const QString& name) {
    return name.startsWith(QStringLiteral("~$")) || name.startsWith(u'.') ||
           name.endsWith(QStringLiteral(".tmp"));
}

QStringList default_file_chooser(QWidget* parent, const QString& title) {
    return QFileDialog::getOpenFileNames(parent, title);
}

} // namespace

RenameDialog::RenameDialog(QWidget* parent) : QDialog(parent), choose_files(&default_file_chooser) {
    // The renamer's look is Fusion, and it stays the application's style from here on.
    QApplication::setStyle(QStringLiteral("Fusion"));
    setWindowTitle(QStringLiteral("文件批量重命名（Ostrevan）"));
    resize(1000, 700);
    conflict_timer = new QTimer(this);
    conflict_timer->setSingleShot(true);
    conflict_timer->setInterval(CONFLICT_WARNING_DELAY_MS);
    connect(conflict_timer, &QTimer::timeout, this, &RenameDialog::warn_conflicts_now);
    build_ui();
}

RenameDialog::~RenameDialog() {
    if (worker) {
        worker->cancel();
        worker->wait();
    }
}

void RenameDialog::build_ui() {
    model = new QStandardItemModel(0, 5, this);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("启用"), QStringLiteral("原文件路径（双击复制）"),
         QStringLiteral("新文件名"), QStringLiteral("状态"), QStringLiteral("错误信息")});
    // Keeps the duplicate test in step with the table whichever way rows leave it.
    connect(model, &QStandardItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int r = first; r <= last; ++r)
                    known_paths.remove(path_key(model->item(r, COL_PATH)->text()));
            });

    table = new DropTableView(this);
    table->setModel(model);
    QHeaderView* header = table->horizontalHeader();
    // The two names share the width; the short columns take what their texts need, so an
    // empty error column takes no room from the new names.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(COL_PATH, QHeaderView::Stretch);
    header->setSectionResizeMode(COL_NEW_NAME, QHeaderView::Stretch);
    header->setSectionsMovable(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setToolTip(QStringLiteral("支持拖拽文件或文件夹进来进行批量处理。"));
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setAlternatingRowColors(true);
    connect(table, &QWidget::customContextMenuRequested, this, &RenameDialog::on_context_menu);
    connect(table, &QAbstractItemView::doubleClicked, this, &RenameDialog::on_double_click);
    connect(table, &DropTableView::paths_dropped, this, &RenameDialog::add_paths);

    cmb_mode = new QComboBox(this);
    cmb_mode->addItems({QStringLiteral("查找/替换"), QStringLiteral("添加前缀/后缀"),
                        QStringLiteral("统一并编号")});
    cmb_mode->setToolTip(QStringLiteral("选择重命名模式（建议预览效果后再操作）"));
    ed_find = new QLineEdit(this);
    ed_find->setPlaceholderText(QStringLiteral("支持正则表达式"));
    ed_find->setToolTip(QStringLiteral("查找内容（正则表达式）"));
    ed_repl = new QLineEdit(this);
    ed_repl->setPlaceholderText(QStringLiteral("替换为"));
    ed_repl->setToolTip(QStringLiteral("用于替换的内容"));
    ed_pre = new QLineEdit(this);
    ed_pre->setToolTip(QStringLiteral("在文件名前添加内容"));
    ed_suf = new QLineEdit(this);
    ed_suf->setToolTip(QStringLiteral("在文件名后添加内容（不包括扩展名）"));
    ed_base = new QLineEdit(this);
    ed_base->setToolTip(QStringLiteral("统一文件名前缀"));
    sp_pad = new QSpinBox(this);
    sp_pad->setRange(1, 6);
    sp_pad->setValue(1);
    sp_pad->setToolTip(QStringLiteral("编号位数，不足自动补零"));
    sp_start = new QSpinBox(this);
    sp_start->setRange(0, 99999);
    sp_start->setValue(0);
    sp_start->setToolTip(QStringLiteral("编号起始数"));

    btn_add = new QPushButton(QStringLiteral("添加文件/文件夹"), this);
    btn_add->setToolTip(QStringLiteral("批量添加多个文件或整个文件夹（含子文件）"));
    btn_remove = new QPushButton(QStringLiteral("删除选中"), this);
    btn_remove->setToolTip(QStringLiteral("删除选中的所有行"));
    btn_preview = new QPushButton(QStringLiteral("预览"), this);
    btn_preview->setToolTip(QStringLiteral("预览重命名后的效果"));
    btn_do = new QPushButton(QStringLiteral("开始重命名"), this);
    btn_do->setToolTip(QStringLiteral("执行重命名操作，不可逆！请先预览"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setToolTip(QStringLiteral("取消正在进行的重命名"));
    btn_cancel->setEnabled(false);
    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setToolTip(QStringLiteral("重命名总体进度"));
    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setToolTip(QStringLiteral("操作日志和错误信息。"));

    connect(cmb_mode, &QComboBox::currentIndexChanged, this, &RenameDialog::update_preview);
    connect(ed_find, &QLineEdit::textChanged, this, &RenameDialog::on_regex_change);
    for (QLineEdit* ed : {ed_repl, ed_pre, ed_suf, ed_base})
        connect(ed, &QLineEdit::textChanged, this, &RenameDialog::update_preview);
    for (QSpinBox* sp : {sp_pad, sp_start})
        connect(sp, &QSpinBox::valueChanged, this, &RenameDialog::update_preview);
    connect(btn_add, &QPushButton::clicked, this, &RenameDialog::act_add);
    connect(btn_remove, &QPushButton::clicked, this, &RenameDialog::act_remove);
    connect(btn_preview, &QPushButton::clicked, this, &RenameDialog::act_preview);
    connect(btn_do, &QPushButton::clicked, this, &RenameDialog::act_rename);
    connect(btn_cancel, &QPushButton::clicked, this, &RenameDialog::act_cancel);

    auto* top = new QHBoxLayout;
    top->addWidget(btn_add);
    top->addWidget(btn_remove);
    top->addStretch();

    auto* grid = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    grid->addWidget(label("模式:"), 0, 0);
    grid->addWidget(cmb_mode, 0, 1);
    grid->addWidget(label("查找:"), 1, 0);
    grid->addWidget(ed_find, 1, 1);
    grid->addWidget(label("替换:"), 1, 2);
    grid->addWidget(ed_repl, 1, 3);
    grid->addWidget(label("前缀:"), 2, 0);
    grid->addWidget(ed_pre, 2, 1);
    grid->addWidget(label("后缀:"), 2, 2);
    grid->addWidget(ed_suf, 2, 3);
    grid->addWidget(label("基名:"), 3, 0);
    grid->addWidget(ed_base, 3, 1);
    grid->addWidget(label("位数:"), 3, 2);
    grid->addWidget(sp_pad, 3, 3);
    grid->addWidget(label("起始索引:"), 3, 4);
    grid->addWidget(sp_start, 3, 5);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btn_preview);
    bottom->addWidget(btn_do);
    bottom->addWidget(btn_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addWidget(table, 1);
    layout->addLayout(bottom);
    layout->addWidget(progress);
    layout->addWidget(log, 1);
}

RenameRule RenameDialog::current_rule() const {
    RenameRule rule;
    rule.mode = rename_mode_from_text(cmb_mode->currentText());
    rule.find = ed_find->text();
    rule.replace = ed_repl->text();
    rule.prefix = ed_pre->text();
    rule.suffix = ed_suf->text();
    rule.base = ed_base->text();
    rule.pad = sp_pad->value();
    rule.start = sp_start->value();
    return rule;
}

void RenameDialog::act_add() {
    const QStringList files = choose_files(this, QStringLiteral("选择文件或文件夹"));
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
    if (full.isEmpty())
        return;
    const QFileInfo info(full);
    if (info.isDir()) {
        // One walk meets every file at any depth, also those below folders whose names have a
        // dot; walking such a folder again would only find the same files a second time.
        QDirIterator it(full, {QStringLiteral("*.*")},
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo entry = it.fileInfo();
            if (entry.isDir() || excluded_from_walk(entry.fileName()))
                continue;
            add_row(QDir::toNativeSeparators(entry.filePath()));
        }
        return;
    }
    if (info.exists())
        add_row(QDir::toNativeSeparators(full));
}

void RenameDialog::add_row(const QString& path) {
    const QString key = path_key(path);
    if (known_paths.contains(key))
        return;
    known_paths.insert(key);
    auto* enabled = new QStandardItem;
    enabled->setCheckable(true);
    enabled->setCheckState(Qt::Checked);
    enabled->setEditable(false);
    auto* source = new QStandardItem(path);
    source->setToolTip(path);
    model->appendRow({enabled, source, new QStandardItem, new QStandardItem(QStringLiteral("等待")),
                      new QStandardItem});
}

void RenameDialog::act_remove() {
    QList<int> rows;
    for (const QModelIndex& idx : table->selectionModel()->selectedRows())
        rows << idx.row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        model->removeRow(r);
    update_preview();
}

void RenameDialog::on_regex_change() {
    if (make_find_pattern(ed_find->text()).isValid()) {
        ed_find->setStyleSheet(QString());
        update_preview();
    } else {
        ed_find->setStyleSheet(QString::fromLatin1(INVALID_STYLE));
        // The preview no longer follows the rule being typed: nothing to warn of yet.
        conflict_timer->stop();
        conflict_pending = false;
    }
}

std::optional<QString> RenameDialog::_build_name(const QString& old_path, int row) const {
    return NameBuilder(current_rule()).build(old_path, row);
}

void RenameDialog::update_preview() {
    // The rule is compiled once for the whole table.
    const NameBuilder builder(current_rule());
    if (!builder.valid())
        return;
    QSet<QString> names;
    bool conflict = false;
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (model->item(r, COL_ENABLED)->checkState() != Qt::Checked)
            continue;
        const QString name = *builder.build(model->item(r, COL_PATH)->text(), r);
        model->item(r, COL_NEW_NAME)->setText(name);
        if (names.contains(name)) {
            conflict = true;
            model->item(r, COL_STATUS)->setText(QStringLiteral("冲突"));
        } else {
            names.insert(name);
            model->item(r, COL_STATUS)->setText(QStringLiteral("预览"));
        }
    }
    conflict_pending = conflict;
    if (conflict)
        conflict_timer->start();
    else
        conflict_timer->stop();
}

void RenameDialog::act_preview() {
    update_preview();
    warn_conflicts_now();
}

void RenameDialog::warn_conflicts_now() {
    conflict_timer->stop();
    if (!std::exchange(conflict_pending, false))
        return;
    log->appendPlainText(QStringLiteral("[警告] 存在重复的新文件名，请调整规则！"));
}

int RenameDialog::task_row(int index) const {
    if (index < 0 || index >= int(task_rows.size()) || !task_rows[index].isValid())
        return -1;
    return task_rows[index].row();
}

void RenameDialog::act_rename() {
    // The preview the user acts on stands: its warning is due now.
    warn_conflicts_now();
    QList<RenameTask> tasks;
    std::vector<QPersistentModelIndex> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->item(r, COL_ENABLED)->checkState() != Qt::Checked)
            continue;
        const QString name = model->item(r, COL_NEW_NAME)->text();
        if (name.isEmpty() || name == u'.')
            continue;
        const QString source = model->item(r, COL_PATH)->text();
        const QString destination =
            QDir::toNativeSeparators(QDir(QFileInfo(source).path()).filePath(name));
        tasks.append({source, destination});
        rows.emplace_back(model->index(r, COL_ENABLED));
    }
    if (tasks.isEmpty()) {
        prompter().information(this, QStringLiteral("提示"),
                               QStringLiteral("没有需要重命名的文件！"));
        return;
    }
    btn_do->setEnabled(false);
    btn_cancel->setEnabled(true);
    running = true;
    if (worker)
        worker->wait(); // the previous run has reported its end; its thread is finishing
    task_rows = std::move(rows);
    const int total = int(tasks.size());
    worker = std::make_unique<RenameWorker>(std::move(tasks));
    connect(worker.get(), &RenameWorker::sig_progress, this, [this](int index, int percent) {
        const int row = task_row(index);
        if (row >= 0)
            model->item(row, COL_STATUS)->setText(QStringLiteral("%1%").arg(percent));
    });
    connect(worker.get(), &RenameWorker::sig_error, this, [this](int index, const QString& error) {
        const int row = task_row(index);
        if (row >= 0) {
            model->item(row, COL_ERROR)->setText(error);
            model->item(row, COL_ERROR)->setToolTip(error);
        }
    });
    connect(worker.get(), &RenameWorker::sig_finished, this,
            [this, total](int successes, int) { progress->setValue(successes * 100 / total); });
    connect(worker.get(), &RenameWorker::sig_done, this, &RenameDialog::on_done);
    worker->start();
}

void RenameDialog::act_cancel() {
    if (!worker)
        return;
    worker->cancel();
    log->appendPlainText(QStringLiteral("[操作] 用户取消重命名。"));
}

void RenameDialog::on_done() {
    running = false;
    log->appendPlainText(QStringLiteral("[完成] 重命名任务结束。"));
    btn_do->setEnabled(true);
    btn_cancel->setEnabled(false);
    progress->setValue(100);
    if (model->rowCount() > 0)
        table->scrollTo(model->index(0, 0));
    prompter().information(this, QStringLiteral("完成"), QStringLiteral("批量重命名已完成！"));
    if (dispose_pending)
        deleteLater();
}

void RenameDialog::dispose_when_idle() {
    if (running)
        dispose_pending = true;
    else
        deleteLater();
}

void RenameDialog::on_context_menu(const QPoint& pos) {
    const QModelIndex index = table->indexAt(pos);
    if (!index.isValid())
        return;
    QMenu menu(this);
    QAction* copy_path = menu.addAction(QStringLiteral("复制原文件完整路径"));
    QAction* copy_name = menu.addAction(QStringLiteral("复制新文件名"));
    QAction* chosen = menu.exec(table->viewport()->mapToGlobal(pos));
    if (chosen == copy_path)
        QApplication::clipboard()->setText(model->item(index.row(), COL_PATH)->text());
    else if (chosen == copy_name)
        QApplication::clipboard()->setText(model->item(index.row(), COL_NEW_NAME)->text());
}

void RenameDialog::on_double_click(const QModelIndex& index) {
    if (!index.isValid() || index.column() != COL_PATH)
        return;
    QApplication::clipboard()->setText(index.data().toString());
    QToolTip::showText(QCursor::pos(), QStringLiteral("路径已复制！"), table);
}

void open_renamer(QWidget* parent) {
    auto* dialog = new RenameDialog(parent);
    dialog->exec();
    dialog->dispose_when_idle();
}

} // namespace morvane
