/*
 * GUI tests for the task table inside the main window, Main. Rows come from add_files, from drops
 * on the viewport, from the file dialog or from open_paths, and the checks read them back through
 * cells and model roles. init removes the stored autosave and builds a fresh window, so each case
 * starts with an empty list. initTestCase routes prompts to a FakePrompter and desktop opening to
 * a recording lambda, so no dialog blocks and the opened URLs can be compared.
 */
#include "common/fake_prompter.h"
#include "common/raw_names.h"
#include "common/test_env.h"
#include "common/window_parts.h"
#include "core/platform/paths.h"
#include "core/tasks/task_autosave.h"
#include "core/tasks/task_paths.h"
#include "gui/app/main_window.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/tasks/script_path_delegate.h"
#include "gui/ui/desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace morvane;
using namespace morvane::test;

namespace {

// Writes a minimal script: a Root that has first_frame and last_frame only when they are given,
// then one Write node per name, all sharing the same file knob. An empty first or last leaves that
// field out, which is how cases get an open last frame. The path is returned so that a call can
// sit inside add().
QString write_script(const QString& path, const QString& first, const QString& last,
                     const QStringList& nodes,
                     const QString& file = QStringLiteral("out/x.####.exr")) {
    // Parent folders are made first, so nested paths such as drop/a/x/1.nk can be written
    // directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray text = "Root {\n";
    if (!first.isEmpty())
        text += " first_frame " + first.toUtf8() + "\n";
    if (!last.isEmpty())
        text += " last_frame " + last.toUtf8() + "\n";
    text += "}\n";
    for (const QString& n : nodes)
        text += "Write {\n file " + file.toUtf8() + "\n name " + n.toUtf8() + "\n}\n";
    f.write(text);
    return path;
}

// Collects one column's data for every row in the given role. The script column is read through
// ToolTipRole because its tip holds the whole path.
QStringList column(TaskTable* t, int c, int role = Qt::DisplayRole) {
    QStringList out;
    for (int r = 0; r < t->model()->rowCount(); ++r)
        out << t->model()->index(r, c).data(role).toString();
    return out;
}

QVariant cell(TaskTable* t, int row, int c, int role = Qt::DisplayRole) {
    return t->model()->index(row, c).data(role);
}

int rows(TaskTable* t) {
    return t->model()->rowCount();
}

// Sends a drag enter and then a drop at the same point, as a real drag would. An empty URL list or
// empty text leaves that part out of the mime data, which lets a case build a drop without URLs.
void drop_urls(QWidget* target, const QList<QUrl>& urls, const QString& text = QString()) {
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

class TestTaskTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void rows_from_files();
    void folder_drop();
    void drop_without_urls_adds_nothing();
    void undecodable_names_are_reported();
    void long_path_keeps_its_file_name();
    void row_button_follows_its_row();
    void node_choice_and_frame_edits();
    void remove_selected_rows();
    void counter_follows_rows_and_selection();
    void context_menu_shapes();
    void rows_move_and_keep_their_order();
    void copy_full_path();
    void open_output_folder();
    void clear_with_question();
    void autosave_round_trip();
    void corrupt_autosave_starts_empty();

private:
    // This is the folder the window reads its autosave from, used to find tasks_autosave.json.
    QString data_dir() const { return get_default_data_dir(); }
    // The scratch folder for a case is replaced in init, so scripts never carry over between
    // cases.
    std::unique_ptr<QTemporaryDir> dir_;
    // Adds through the model's add_files directly, with no dialog and no drop.
    void add(const QStringList& paths) { table(w_.get())->task_model()->add_files(paths); }
    TaskTable* t() const { return table(w_.get()); }
    // Reads the locked flag of the row's action cell, which a batch hold sets.
    bool cell_locked(int row) const {
        return cell(t(), row, col::ACTION, TaskTableModel::LockedRole).toBool();
    }
    // The window under test is destroyed in cleanup and rebuilt in init.
    std::unique_ptr<Main> w_;
    test::FakePrompter prompter_;
    // Every URL handed to the desktop opener, in order.
    QList<QUrl> opened_;
};

void TestTaskTable::initTestCase() {
    // These hooks are installed once, before any window exists, so every prompt and desktop open
    // in the later cases reaches the fake prompter and the recording lambda.
    set_prompter(&prompter_);
    set_desktop_opener([this](const QUrl& u) {
        opened_.append(u);
        return true;
    });
}

void TestTaskTable::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    prompter_.boxes.clear();
    // The default answer is No, so any question a case does not expect declines what it asks.
    prompter_.answer = QMessageBox::No;
    opened_.clear();
    // The file is removed before the window is built, so the new Main loads no rows saved by an
    // earlier case.
    QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                      .filePath("tasks_autosave.json"));
    w_ = std::make_unique<Main>();
    w_->show();
    // Waiting for exposure gives the table real geometry, which visualRect, the clicks and the
    // column widths below depend on.
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
}

