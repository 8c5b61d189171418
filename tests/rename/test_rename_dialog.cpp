/*
 * Drives RenameDialog on real files in a fresh temporary folder. A recording Prompter is installed
 * for each test, so information boxes and the file chooser never block; they are kept as text to
 * compare instead. Parts finds the dialog's widgets by object name. The helpers read model cells
 * and columns and feed drops straight into the table. Each test adds paths and sets rule widgets,
 * then checks the new-name and status columns, the log's warnings and the files on disk. Runs are
 * asynchronous, so tests wait with QTRY until the completion box is recorded.
 */
#include "common/test_env.h"
#include "common/window_parts.h"
#include "core/platform/command_line.h"
#include "core/tools/rename/rename_worker.h"
#include "gui/tools/rename/drop_table_view.h"
#include "gui/tools/rename/rename_dialog.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace morvane;
using morvane::test::part;

namespace {

// Records the information boxes instead of showing them, and answers the file chooser.
class RecordingPrompter : public Prompter {
public:
    // Each box is kept as "title|text", so one string such as DONE_BOX matches a whole box.
    QStringList infos;
    QStringList chosen_files; // what the file chooser answers
    QStringList chooser_titles;
    void information(QWidget*, const QString& title, const QString& text) override {
        infos << title + u'|' + text;
    }
    // Records the caption and returns chosen_files whatever the directory or filter arguments are.
    QStringList open_file_names(QWidget*, const QString& caption, const QString&,
                                const QString&) override {
        chooser_titles << caption;
        return chosen_files;
    }
};

// The renamer's parts, found by their object names.
struct Parts {
    // The model initializer reads table, which works only because table is declared before model;
    // reordering the fields would read an unset pointer. If the table's model is not a
    // QStandardItemModel, qobject_cast leaves model null.
    explicit Parts(const QObject& d)
        : table(part<DropTableView>(&d, "RenameTable")),
          model(qobject_cast<QStandardItemModel*>(table->model())),
          mode(part<QComboBox>(&d, "RenameModeCombo")), find(part<QLineEdit>(&d, "FindEdit")),
          replace(part<QLineEdit>(&d, "ReplaceEdit")), prefix(part<QLineEdit>(&d, "PrefixEdit")),
          base(part<QLineEdit>(&d, "BaseNameEdit")), pad(part<QSpinBox>(&d, "PadSpin")),
          start_index(part<QSpinBox>(&d, "StartSpin")),
          add(part<QPushButton>(&d, "RenameAddButton")),
          preview(part<QPushButton>(&d, "PreviewButton")),
          start(part<QPushButton>(&d, "RenameStartButton")),
          cancel(part<QPushButton>(&d, "RenameCancelButton")),
          progress(part<QProgressBar>(&d, "RenameProgress")),
          log(part<QPlainTextEdit>(&d, "RenameLog")) {}

    DropTableView* table;
    QStandardItemModel* model;
    QComboBox* mode;
    QLineEdit* find;
    QLineEdit* replace;
    QLineEdit* prefix;
    QLineEdit* base;
    QSpinBox* pad;
    QSpinBox* start_index;
    QPushButton* add;
    QPushButton* preview;
    QPushButton* start;
    QPushButton* cancel;
    QProgressBar* progress;
    QPlainTextEdit* log;
};

// The completion box as RecordingPrompter records it, in title|text form.
const QString DONE_BOX = QStringLiteral("完成|批量重命名已完成！");

// Makes `name` (with its folders) below `root`; the file holds its own name.
bool make_file(const QString& root, const QString& name) {
    const QString path = QDir(root).filePath(name);
    // mkpath creates any folders named in `name` first, so names like "one/x.txt" can be made in
    // one call.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // Fails if the file cannot be opened or nothing was written; writing the name keeps every file
    // non-empty.
    return f.open(QIODevice::WriteOnly) && f.write(name.toUtf8()) > 0;
}

QString cell(const RenameDialog& d, int row, int col) {
    // A new Parts lookup is made on each call. item() gives null for a cell that was never set, so
    // row and col must exist.
    return Parts(d).model->item(row, col)->text();
}

QStringList column(const RenameDialog& d, int col) {
    QStringList out;
    for (int r = 0; r < Parts(d).model->rowCount(); ++r)
        out << cell(d, r, col);
    return out;
}

void drop(RenameDialog& d, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    // A copy drop at a fixed point inside the table, handed straight to dropEvent without going
    // through a real drag. The mime data lives on the stack and outlives the call.
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    Parts(d).table->dropEvent(&event);
}

} // namespace

// The rename dialog on real files: adding, the preview and its marks, and runs that report
// to the right rows.
class TestRenameDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void folder_walk_exclusions();
    void same_file_added_once();
    void command_line_adds_like_a_drop();
    void preview_marks_conflicts_and_run_renames_each();
    void conflict_warning_waits_for_the_rule();
    void new_names_get_the_width();
    void numbering_counts_unticked_rows();
    void invalid_find_pattern_leaves_table();
    void rename_before_preview_prompts();
    void reports_follow_their_rows();
    void closed_dialog_lives_until_done();
    void double_click_copies_path();
    void thousands_of_files_stay_quick();

private:
    RecordingPrompter fake;
    std::unique_ptr<QTemporaryDir> tmp;
    QString root;
};

// Runs before every test: it clears what the last test recorded and installs the recorder.
// Replacing tmp removes the previous folder, so each test starts from an empty root.
void TestRenameDialog::init() {
    fake.infos.clear();
    fake.chosen_files.clear();
    fake.chooser_titles.clear();
    set_prompter(&fake);
    tmp = std::make_unique<QTemporaryDir>();
    root = tmp->path();
}

void TestRenameDialog::cleanup() {
    // Uninstalls the recorder so no later code reaches this fixture's prompter.
    set_prompter(nullptr);
}

// Of these ten files five are kept: upper.TMP and files inside ".hidden" and "sub.d" are walked.
// README, "~$memo.docx", cache.tmp, .env and plain/noext are left out.
void TestRenameDialog::folder_walk_exclusions() {
    for (const char* n :
         {"README", "~$memo.docx", "cache.tmp", ".env", "notes.txt", ".hidden/inside.txt",
          "sub.d/deep.txt", "plain/x.txt", "plain/noext", "upper.TMP"})
        QVERIFY(make_file(root, n));
    RenameDialog d;
    const Parts p(d);
    // The test environment is expected to run under the Fusion style.
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    d.add_paths({root});
    d.add_paths({root}); // everything again: all duplicates
    // A path that does not exist adds no row and no error.
    d.add_paths({root + "/missing.txt"});
    QStringList got = column(d, RenameDialog::COL_PATH);
    // Sorted before comparing, because the walk order is not relied on.
    got.sort();
    QStringList want;
    for (const char* n :
         {".hidden/inside.txt", "notes.txt", "plain/x.txt", "sub.d/deep.txt", "upper.TMP"})
        want << QDir::toNativeSeparators(QDir(root).filePath(n));
    QCOMPARE(got, want);
    // Adding makes no preview, so all five rows wait.
    QCOMPARE(column(d, RenameDialog::COL_STATUS), QStringList(5, QStringLiteral("等待")));
    // New rows start ticked.
    QCOMPARE(p.model->item(0, 0)->checkState(), Qt::Checked);
}

void TestRenameDialog::same_file_added_once() {
    QVERIFY(make_file(root, "a.txt"));
    RenameDialog d;
    const Parts p(d);
    // The https URL is not a local file and is ignored.
    drop(d, {QUrl::fromLocalFile(root + "/a.txt"), QUrl("https://example.com/b.txt")});
    QCOMPARE(p.model->rowCount(), 1);
    QCOMPARE(cell(d, 0, RenameDialog::COL_STATUS), QStringLiteral("等待")); // no preview on drop
    // "/./a.txt" names the same file, so the button adds no second row. It does refresh the
    // preview, which a drop did not.
    fake.chosen_files = {root + "/./a.txt"};
    p.add->click();
    QCOMPARE(fake.chooser_titles, QStringList{QStringLiteral("选择文件或文件夹")});
    QCOMPARE(p.model->rowCount(), 1);
    QCOMPARE(cell(d, 0, RenameDialog::COL_STATUS), QStringLiteral("预览"));
    QCOMPARE(cell(d, 0, RenameDialog::COL_NEW_NAME), QStringLiteral("a.txt"));
}