void TestTaskTable::cleanup() {
    w_.reset();
}

void TestTaskTable::rows_from_files() {
    const QString a = write_script(dir_->filePath("a.nk"), "1001", "", {"W1", "W2", "W1"});
    const QString none = write_script(dir_->filePath("none.nk"), "", "", {});
    // Of the four paths only the two existing scripts become rows. The missing file and the folder
    // give none.
    add({a, dir_->filePath("missing.nk"), none, dir_->path()});
    QCOMPARE(rows(t()), 2);
    QCOMPARE(column(t(), col::SCRIPT, Qt::ToolTipRole), (QStringList{a, none}));
    // A script without first_frame expects 1 in the first column.
    QCOMPARE(column(t(), col::FIRST), (QStringList{"1001", "1"}));
    QCOMPARE(cell(t(), 0, col::LAST, Qt::ToolTipRole).toString(), QStringLiteral("缺帧"));
    // The open last frame gets a light red background on its own cell; the first frame's cell gets
    // none.
    QCOMPARE(cell(t(), 0, col::LAST, Qt::BackgroundRole).value<QColor>(), QColor(0xff, 0xec, 0xec));
    QVERIFY(!cell(t(), 0, col::FIRST, Qt::BackgroundRole).isValid());
    // Typing a value later leaves the mark where it was.
    QVERIFY(t()->model()->setData(t()->model()->index(0, col::LAST), "1100"));
    QCOMPARE(tasks(w_.get())->at(0).last, QStringLiteral("1100"));
    QCOMPARE(cell(t(), 0, col::LAST, Qt::ToolTipRole).toString(), QStringLiteral("缺帧"));
    // The node name repeated in the script is offered once, in the order of first appearance.
    QCOMPARE(cell(t(), 0, col::NODE, TaskTableModel::NodesRole).toStringList(),
             (QStringList{"W1", "W2"}));
    // A script without Write nodes shows an empty node cell.
    QCOMPARE(column(t(), col::NODE), (QStringList{"W1", ""}));
    QCOMPARE(column(t(), col::STATUS), (QStringList{"等待", "等待"}));
    QCOMPARE(cell(t(), 0, col::STATUS, Qt::BackgroundRole).value<QColor>(),
             QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(column(t(), col::ELAPSED), (QStringList{"-", "-"}));
    QCOMPARE(column(t(), col::ACTION), (QStringList{"渲染此行", "渲染此行"}));
    QCOMPARE(t()->model()->headerData(1, Qt::Vertical).toInt(), 2); // row numbers from 1
    // No widget lives in a cell: the node choice and the button are painted.
    QVERIFY(!t()->indexWidget(t()->model()->index(0, col::NODE)));
    QVERIFY(!t()->indexWidget(t()->model()->index(0, col::ACTION)));
}

void TestTaskTable::folder_drop() {
    const QString r = dir_->path();
    write_script(r + "/drop/b/2.nk", "1", "2", {"W"});
    write_script(r + "/drop/a/x/1.nk", "1", "2", {"W"});
    // The hidden folder and the hidden script under the dropped folder must not become rows.
    write_script(r + "/drop/.hidden/3.nk", "1", "2", {"W"});
    write_script(r + "/drop/a/.4.nk", "1", "2", {"W"});
    // 2.nk also lies inside the dropped folder, yet the drop gives two rows, not three. Paths
    // within one drop are deduplicated and sorted.
    drop_urls(t()->viewport(),
              {QUrl::fromLocalFile(r + "/drop/b/2.nk"), QUrl::fromLocalFile(r + "/drop")});
    QCOMPARE(column(t(), col::SCRIPT, Qt::ToolTipRole),
             (QStringList{r + "/drop/a/x/1.nk", r + "/drop/b/2.nk"}));
    // A second drop of the same folder adds the scripts again.
    drop_urls(t()->viewport(), {QUrl::fromLocalFile(r + "/drop")});
    QCOMPARE(rows(t()), 4);
}

void TestTaskTable::drop_without_urls_adds_nothing() {
    // The drop carries only text and no URLs, so the path in the text must not be taken.
    drop_urls(t()->viewport(), {}, QStringLiteral("/some/script.nk"));
    QFile txt(dir_->filePath("notes.txt"));
    txt.open(QIODevice::WriteOnly);
    txt.close();
    // A dropped file without the .nk suffix adds nothing either.
    drop_urls(t()->viewport(), {QUrl::fromLocalFile(txt.fileName())});
    QCOMPARE(rows(t()), 0);
}

// A script whose name is not valid UTF-8 (GBK bytes from a Windows archive) cannot be opened
// safely: a drop, a chosen file and a path passed to the window each say how many were left
// out and why.
void TestTaskTable::undecodable_names_are_reported() {
#if defined(_WIN32)
    QSKIP("Windows names are UTF-16");
#else
    const QString r = dir_->filePath("drop");
    write_script(r + "/good.nk", "1", "2", {"W"});
    // The names are built from raw bytes because a QString cannot hold them. The guard removes the
    // tree even when a check fails.
    const QByteArray folder = QFile::encodeName(r);
    auto remove = qScopeGuard([&] { test::remove_raw_tree(folder); });
    const QByteArray gbk = folder + "/\xb5\xc6\xd3\xb0_sh0040.nk";
    QVERIFY(test::make_raw_file(gbk));
    // Two scripts with such names give the count 2 in the expected log line.
    QVERIFY(test::make_raw_file(folder + "/\xc9\xcf.nk"));
    const QString log_line = undecodable_skipped_text(2);

    drop_urls(t()->viewport(), {QUrl::fromLocalFile(r)});
    QCOMPARE(column(t(), col::SCRIPT, Qt::ToolTipRole), QStringList{r + "/good.nk"});
    // The drop writes the log line exactly once, and the status bar refers to the log.
    QCOMPARE(log_pane(w_.get())->toPlainText().count(log_line), 1);
    QCOMPARE(w_->statusBar()->currentMessage(),
             QStringLiteral("已跳过 2 个路径不是 UTF-8 编码的脚本或文件夹，详见日志"));

    // The file itself, as a file manager's drop names it: its bytes percent-encoded.
    drop_urls(t()->viewport(), {QUrl::fromEncoded("file://" + gbk.toPercentEncoding("/"))});
    // The count stays at one row, because the percent-encoded bytes are caught as well and the log
    // gains a line for a single script.
    QCOMPARE(rows(t()), 1);
    QVERIFY(log_pane(w_.get())->toPlainText().contains(undecodable_skipped_text(1)));

    // Chosen in the file dialog, and passed on the command line: both arrive decoded.
    const QString decoded = QFile::decodeName(gbk);
    // The dialog returns the undecodable name beside good.nk, so only good.nk is added and the
    // count reaches 2.
    prompter_.files_to_open = {decoded, r + "/good.nk"};
    menu_action(w_.get(), QStringLiteral("添加任务…"))->trigger();
    QCOMPARE(rows(t()), 2);
    // open_paths with only the bad name adds nothing and logs again. That makes three one-script
    // lines: from the encoded drop, the dialog and this call.
    w_->open_paths({decoded});
    QCOMPARE(rows(t()), 2);
    QCOMPARE(log_pane(w_.get())->toPlainText().count(undecodable_skipped_text(1)), 3);
    // Nothing to report for a drop without such names.
    const QString before = log_pane(w_.get())->toPlainText();
    drop_urls(t()->viewport(), {QUrl::fromLocalFile(r + "/good.nk")});
    QCOMPARE(log_pane(w_.get())->toPlainText(), before);
#endif
}

// A long path is cut at its left, on one line, so that the script's file name shows whole;
// the whole path is in the tip.
void TestTaskTable::long_path_keeps_its_file_name() {
    const QString name = QStringLiteral("aurora_sq030_sh0040_comp_v012.nk");
    const QString deep =
        dir_->filePath("Project_Aurora_Feature/episodes/ep104_the_long_night/sequences/"
                       "sq030_harbour_chase/shots/sh0040/comp/") +
        name;
    add({write_script(deep, "1", "2", {"W"})});
    const QModelIndex at = t()->model()->index(0, col::SCRIPT);
    QCOMPARE(at.data(Qt::ToolTipRole).toString(), deep);
    auto* delegate = qobject_cast<ScriptPathDelegate*>(t()->itemDelegateForColumn(col::SCRIPT));
    QVERIFY(delegate);
    QStyleOptionViewItem option;
    option.initFrom(t()->viewport());
    option.features |= QStyleOptionViewItem::WrapText; // as the table asks of every cell
    delegate->initStyleOption(&option, at);
    // The delegate turns off the wrapping the table asks for, so the path stays on one line and is
    // cut from the left.
    QVERIFY(!(option.features & QStyleOptionViewItem::WrapText));
    QCOMPARE(option.textElideMode, Qt::ElideLeft);
    QCOMPARE(option.text, deep);
    // What the cell shows at its width in the window.
    const int width = t()->columnWidth(col::SCRIPT);
    // The check below only means something if the path is wider than the column, so this is
    // verified first.
    QVERIFY(width < QFontMetrics(option.font).horizontalAdvance(deep));
    const QString shown = QFontMetrics(option.font).elidedText(option.text, Qt::ElideLeft, width);
    QVERIFY2(shown.endsWith(u'/' + name), qPrintable(shown));
    // U+2026 is the ellipsis that left elision puts in front of the text.
    QVERIFY(shown.startsWith(QChar(0x2026)));
}

void TestTaskTable::row_button_follows_its_row() {
    for (int i = 0; i < 3; ++i)
        add({write_script(dir_->filePath(QString("s%1.nk").arg(i)), "1", "2", {"W"})});
    // After the first row is removed, s1 and s2 sit at rows 0 and 1. The button on row 1 must
    // therefore emit the current row number, 1.
    tasks(w_.get())->remove_rows({0});
    QSignalSpy spy(t(), &TaskTable::render_row_requested);
    click_row_button(t(), 1);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toInt(), 1);
    QVERIFY(t()->selected_rows().isEmpty()); // the button takes the click, not the selection

    // A press that leaves the button before the release renders nothing.
    const QRect cell = t()->visualRect(t()->model()->index(0, col::ACTION));
    // The press lands on the button and the release lands over the script cell of the same row.
    QTest::mousePress(t()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(t()->viewport(), Qt::LeftButton, {},
                        t()->visualRect(t()->model()->index(0, col::SCRIPT)).center());
    QCOMPARE(spy.size(), 1);

    // Rows the batch holds take no click, wherever they move; a row it does not hold does.
    const auto held = std::make_shared<QSet<TaskId>>(QSet<TaskId>{tasks(w_.get())->id_at(0)});
    TaskList* list = tasks(w_.get());
    t()->task_model()->set_batch_rows(
        {[held, list](int r) { return held->contains(list->id_at(r)); }, {}});
    click_row_button(t(), 0);
    QCOMPARE(spy.size(), 1);
    // The row added after the hold is not in the set, so it stays unlocked at row 2.
    add({write_script(dir_->filePath("late.nk"), "1", "2", {"W"})});
    QVERIFY(cell_locked(0));
    QVERIFY(!cell_locked(2));
    // Moving row 0 to position 2 carries the lock with it. The row that moves up to 0 takes clicks
    // and emits the second signal.
    list->move_rows({0}, 2);
    QVERIFY(cell_locked(2));
    QVERIFY(!cell_locked(0));
    click_row_button(t(), 2);
    QCOMPARE(spy.size(), 1);
    click_row_button(t(), 0);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy[1][0].toInt(), 0);
    // Emptying the set changes no model data, so holds_changed must be called before the lock is
    // read again.
    held->clear();
    t()->task_model()->holds_changed();
    QVERIFY(!cell_locked(2));
}