void TestRenameDialog::command_line_adds_like_a_drop() {
    // The "%1" in the first name must come through unchanged on both paths.
    for (const char* n : {"50%1off.txt", "shots/a.exr", "shots/deep/b.exr", "shots/cache.tmp"})
        QVERIFY(make_file(root, n));
    // The relative file, the folder and a missing file, plus an empty argument. The result is
    // a.exr, b.exr and the file, while cache.tmp, the missing file and the empty argument add
    // nothing: 3 rows.
    const QStringList arguments{"50%1off.txt", "shots", "missing.txt", ""};
    RenameDialog by_drop;
    drop(by_drop, {QUrl::fromLocalFile(root + "/50%1off.txt"), QUrl::fromLocalFile(root + "/shots"),
                   QUrl::fromLocalFile(root + "/missing.txt")});
    RenameDialog by_command_line;
    // Relative arguments are taken against the folder the program was started in.
    by_command_line.add_paths(command_line_paths(arguments, root));
    QCOMPARE(column(by_command_line, RenameDialog::COL_PATH),
             column(by_drop, RenameDialog::COL_PATH));
    QCOMPARE(Parts(by_command_line).model->rowCount(), 3);
    QCOMPARE(cell(by_command_line, 0, RenameDialog::COL_PATH),
             QDir::toNativeSeparators(root + "/50%1off.txt"));
    QCOMPARE(column(by_command_line, RenameDialog::COL_STATUS),
             QStringList(3, QStringLiteral("等待")));
}

void TestRenameDialog::preview_marks_conflicts_and_run_renames_each() {
    QVERIFY(make_file(root, "one/x.txt"));
    QVERIFY(make_file(root, "two/x.txt"));
    RenameDialog d;
    const Parts p(d);
    d.add_paths({root + "/one/x.txt"});
    d.add_paths({root + "/two/x.txt"});
    // Index 1 is the mode the prefix field drives, as the new names show.
    p.mode->setCurrentIndex(1);
    p.prefix->setText(QStringLiteral("n_"));
    QCOMPARE(column(d, RenameDialog::COL_NEW_NAME), QStringList({"n_x.txt", "n_x.txt"}));
    // Clashes are judged by new name alone, so the second x.txt is marked even though it lives in
    // another folder.
    QCOMPARE(column(d, RenameDialog::COL_STATUS), QStringList({"预览", "冲突"}));
    const QString warning = QStringLiteral("[警告] 存在重复的新文件名，请调整规则！");
    // The mode change and the prefix each gave clashing names: one warning, for the last.
    QTRY_COMPARE(p.log->toPlainText().count(warning), 1);

    // Right after start_rename the buttons already show a running state, before any report
    // arrives.
    d.start_rename();
    QVERIFY(!p.start->isEnabled());
    QVERIFY(p.cancel->isEnabled());
    QTRY_COMPARE(fake.infos, QStringList{DONE_BOX});
    QVERIFY(p.start->isEnabled());
    QVERIFY(!p.cancel->isEnabled());
    QCOMPARE(p.progress->value(), 100);
    QVERIFY(p.log->toPlainText().endsWith(QStringLiteral("[完成] 重命名任务结束。")));
    // Both rows rename, because their folders differ.
    QCOMPARE(column(d, RenameDialog::COL_STATUS), QStringList({"100%", "100%"}));
    QVERIFY(QFile::exists(root + "/one/n_x.txt"));
    QVERIFY(QFile::exists(root + "/two/n_x.txt"));
}

// Typing a rule passes through names that clash on the way: only the preview that stands is
// warned of, once; 预览 and 开始重命名 warn at once.
void TestRenameDialog::conflict_warning_waits_for_the_rule() {
    QVERIFY(make_file(root, "sh010_comp.txt"));
    QVERIFY(make_file(root, "sh020_comp.txt"));
    RenameDialog d;
    const Parts p(d);
    d.add_paths({root + "/sh010_comp.txt"});
    d.add_paths({root + "/sh020_comp.txt"});
    const QString warning = QStringLiteral("[警告] 存在重复的新文件名，请调整规则！");
    auto warnings = [&] { return int(p.log->toPlainText().count(warning)); };

    // "." alone empties both names; ".comp" takes only "_comp" away.
    QTest::keyClicks(p.find, QStringLiteral(".comp"));
    QCOMPARE(column(d, RenameDialog::COL_NEW_NAME), QStringList({"sh010.txt", "sh020.txt"}));
    QCOMPARE(column(d, RenameDialog::COL_STATUS), QStringList({"预览", "预览"}));
    // No clash is reached, so no warning comes within 1.5 seconds.
    QVERIFY(!QTest::qWaitFor([&] { return warnings() > 0; }, 1500));

    // Every step of "\d+" after the first clashes: one warning once the typing stops.
    p.find->clear();
    QTest::keyClicks(p.find, QStringLiteral("\\d+"));
    QCOMPARE(column(d, RenameDialog::COL_NEW_NAME), QStringList({"sh_comp.txt", "sh_comp.txt"}));
    QCOMPARE(column(d, RenameDialog::COL_STATUS), QStringList({"预览", "冲突"}));
    // The warning is delayed, not shown during typing.
    QCOMPARE(warnings(), 0);
    QTRY_COMPARE(warnings(), 1);
    // The delayed warning fires once and does not repeat.
    QVERIFY(!QTest::qWaitFor([&] { return warnings() > 1; }, 1500));

    p.preview->click();
    // The preview button warns at once, with no delay.
    QCOMPARE(warnings(), 2);
    p.replace->setText(QStringLiteral("_"));
    // Both settings make both rows clash again ("sh__comp.txt", then "sh_x_comp.txt"), which
    // leaves a delayed warning pending.
    p.replace->setText(QStringLiteral("_x"));
    d.start_rename(); // acting on clashing names: warned before the run
    QCOMPARE(warnings(), 3);
    // The run still goes ahead and ends with the completion box.
    QTRY_COMPARE(fake.infos, QStringList{DONE_BOX});
    QVERIFY(!QTest::qWaitFor([&] { return warnings() > 3; }, 1500));
}

// The new names share the width with the paths; the empty error column takes none of it.
void TestRenameDialog::new_names_get_the_width() {
    const QString name = QStringLiteral("aurora_sq030_sh0040_comp_denoise_v012.1001.exr");
    QVERIFY(make_file(root, name));
    RenameDialog d;
    const Parts p(d);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.add_paths({QDir(root).filePath(name)});
    p.mode->setCurrentIndex(1);
    p.prefix->setText(QStringLiteral("final_"));
    const QString new_name = cell(d, 0, RenameDialog::COL_NEW_NAME);
    QCOMPARE(new_name, QStringLiteral("final_") + name);
    const int needed = p.table->fontMetrics().horizontalAdvance(new_name);
    // Retried, because column widths can settle after the cell text changes; the message shows the
    // width that failed.
    QTRY_VERIFY2(p.table->columnWidth(RenameDialog::COL_NEW_NAME) > needed,
                 qPrintable(QString::number(p.table->columnWidth(RenameDialog::COL_NEW_NAME))));
    // The empty error column stays under half the new-name column's width.
    QVERIFY(p.table->columnWidth(RenameDialog::COL_ERROR) <
            p.table->columnWidth(RenameDialog::COL_NEW_NAME) / 2);
}

void TestRenameDialog::numbering_counts_unticked_rows() {
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(make_file(root, n));
    RenameDialog d;
    const Parts p(d);
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        d.add_paths({QDir(root).filePath(n)});
    p.model->item(1, 0)->setCheckState(Qt::Unchecked);
    p.base->setText(QStringLiteral("s"));
    p.start_index->setValue(1);
    p.pad->setValue(2);
    p.mode->setCurrentText(QStringLiteral("统一并编号"));
    // Base "s", start 1, width 2: row 0 gets s01, the unticked row gets no name and stays waiting,
    // and row 2 still gets 03. An unticked row keeps its place in the numbering.
    QCOMPARE(column(d, RenameDialog::COL_NEW_NAME), QStringList({"s01.txt", "", "s03.txt"}));
    QCOMPARE(column(d, RenameDialog::COL_STATUS), QStringList({"预览", "等待", "预览"}));
    // Ticked again, the row takes the number of its place.
    p.model->item(1, 0)->setCheckState(Qt::Checked);
    p.preview->click();
    // After the preview, the re-ticked row fills 02.
    QCOMPARE(column(d, RenameDialog::COL_NEW_NAME), QStringList({"s01.txt", "s02.txt", "s03.txt"}));
}