void TestTaskTable::node_choice_and_frame_edits() {
    add({write_script(dir_->filePath("n.nk"), "1", "2", {"W1", "W2", "W3"})});
    TaskList* list = tasks(w_.get());
    // A press on the node cell opens a real combo over it; a choice closes it again.
    const QRect node_cell = t()->visualRect(t()->model()->index(0, col::NODE));
    QTest::mousePress(t()->viewport(), Qt::LeftButton, {}, node_cell.center());
    // The combo is a child of the viewport only while it is open, and QTRY_VERIFY below waits for
    // it to go.
    auto* combo = t()->viewport()->findChild<ArrowComboBox*>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), QStringLiteral("W1"));
    combo->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the signal is sent as a user's choice would send
    // it.
    Q_EMIT combo->activated(2);
    QCOMPARE(list->at(0).node_name(), QStringLiteral("W3"));
    QTRY_VERIFY(!t()->viewport()->findChild<ArrowComboBox*>());
    QCOMPARE(cell(t(), 0, col::NODE).toString(), QStringLiteral("W3"));

    // Frame cells are edited in place; the script, status and elapsed cells are not editable.
    QVERIFY(t()->model()->flags(t()->model()->index(0, col::FIRST)) & Qt::ItemIsEditable);
    QVERIFY(!(t()->model()->flags(t()->model()->index(0, col::STATUS)) & Qt::ItemIsEditable));
    const QModelIndex first = t()->model()->index(0, col::FIRST);
    t()->setCurrentIndex(first);
    t()->edit(first);
    auto* editor = t()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // A negative first frame is expected to be stored exactly as typed.
    editor->setText(QStringLiteral("-3"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(list->at(0).first, QStringLiteral("-3")); // committed after the key is handled

    // While a batch holds the row, the node cell opens nothing and the frames stay as they are.
    t()->task_model()->set_batch_rows({[](int) { return true; }, {}});
    QTest::mousePress(t()->viewport(), Qt::LeftButton, {}, node_cell.center());
    QVERIFY(!t()->viewport()->findChild<ArrowComboBox*>());
    // Under the hold, the frame cell loses its editable flag.
    QVERIFY(!(t()->model()->flags(first) & Qt::ItemIsEditable));
}

void TestTaskTable::remove_selected_rows() {
    for (int i = 0; i < 9; ++i)
        add({write_script(dir_->filePath(QString("r%1.nk").arg(i)), "1", "2", {"W"})});
    // Rows 7 and 2 are selected apart and out of order. Both must go, and row 8 must stay.
    t()->selectRow(7);
    t()->selectionModel()->select(t()->model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    button(w_.get(), QStringLiteral("移除"))->click();
    QCOMPARE(rows(t()), 7);
    const QStringList left = column(t(), col::SCRIPT, Qt::ToolTipRole);
    QVERIFY(!left.contains(dir_->filePath("r7.nk")));
    QVERIFY(!left.contains(dir_->filePath("r2.nk")));
    QVERIFY(left.contains(dir_->filePath("r8.nk")));
}

void TestTaskTable::counter_follows_rows_and_selection() {
    QLabel* info = task_info(w_.get());
    QCOMPARE(info->text(), QStringLiteral("任务：0  ·  选中：0"));
    for (int i = 0; i < 3; ++i)
        add({write_script(dir_->filePath(QString("k%1.nk").arg(i)), "1", "2", {"W"})});
    QCOMPARE(info->text(), QStringLiteral("任务：3  ·  选中：0"));
    // A click in column 0 of row 1 selects the whole row, as the counter's 1 shows.
    const QRect cell = t()->visualRect(t()->model()->index(1, 0));
    QTest::mouseClick(t()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(info->text(), QStringLiteral("任务：3  ·  选中：1"));
    button(w_.get(), QStringLiteral("移除"))->click();
    // Removing the rows also takes the selection count back to 0.
    QCOMPARE(info->text(), QStringLiteral("任务：2  ·  选中：0"));
}

void TestTaskTable::context_menu_shapes() {
    TaskTable* t = table(w_.get());
    for (int i = 0; i < 5; ++i)
        add({write_script(dir_->filePath(QString("c%1.nk").arg(i)), "1", "2", {"W"})});
    QStringList offered;
    QString pick;
    // The menu is never shown. This hook records each action's text, with a dash for a separator,
    // and returns the action whose text equals pick, or null if none does.
    t->choose_from_menu = [&](QMenu& m, const QPoint&) -> QAction* {
        offered.clear();
        QAction* chosen = nullptr;
        for (QAction* a : m.actions()) {
            offered << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (a->text() == pick)
                chosen = a;
        }
        return chosen;
    };
    auto right_click = [&](int row) {
        // A negative row means a click near the bottom of the viewport, below every row.
        const QPoint at = row >= 0 ? t->visualRect(t->model()->index(row, 1)).center()
                                   : QPoint(5, t->viewport()->height() - 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
        QApplication::sendEvent(t->viewport(), &e);
    };

    // Three rows selected, an unselected row clicked: the selected render is offered, and
    // afterwards only the clicked row is selected.
    for (int r : {0, 1, 2})
        t->selectionModel()->select(t->model()->index(r, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy one(t, &TaskTable::render_row_requested);
    pick = QStringLiteral("仅渲染该任务");
    // Row 4 lies outside the three selected rows. The click replaces the selection with row 4
    // alone before the chosen action runs for it.
    right_click(4);
    QCOMPARE(offered, (QStringList{"仅渲染该任务", "仅渲染缺帧", "渲染选中任务", "-", "上移",
                                   "下移", "移到最前", "-", "移除选中任务", "清空所有任务", "-",
                                   "打开该任务输出目录", "在查看器中打开", "打开该任务脚本目录",
                                   "复制脚本完整路径", "查看日志", "生成预览视频"}));
    QCOMPARE(t->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(t->selectionModel()->selectedRows()[0].row(), 4);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0][0].toInt(), 4);

    // Below the last row with nothing selected only clearing is offered; it asks nothing.
    tasks(w_.get())->remove_rows({2, 3, 4});
    t->clearSelection();
    pick = QStringLiteral("清空所有任务");
    right_click(-1);
    QCOMPARE(offered, QStringList{"清空所有任务"});
    QCOMPARE(rows(t), 0);
    right_click(-1); // on an empty table it still logs
    // There are two log lines: one from clearing the table with rows and one from clearing the
    // empty table.
    QCOMPARE(log_pane(w_.get())->toPlainText().count(QStringLiteral("已清空所有任务")), 2);
    // Clearing from the menu asks nothing (the render request above met no Nuke: its box).
    for (const auto& b : prompter_.boxes)
        QVERIFY2(b.title != QStringLiteral("清空任务"), qPrintable(b.text));
}

// Rows move by the menu, the keys and a drag within the table; the selection goes with them
// and the autosave keeps the new order.
void TestTaskTable::rows_move_and_keep_their_order() {
    for (int i = 0; i < 5; ++i)
        add({write_script(dir_->filePath(QString("m%1.nk").arg(i)), "1", "2", {"W"})});
    // Gives the order as the base names of the scripts joined by spaces, for example m3 m0 m1 m2
    // m4.
    const auto order = [this] {
        QStringList names;
        for (const QString& p : column(t(), col::SCRIPT, Qt::ToolTipRole))
            names << QFileInfo(p).baseName();
        return names.join(u' ');
    };
    const auto select = [this](const QList<int>& rows) { select_rows(t(), rows); };
    const auto menu_pick = [this](int row, const QString& text) {
        QVERIFY(context_pick(t(), row, text));
    };

    // Moving m3 to the front puts it at row 0 and selects it alone.
    menu_pick(3, QStringLiteral("移到最前"));
    QCOMPARE(order(), QStringLiteral("m3 m0 m1 m2 m4"));
    QCOMPARE(t()->selected_rows(), QList<int>{0});

    // A run of rows moves as a block; a row at the edge stays.
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    t()->setFocus();
    select({1, 2});
    // Rows 1 and 2 (m0 and m1) move down one place as a block past m2, and the selection follows
    // them to rows 2 and 3.
    QTest::keyClick(t(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(order(), QStringLiteral("m3 m2 m0 m1 m4"));
    QCOMPARE(t()->selected_rows(), (QList<int>{2, 3}));
    // Row 0 is already at the top and stays put. Row 3 (m1) moves up past m0, giving m3 m2 m1 m0
    // m4.
    select({0, 3});
    QTest::keyClick(t(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(order(), QStringLiteral("m3 m2 m1 m0 m4"));
    select({4});
    // Moving the last row down changes nothing.
    menu_pick(4, QStringLiteral("下移"));
    QCOMPARE(order(), QStringLiteral("m3 m2 m1 m0 m4"));
    menu_pick(4, QStringLiteral("上移"));
    QCOMPARE(order(), QStringLiteral("m3 m2 m1 m4 m0"));

    // Dragged rows land where the drop line was: dropped on the lower half of row 1, below it.
    const QRect row1 = t()->visualRect(t()->model()->index(1, 1));
    select({3, 4});
    // Rows 3 and 4 (m4 and m0) are dropped three quarters of the way down row 1 (m2), so they land
    // after it: m3 m2 m4 m0 m1.
    drag_rows(t(), {3, 4}, row1.topLeft() + QPoint(4, row1.height() * 3 / 4));
    QCOMPARE(order(), QStringLiteral("m3 m2 m4 m0 m1"));
    QCOMPARE(t()->selected_rows(), (QList<int>{2, 3}));
    // Below the last row: to the end.
    drag_rows(t(), {0}, QPoint(5, t()->viewport()->height() - 2));
    // m3, dragged from row 0, ends up last.
    QCOMPARE(order(), QStringLiteral("m2 m4 m0 m1 m3"));

    // The window is saved, destroyed and rebuilt, so the order below comes from the autosave.
    w_->save_tasks();
    w_.reset();
    w_ = std::make_unique<Main>();
    QCOMPARE(order(), QStringLiteral("m2 m4 m0 m1 m3"));
}

void TestTaskTable::copy_full_path() {
    // Two 40-character folders make the path too long for the cell, while the display text still
    // holds the whole path.
    const QString deep = dir_->filePath(QString(40, u'd') + "/" + QString(40, u'e') + "/镜头.nk");
    add({write_script(deep, "1", "2", {"W"})});
    QCOMPARE(cell(t(), 0, col::SCRIPT).toString(), deep); // cut by the table, at its left
    t()->choose_from_menu = [](QMenu& m, const QPoint&) {
        for (QAction* a : m.actions())
            if (a->text() == QStringLiteral("复制脚本完整路径"))
                return a;
        // The cast gives both returns of the lambda the same QAction* type.
        return static_cast<QAction*>(nullptr);
    };
    const QPoint at = t()->visualRect(t()->model()->index(0, 1)).center();
    // A null global position is passed, since the hook ignores it.
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, QPoint());
    QApplication::sendEvent(t()->viewport(), &e);
    QCOMPARE(QApplication::clipboard()->text(), deep);
    QVERIFY(log_pane(w_.get())->toPlainText().contains(QStringLiteral("已复制脚本路径：") + deep));
}

void TestTaskTable::open_output_folder() {
    const QString nk =
        write_script(dir_->filePath("o.nk"), "1", "2", {"W"}, QStringLiteral("renders/o.####.exr"));
    const QString no_nodes = write_script(dir_->filePath("n.nk"), "1", "2", {});
    add({nk, no_nodes});

    // The folder does not exist yet: nothing goes to the desktop.
    Q_EMIT t()->open_output_requested(0);
    QVERIFY(opened_.isEmpty());
    // Once renders exists beside the script, that folder is opened. It is resolved from the Write
    // node's file path relative to the script.
    QDir().mkpath(dir_->filePath("renders"));
    Q_EMIT t()->open_output_requested(0);
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(dir_->filePath("renders"))});

    // The script without Write nodes has no output to resolve, so a message box names the script
    // with an empty node.
    Q_EMIT t()->open_output_requested(1);
    QCOMPARE(prompter_.boxes.size(), 1);
    QCOMPARE(prompter_.boxes[0].title, QStringLiteral("无法找到输出路径"));
    QCOMPARE(prompter_.boxes[0].text,
             QStringLiteral(
                 "无法解析脚本 %1 的节点 '' 输出路径，请确认该节点是否存在并指定了 file 属性。")
                 .arg(no_nodes));

    // The script's folder is opened even though this script has no Write nodes.
    Q_EMIT t()->open_script_folder_requested(1);
    QCOMPARE(opened_.last(), QUrl::fromLocalFile(dir_->path()));
}

void TestTaskTable::clear_with_question() {
    // With no rows, the button clears without asking.
    button(w_.get(), QStringLiteral("清空"))->click();
    QVERIFY(prompter_.boxes.isEmpty());
    add({write_script(dir_->filePath("q.nk"), "1", "2", {"W"})});
    button(w_.get(), QStringLiteral("清空"))->click();
    QCOMPARE(prompter_.boxes.size(), 1);
    QCOMPARE(prompter_.boxes[0].text, QStringLiteral("确认清空当前 1 个任务？\n此操作不可撤销。"));
    // The default answer No leaves the row in place.
    QCOMPARE(rows(t()), 1);
    prompter_.answer = QMessageBox::Yes;
    button(w_.get(), QStringLiteral("清空"))->click();
    QCOMPARE(rows(t()), 0);
    QCOMPARE(task_info(w_.get())->text(), QStringLiteral("任务：0  ·  选中：0"));
    QVERIFY(log_pane(w_.get())->toPlainText().contains(QStringLiteral("已清空所有任务")));
}

void TestTaskTable::autosave_round_trip() {
    const QString a =
        write_script(dir_->filePath("镜头/合成 01.nk"), "1001", "", {"写出_A", "写出_B"});
    const QString b = write_script(dir_->filePath("b.nk"), "1", "10", {"W1"});
    // b is added twice and gives two rows; the edits below go to rows 1 and 0.
    add({a, b, b});
    // A non-numeric first frame is stored and saved as typed.
    tasks(w_.get())->set_first(1, QStringLiteral("abc"));
    // Node index 1 chooses a's second Write node, 写出_B.
    tasks(w_.get())->set_node(0, 1);
    w_->save_tasks();
    QVERIFY(log_pane(w_.get())->toPlainText().contains(QStringLiteral("任务列表已自动保存")));

    const QString path = QDir(data_dir()).filePath("tasks_autosave.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    QVERIFY(text.contains("写出_B")); // readable UTF-8, not escapes
    // The full path, with its non-ASCII folder, is also stored as plain UTF-8.
    QVERIFY(text.contains(a.toUtf8()));

    // The script has changed since: W1 is gone from b.nk, so the stored node stays as an extra.
    write_script(b, "1", "10", {"Other"});
    w_.reset();
    w_ = std::make_unique<Main>();
    QCOMPARE(rows(t()), 3);
    QCOMPARE(column(t(), col::SCRIPT, Qt::ToolTipRole), (QStringList{a, b, b}));
    // Row 2 was not edited, so it keeps the script's 1.
    QCOMPARE(column(t(), col::FIRST), (QStringList{"1001", "abc", "1"}));
    QCOMPARE(cell(t(), 0, col::LAST, Qt::ToolTipRole).toString(), QStringLiteral("缺帧"));
    QVERIFY(cell(t(), 1, col::FIRST, Qt::ToolTipRole).toString().isEmpty());
    QCOMPARE(cell(t(), 0, col::NODE).toString(), QStringLiteral("写出_B"));
    // Other is read fresh from the script. W1 is stored but no longer in the script, so it is
    // appended, and node index 1 points at it.
    QCOMPARE(cell(t(), 1, col::NODE, TaskTableModel::NodesRole).toStringList(),
             (QStringList{"Other", "W1"}));
    QCOMPARE(cell(t(), 1, col::NODE, TaskTableModel::NodeIndexRole).toInt(), 1);
    QCOMPARE(column(t(), col::STATUS), (QStringList{"等待", "等待", "等待"}));
    QCOMPARE(column(t(), col::ACTION), (QStringList{"渲染此行", "渲染此行", "渲染此行"}));

    // An empty stored node picks the script's first Write node.
    QVERIFY(write_task_file(path, {{b, "1", "2", ""}}));
    w_.reset();
    w_ = std::make_unique<Main>();
    QCOMPARE(cell(t(), 0, col::NODE).toString(), QStringLiteral("Other"));
}

void TestTaskTable::corrupt_autosave_starts_empty() {
    // The window is gone before the file is written, so it cannot replace the broken file with its
    // own save.
    w_.reset();
    const QString path = QDir(data_dir()).filePath("tasks_autosave.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file holds an array cut off inside a member name.
    f.write("[{\"nk\": \"/x.nk\", \"fir");
    f.close();
    w_ = std::make_unique<Main>();
    QCOMPARE(rows(t()), 0);
    // Saving the empty list replaces the broken file with bare brackets.
    w_->save_tasks();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[]"));
}

MORVANE_TEST_MAIN(TestTaskTable, QApplication)
#include "test_task_table.moc"