void TestRenameDialog::invalid_find_pattern_leaves_table() {
    QVERIFY(make_file(root, "abc.txt"));
    RenameDialog d;
    const Parts p(d);
    d.add_paths({root + "/abc.txt"});
    p.find->setText(QStringLiteral("b"));
    p.replace->setText(QStringLiteral("X"));
    // The find text works as a pattern: "b" becomes "X" in "abc".
    QCOMPARE(cell(d, 0, RenameDialog::COL_NEW_NAME), QStringLiteral("aXc.txt"));

    p.find->setText(QStringLiteral("("));
    // "(" does not compile, so the field turns red.
    QCOMPARE(p.find->styleSheet(), QStringLiteral("background:#fdd; border:1px solid red;"));
    p.replace->setText(QStringLiteral("Y"));
    // While the pattern is invalid, other rule changes leave the last good preview in place.
    QCOMPARE(cell(d, 0, RenameDialog::COL_NEW_NAME), QStringLiteral("aXc.txt"));

    // A valid pattern with a replacement that names a missing group: unchanged, not red.
    p.find->setText(QStringLiteral("c"));
    QCOMPARE(p.find->styleSheet(), QString());
    QCOMPARE(cell(d, 0, RenameDialog::COL_NEW_NAME), QStringLiteral("abY.txt"));
    p.replace->setText(QStringLiteral("\\1"));
    // "\1" names a group that "c" does not have, so the preview keeps "abY.txt". The log stays
    // empty, so this case is not reported.
    QCOMPARE(cell(d, 0, RenameDialog::COL_NEW_NAME), QStringLiteral("abY.txt"));
    QVERIFY(p.log->toPlainText().isEmpty());
}

void TestRenameDialog::rename_before_preview_prompts() {
    QVERIFY(make_file(root, "a.txt"));
    RenameDialog d;
    const Parts p(d);
    drop(d, {QUrl::fromLocalFile(root + "/a.txt")});
    d.start_rename();
    // Dropped files have no preview yet, so there is nothing to rename: the dialog only informs,
    // starts no worker and leaves the file alone.
    QCOMPARE(fake.infos, QStringList{QStringLiteral("提示|没有需要重命名的文件！")});
    QVERIFY(p.start->isEnabled());
    QVERIFY(!d.findChild<RenameWorker*>());
    QVERIFY(QFile::exists(root + "/a.txt"));
}

void TestRenameDialog::reports_follow_their_rows() {
    for (const char* n : {"r0.txt", "r1.txt", "r2.txt", "r3.txt"})
        QVERIFY(make_file(root, n));
    RenameDialog d;
    const Parts p(d);
    for (const char* n : {"r0.txt", "r1.txt", "r2.txt", "r3.txt"})
        d.add_paths({QDir(root).filePath(n)});
    p.model->item(0, 0)->setCheckState(Qt::Unchecked);
    p.model->item(2, RenameDialog::COL_ERROR)->setText(QStringLiteral("old error"));
    p.mode->setCurrentIndex(1);
    p.prefix->setText(QStringLiteral("n_"));
    // Row 2's file is removed after the preview but before the run.
    QVERIFY(QFile::remove(root + "/r2.txt")); // gone between preview and run

    d.start_rename();
    // Row 1 leaves the table before any report is handled: its report is dropped and the
    // later rows still get their own.
    p.table->selectRow(1);
    // Row 1's file is still renamed on disk (n_r1.txt below), but its row is gone before the
    // report arrives.
    d.remove_selected();
    QTRY_COMPARE(fake.infos, QStringList{DONE_BOX});
    QCOMPARE(p.model->rowCount(), 3);
    // The unticked row still waits. The missing file's row keeps 预览 and gets a fresh error in
    // place of "old error". Row 3 finishes.
    QCOMPARE(column(d, RenameDialog::COL_STATUS), QStringList({"等待", "预览", "100%"}));
    QCOMPARE(cell(d, 0, RenameDialog::COL_ERROR), QString());
    QVERIFY(!cell(d, 1, RenameDialog::COL_ERROR).isEmpty());
    QVERIFY(cell(d, 1, RenameDialog::COL_ERROR) != QStringLiteral("old error"));
    QCOMPARE(cell(d, 2, RenameDialog::COL_ERROR), QString());
    QCOMPARE(p.progress->value(), 100);
    QStringList files = QDir(root).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, QStringList({"n_r1.txt", "n_r3.txt", "r0.txt"}));
}

// Fifty files are enough for the run to still be going when the dialog is told to dispose.
void TestRenameDialog::closed_dialog_lives_until_done() {
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        names << QStringLiteral("f%1.txt").arg(i);
        QVERIFY(make_file(root, names.last()));
    }
    QPointer<RenameDialog> d = new RenameDialog;
    const Parts p(*d);
    d->add_paths({root});
    // With mode 2 and the rule fields left at their defaults, the names become plain numbers,
    // 0.txt to 49.txt, as the check below expects.
    p.mode->setCurrentIndex(2);
    d->start_rename();
    d->dispose_when_idle(); // as after closing: the run goes on and still reports its end
    QVERIFY(d->is_running());
    // The QPointer clears only once the dialog is deleted after the run ends. Parts p points into
    // the dialog and must not be used after this.
    QTRY_VERIFY(d.isNull());
    QCOMPARE(fake.infos, QStringList{DONE_BOX});
    // Every file is renamed with no loss: fifty files, each with its number.
    QCOMPARE(QDir(root).entryList(QDir::Files).size(), 50);
    for (int i = 0; i < 50; ++i)
        QVERIFY(QFile::exists(root + QStringLiteral("/%1.txt").arg(i)));
}

void TestRenameDialog::double_click_copies_path() {
    QVERIFY(make_file(root, "a.txt"));
    RenameDialog d;
    const Parts p(d);
    d.add_paths({root + "/a.txt"});
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Q_EMIT p.table->doubleClicked(p.model->index(0, RenameDialog::COL_NEW_NAME));
    // Double-clicking the new-name column leaves the clipboard alone.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    Q_EMIT p.table->doubleClicked(p.model->index(0, RenameDialog::COL_PATH));
    // Double-clicking the path column copies the native path.
    QCOMPARE(QApplication::clipboard()->text(), QDir::toNativeSeparators(root + "/a.txt"));
}

// Thousands of files: a preview and a run each take a moment, not minutes of a frozen window
// (the table once measured a thousand rows again for every cell that changed).
void TestRenameDialog::thousands_of_files_stay_quick() {
    constexpr int files = 5000;
    for (int i = 0; i < files; ++i)
        QVERIFY(make_file(root, QStringLiteral("f%1.txt").arg(i, 5, 10, QChar(u'0'))));
    RenameDialog d;
    const Parts p(d);
    d.show();
    d.add_paths({root});
    QCOMPARE(p.model->rowCount(), files);
    QElapsedTimer t;
    t.start();
    p.mode->setCurrentIndex(1);
    p.prefix->setText(QStringLiteral("n_"));
    // Covers both preview passes, the mode change and the prefix, which together must stay within
    // 5 seconds.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QStringLiteral("preview took %1 ms").arg(t.elapsed())));
    // Checks the last row, so the whole table must have been refreshed.
    const QString last_name = QFileInfo(cell(d, files - 1, RenameDialog::COL_PATH)).fileName();
    QCOMPARE(cell(d, files - 1, RenameDialog::COL_NEW_NAME), "n_" + last_name);
    QCOMPARE(cell(d, files - 1, RenameDialog::COL_STATUS), QStringLiteral("预览"));
    t.restart();
    d.start_rename();
    // The run gets up to 10 seconds to report completion.
    QTRY_COMPARE_WITH_TIMEOUT(fake.infos, QStringList{DONE_BOX}, 10000);
    QVERIFY2(t.elapsed() < 10000, qPrintable(QStringLiteral("run took %1 ms").arg(t.elapsed())));
    QCOMPARE(cell(d, files - 1, RenameDialog::COL_STATUS), QStringLiteral("100%"));
    // The last file is renamed on disk too, not only in the table.
    QVERIFY(QFile::exists(root + "/n_" + last_name));
}

MORVANE_TEST_MAIN(TestRenameDialog, QApplication)
#include "test_rename_dialog.moc"
