/*
 * Exercises the main window's header through its widgets and the settings store: dropping files
 * onto the executable field and its card, the browse button, the thread spin box and dialog, the
 * verdict entries of the 设置 menu, the language submenu and the render mode box. Before each test,
 * init empties the store, clears the prompter's boxes and builds a fresh Main. Several tests then
 * write settings and rebuild Main to check what start-up reads. Dialogs go through a FakePrompter
 * installed once in initTestCase. Tests set its canned answers before triggering an action and
 * read the values it was offered afterwards.
 */
#include "common/fake_prompter.h"
#include "common/test_env.h"
#include "common/window_parts.h"
#include "core/engine/verdict.h"
#include "core/engine/worker_count.h"
#include "core/platform/system_metrics.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/ui/arrow_spin_box.h"
#include "gui/ui/exec_picker.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace morvane;

namespace {

// Sends a drag over a widget, then drops (or leaves) it; returns whether the enter was accepted.
bool drag(QWidget* target, const QStringList& paths, bool drop) {
    // The mime data lives on the stack and the events only borrow it, so it must outlive both
    // sendEvent calls.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    // sendEvent is synchronous, so the accepted flag read right after it is whatever the target's
    // handler decided.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    const bool accepted = enter.isAccepted();
    // With drop false nothing follows the enter, so the target keeps the state the enter set;
    // executable_drop relies on this to see the highlight.
    if (drop) {
        QDropEvent d(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &d);
    }
    return accepted;
}

// A translation whose name of the serial mode is longer than the Chinese one.
class LongModeName : public QTranslator {
public:
    // Answers only the one source text in HeaderBar's context. Any other lookup returns an empty
    // string, which QCoreApplication::translate treats as no translation, so the source text is
    // kept.
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) == "morvane::HeaderBar" &&
            QString::fromUtf8(source) == QStringLiteral("顺序"))
            return QStringLiteral("One task after another");
        return QString();
    }
    // Reports the translator as holding translations even though it has no file loaded.
    bool isEmpty() const override { return false; }
};

} // namespace

// Slots run in declaration order, with init and cleanup around each one, so every test sees a
// cleared store and its own window.
class TestHeader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void executable_drop();
    void refused_drops_change_nothing();
    void shortcut_off_windows_changes_nothing();
    void browse_clears_arguments();
    void stored_thread_count_data();
    void stored_thread_count();
    void spin_box_buttons();
    void thread_dialog();
    void verdict_settings();
    void language_choice_data();
    void language_choice();
    void mode_switch();
    void threads_box_in_farm_mode();
    void mode_box_fits_translated_names();

private:
    // Each call opens a new QSettings for the names set in initTestCase; a temporary such as
    // settings()->setValue writes its change when it is destroyed at the end of the statement.
    std::unique_ptr<QSettings> settings() { return open_settings(); }
    // A new temporary directory per test; drop paths are built inside it and need not exist as
    // files.
    std::unique_ptr<QTemporaryDir> dir_;
    // Looked up by object name in the current window, so it follows w_ when a test rebuilds Main.
    ExecLineEdit* exec_edit() const { return test::part<ExecLineEdit>(w_.get(), "ExecEdit"); }
    // The preview of the extra arguments, beside the card's title.
    QLabel* args_preview() const {
        for (QLabel* l : w_->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("参数：")))
                return l;
        return nullptr;
    }
    std::unique_ptr<Main> w_;
    // The prompter outlives every window, because its address is handed to set_prompter once and
    // the test object lives for the whole run.
    test::FakePrompter prompter_;
};

// The organisation and application names must be set before any settings object is opened, since
// QSettings uses them to pick the store.
void TestHeader::initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvique"));
    set_prompter(&prompter_);
}

void TestHeader::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // The store is cleared before Main is built, so every window made here starts from defaults.
    settings()->clear();
    prompter_.boxes.clear();
    w_ = std::make_unique<Main>();
}

void TestHeader::cleanup() {
    w_.reset();
}

void TestHeader::executable_drop() {
    auto s = settings();
    // The arguments are read when Main is constructed, so the window is rebuilt after writing
    // them.
    s->setValue("nuke_exec_args", "--nukex -i");
    w_ = std::make_unique<Main>();
    QCOMPARE(args_preview()->text(), QStringLiteral("参数：--nukex -i"));
    QCOMPARE(args_preview()->toolTip(), QStringLiteral("--nukex -i"));

    const QString exe = dir_->filePath("Nuke16.0.EXE");
    const QString other = dir_->filePath("notes.txt");
    // Several files whose first is an executable: the highlight shows, the first is taken.
    QVERIFY(drag(exec_edit(), {exe, other}, false));
    QVERIFY(exec_edit()->property("dragOver").toBool());
    // A real drop removes the highlight, takes the first path, stores it as nuke_exec and erases
    // nuke_exec_args. The preview then shows its no-arguments text and loses its tooltip.
    drag(exec_edit(), {exe, other}, true);
    QVERIFY(!exec_edit()->property("dragOver").toBool());
    QCOMPARE(exec_edit()->text(), exe);
    // s was opened before the drop, so sync is needed for it to see what the window wrote.
    s->sync();
    QCOMPARE(s->value("nuke_exec").toString(), exe);
    QCOMPARE(s->value("nuke_exec_args").toString(), QString());
    QCOMPARE(args_preview()->text(), QStringLiteral("参数：无"));
    QVERIFY(args_preview()->toolTip().isEmpty());

    // The card around the field takes drops the same way.
    const QString exe2 = dir_->filePath("NukeX.exe");
    // The field's direct parent is the drop card; if the layout nests it differently, qobject_cast
    // gives null and the QVERIFY catches it.
    auto* card = qobject_cast<ExecDropCard*>(exec_edit()->parentWidget());
    QVERIFY(card);
    drag(card, {exe2}, true);
    QCOMPARE(exec_edit()->text(), exe2);
}

void TestHeader::refused_drops_change_nothing() {
    exec_edit()->setText("typed by hand");
    const QString txt = dir_->filePath("a.txt");
    QDir().mkpath(dir_->filePath("folder.exe.d"));
    // Three refused cases: a suffix other than .exe, a directory whose name only contains .exe,
    // and a bare .exe name with nothing before the suffix. The drop is still sent each time, so
    // the final checks show a refused drop is ignored too.
    for (const QString& p : {txt, dir_->filePath("folder.exe.d"), dir_->filePath(".exe")}) {
        QVERIFY(!drag(exec_edit(), {p}, true));
        QVERIFY(!exec_edit()->property("dragOver").toBool());
    }
    QCOMPARE(exec_edit()->text(), QStringLiteral("typed by hand"));
    QVERIFY(!settings()->contains("nuke_exec"));
}

void TestHeader::shortcut_off_windows_changes_nothing() {
    exec_edit()->setText("before");
    // The shortcut is accepted at enter, but its target resolves to nothing here, so the drop
    // leaves the typed text, the store and the highlight as they were.
    QVERIFY(drag(exec_edit(), {dir_->filePath("NukeX 16.lnk")}, true));
    QCOMPARE(exec_edit()->text(), QStringLiteral("before"));
    QVERIFY(!settings()->contains("nuke_exec"));
    QVERIFY(!exec_edit()->property("dragOver").toBool());
}

void TestHeader::browse_clears_arguments() {
    settings()->setValue("nuke_exec_args", "-i");
    // The fake open dialog returns this relative path. It is stored exactly as given, and choosing
    // it clears the stored arguments just as a drop does.
    prompter_.files_to_open = {"relative/Nuke.exe"};
    test::button(w_.get(), QStringLiteral("浏览…"))->click();
    auto s = settings();
    QCOMPARE(s->value("nuke_exec").toString(), QStringLiteral("relative/Nuke.exe"));
    QCOMPARE(s->value("nuke_exec_args").toString(), QString());
    QCOMPARE(exec_edit()->text(), QStringLiteral("relative/Nuke.exe"));
    QCOMPARE(args_preview()->text(), QStringLiteral("参数：无"));
    // Typing never writes the setting.
    QTest::keyClicks(exec_edit(), "x");
    QCOMPARE(settings()->value("nuke_exec").toString(), QStringLiteral("relative/Nuke.exe"));
}

// A missing key, zero and a non-numeric value all fall back to default_threads_value for this
// machine's physical cores. A stored 200 is clamped to 128.
void TestHeader::stored_thread_count_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shown");
    const int dflt = default_threads_value(physical_cores());
    QTest::newRow("unset") << QVariant() << dflt;
    QTest::newRow("zero") << QVariant(0) << dflt;
    QTest::newRow("six") << QVariant(6) << 6;
    QTest::newRow("above range") << QVariant(200) << 128;
    QTest::newRow("garbage") << QVariant("many") << dflt;
}

void TestHeader::stored_thread_count() {
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    // The unset row writes nothing, so the final compare sees an invalid QVariant on both sides.
    if (stored.isValid())
        settings()->setValue("threads", stored);
    w_ = std::make_unique<Main>();
    QCOMPARE(test::part<ArrowSpinBox>(w_.get(), "ThreadsSpin")->value(), shown);
    // Start-up writes nothing back.
    QCOMPARE(settings()->value("threads"), stored);
}

void TestHeader::spin_box_buttons() {
    ArrowSpinBox spin;
    spin.setRange(1, 128);
    spin.resize(84, 32);
    spin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spin));
    const QRect b = spin.button_area();
    // For a width of 84 the right edge is x 83, so x is 83 − 26 + 1 = 58. A 24-wide column spans
    // 58 to 81, leaving two pixels on the right. y 1 with height 30 leaves one pixel above and
    // below in the 32-high box.
    QCOMPARE(b, QRect(83 - 26 + 1, 1, 24, 30)); // right edge 83 of a width of 84
    // Points 3 pixels inside the top and bottom of the column land in the up and down halves.
    const QPoint upper(b.center().x(), b.top() + 3);
    const QPoint lower(b.center().x(), b.bottom() - 3);
    // At 128 the up half does nothing and the down half steps to 127; at 1 the down half does
    // nothing and the up half steps to 2, so both ends of the range are held.
    spin.setValue(128);
    QTest::mouseClick(&spin, Qt::LeftButton, {}, upper);
    QCOMPARE(spin.value(), 128);
    QTest::mouseClick(&spin, Qt::LeftButton, {}, lower);
    QCOMPARE(spin.value(), 127);
    spin.setValue(1);
    QTest::mouseClick(&spin, Qt::LeftButton, {}, lower);
    QCOMPARE(spin.value(), 1);
    QTest::mouseClick(&spin, Qt::LeftButton, {}, upper);
    QCOMPARE(spin.value(), 2);
    // The chevrons sit in their halves: up points up, down points down.
    const auto [up, down] = ArrowSpinBox::chevrons(b);
    // Index 2 is compared with index 0 of each polygon: the up tip must lie above that point and
    // the down tip below it.
    QVERIFY(up[2].y() < up[0].y());
    QVERIFY(down[2].y() > down[0].y());
    // The up chevron must end by the column's middle plus 3 pixels: here 1 + 30/2 + 3 = 19.
    QVERIFY(up.boundingRect().bottom() <= b.top() + b.height() / 2 + 3);
}

void TestHeader::thread_dialog() {
    // An empty answer stands for cancel: nothing is stored. The value offered when nothing is
    // stored is the physical core count, at least 1, or 1 when the count is unknown.
    prompter_.integer_answer.reset(); // cancel
    test::trigger(w_.get(), "ThreadsAction");
    QCOMPARE(prompter_.integer_offered, std::max(1, physical_cores().value_or(1)));
    QVERIFY(!settings()->contains("threads"));
    // An answer of 7 is stored, pushed into the spin box and logged.
    prompter_.integer_answer = 7;
    test::trigger(w_.get(), "ThreadsAction");
    QCOMPARE(settings()->value("threads").toInt(), 7);
    QCOMPARE(test::part<ArrowSpinBox>(w_.get(), "ThreadsSpin")->value(), 7);
    QVERIFY(
        test::log_pane(w_.get())->toPlainText().contains(QStringLiteral("并行线程数已设置为 7")));
    // The spin box writes its own changes straight away.
    test::part<ArrowSpinBox>(w_.get(), "ThreadsSpin")->setValue(9);
    QCOMPARE(settings()->value("threads").toInt(), 9);
    test::trigger(w_.get(), "ThreadsAction");
    QCOMPARE(prompter_.integer_offered, 9);
}

// The 设置 menu's verdict entries store what the batch reads back, bounded as it reads them.
void TestHeader::verdict_settings() {
    QStringList entries;
    QMenu* menu = nullptr;
    for (QAction* a : w_->menuBar()->actions()) {
        if (a->text() == QStringLiteral("设置"))
            menu = a->menu();
    }
    QVERIFY(menu);
    for (QAction* a : menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Entries are compared in order, with separators as "-", so adding or moving a menu entry has
    // to be reflected here.
    QCOMPARE(entries, (QStringList{"并行线程数…", "分块帧数…", "-", "失败重试次数…",
                                   "卡住超时（秒）…", "输出报错视为失败", "核对帧时解码全部像素",
                                   "-", "显示缩略图", "设置查看器…", "-", "完成后生成预览视频",
                                   "预览视频显示帧号", "-", "农场设置…", "-", "语言"}));

    prompter_.integer_answer = 25;
    test::trigger(w_.get(), "ChunkSizeAction");
    // The chunk size offers 0 when nothing is stored, and the answer 25 is stored and logged.
    QCOMPARE(prompter_.integer_offered, 0);
    QCOMPARE(settings()->value("chunk_size").toInt(), 25);
    QVERIFY(
        test::log_pane(w_.get())->toPlainText().contains(QStringLiteral("分块帧数已设置为 25")));

    prompter_.integer_answer = 0;
    test::trigger(w_.get(), "RetriesAction");
    // Retries offer 1 by default with an upper bound of 10, and accept 0.
    QCOMPARE(prompter_.integer_offered, 1);
    QCOMPARE(prompter_.integer_max, 10);
    QCOMPARE(settings()->value("retries").toInt(), 0);
    prompter_.integer_answer = 0;
    test::trigger(w_.get(), "StallTimeoutAction");
    // The stall timeout offers 1800 by default; answering 0 turns it off, which the log announces.
    QCOMPARE(prompter_.integer_offered, 1800);
    QVERIFY(test::log_pane(w_.get())->toPlainText().contains(QStringLiteral("卡住超时已关闭")));
    QAction* errors_fail = w_->findChild<QAction*>(QStringLiteral("ErrorsFailAction"));
    // errors_fail starts checked and one trigger clears it; verify_pixels starts unchecked, and
    // read_verdict_rules agrees before and after its trigger.
    QVERIFY(errors_fail->isChecked());
    errors_fail->trigger();
    QAction* verify_pixels = w_->findChild<QAction*>(QStringLiteral("VerifyPixelsAction"));
    QVERIFY(!verify_pixels->isChecked());
    QVERIFY(!read_verdict_rules(*settings()).verify_pixels);
    verify_pixels->trigger();
    VerdictRules rules = read_verdict_rules(*settings());
    QCOMPARE(rules.retries, 0);
    QCOMPARE(rules.stall_timeout, 0);
    QVERIFY(!rules.errors_fail);
    QVERIFY(rules.verify_pixels);
    QCOMPARE(settings()->value("verify_pixels").toBool(), true);

    // Values a hand-edited store may hold.
    settings()->setValue("retries", 99);
    settings()->setValue("stall_timeout", -5);
    settings()->setValue("errors_fail", "maybe");
    rules = read_verdict_rules(*settings());
    QCOMPARE(rules.retries, 10);
    QCOMPARE(rules.stall_timeout, 0);
    QVERIFY(rules.errors_fail);
}

void TestHeader::language_choice_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("checked");
    QTest::newRow("unset") << QVariant() << "LanguageSystemAction";
    QTest::newRow("system") << QVariant("system") << "LanguageSystemAction";
    QTest::newRow("chinese") << QVariant("zh_CN") << "LanguageChineseAction";
    // The short code zh also selects Chinese; an unknown code falls back to the system entry, like
    // an unset key.
    QTest::newRow("chinese, short") << QVariant("zh") << "LanguageChineseAction";
    QTest::newRow("english") << QVariant("en") << "LanguageEnglishAction";
    QTest::newRow("unknown") << QVariant("klingon") << "LanguageSystemAction";
}

// The 设置 › 语言 submenu shows the stored choice, and a new one is stored for the next start
// and announced in the log and the status bar.
void TestHeader::language_choice() {
    QFETCH(QVariant, stored);
    QFETCH(QString, checked);
    if (stored.isValid())
        settings()->setValue("language", stored);
    w_ = std::make_unique<Main>();
    auto* menu = test::part<QMenu>(w_.get(), "LanguageMenu");
    QStringList items;
    QStringList ticked;
    for (QAction* a : menu->actions()) {
        items << a->text();
        // Every item must be checkable, and the compare below requires exactly the expected one to
        // be ticked.
        QVERIFY(a->isCheckable());
        if (a->isChecked())
            ticked << a->objectName();
    }
    QCOMPARE(items, (QStringList{"跟随系统", "简体中文", "English"}));
    QCOMPARE(ticked, QStringList{checked});
    // Start-up writes nothing back.
    QCOMPARE(settings()->value("language"), stored);

    const struct {
        const char* action;
        const char* value;
        QString name;
    } choices[] = {{"LanguageEnglishAction", "en", QStringLiteral("English")},
                   {"LanguageChineseAction", "zh_CN", QStringLiteral("简体中文")},
                   {"LanguageSystemAction", "system", QStringLiteral("跟随系统")}};
    // The choices are applied in sequence. Each one must store its code, put the same message in
    // the status bar and at the end of the log, and leave exactly one action checked.
    for (const auto& c : choices) {
        test::trigger(w_.get(), c.action);
        QCOMPARE(settings()->value("language").toString(), QLatin1String(c.value));
        const QString message = QStringLiteral("界面语言已设为 %1，下次启动时生效").arg(c.name);
        QCOMPARE(w_->statusBar()->currentMessage(), message);
        QVERIFY(test::log_pane(w_.get())->toPlainText().endsWith(message));
        QVERIFY(test::part<QAction>(w_.get(), c.action)->isChecked());
        int on = 0;
        for (QAction* a : menu->actions())
            on += a->isChecked() ? 1 : 0;
        QCOMPARE(on, 1);
    }
}

void TestHeader::mode_switch() {
    // The window shows parallel by default without writing it; the key appears only once the box
    // changes. Index 1 is sequential and index 0 is parallel.
    QCOMPARE(test::part<ArrowComboBox>(w_.get(), "ModeCombo")->currentData().toString(),
             QStringLiteral("parallel"));
    QVERIFY(!settings()->contains("render_mode"));
    test::part<ArrowComboBox>(w_.get(), "ModeCombo")->setCurrentIndex(1);
    QCOMPARE(settings()->value("render_mode").toString(), QStringLiteral("sequential"));
    QCOMPARE(w_->statusBar()->currentMessage(),
             QStringLiteral("已切换为顺序渲染：按表格顺序逐个渲染（并行线程数将被忽略）"));
    test::part<ArrowComboBox>(w_.get(), "ModeCombo")->setCurrentIndex(0);
    QCOMPARE(settings()->value("render_mode").toString(), QStringLiteral("parallel"));
    QCOMPARE(w_->statusBar()->currentMessage(),
             QStringLiteral("已切换为并发渲染：同时渲染多个任务（受并行线程数影响）"));
    // The stored mode is shown at the next start.
    test::part<ArrowComboBox>(w_.get(), "ModeCombo")->setCurrentIndex(1);
    // The last change stored sequential, so the rebuilt window starts with it.
    w_ = std::make_unique<Main>();
    QCOMPARE(test::part<ArrowComboBox>(w_.get(), "ModeCombo")->currentData().toString(),
             QStringLiteral("sequential"));
}

// The farm decides how many chunks run at once: there the threads box is disabled and says why.
void TestHeader::threads_box_in_farm_mode() {
    auto* mode = test::part<ArrowComboBox>(w_.get(), "ModeCombo");
    auto* threads = test::part<ArrowSpinBox>(w_.get(), "ThreadsSpin");
    // The farm entry is found by its data rather than by a fixed index.
    const int farm = mode->findData(QStringLiteral("slurm"));
    QCOMPARE(mode->itemText(farm), QStringLiteral("农场（Slurm）"));
    QVERIFY(threads->isEnabled());
    const QString local_tip = threads->toolTip();
    QVERIFY(local_tip.startsWith(QStringLiteral("并发渲染时的最大并行任务数")));
    // Choosing the farm disables the threads box and swaps its tooltip.
    mode->setCurrentIndex(farm);
    QVERIFY(!threads->isEnabled());
    QCOMPARE(threads->toolTip(),
             QStringLiteral("农场模式下由 Slurm 集群分配各分块的节点，线程数不起作用"));
    // The farm mode is back at the next start, and so is the disabled box.
    w_ = std::make_unique<Main>();
    threads = test::part<ArrowSpinBox>(w_.get(), "ThreadsSpin");
    QVERIFY(!threads->isEnabled());
    test::part<ArrowComboBox>(w_.get(), "ModeCombo")->setCurrentIndex(1);
    QVERIFY(threads->isEnabled());
    QCOMPARE(threads->toolTip(), local_tip);
}

// The mode box keeps its width for the Chinese names and widens for a longer name.
void TestHeader::mode_box_fits_translated_names() {
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    // With the Chinese names the mode box is 100 pixels wide.
    QCOMPARE(test::part<ArrowComboBox>(w_.get(), "ModeCombo")->width(), 100);
    LongModeName translation;
    // The translator only needs to be installed while Main builds its texts; the itemText check
    // confirms that item 1 kept the longer name after it was removed.
    QCoreApplication::installTranslator(&translation);
    w_ = std::make_unique<Main>();
    QCoreApplication::removeTranslator(&translation);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    auto* mode = test::part<ArrowComboBox>(w_.get(), "ModeCombo");
    QCOMPARE(mode->itemText(1), QStringLiteral("One task after another"));
    // The box must grow past 100 to fit the longer name and cover its own minimum size hint; on
    // failure the message shows the actual width.
    QVERIFY2(mode->width() > 100, qPrintable(QString::number(mode->width())));
    QVERIFY(mode->width() >= mode->minimumSizeHint().width());
}

// QApplication is used rather than QCoreApplication because these tests build widgets.
MORVANE_TEST_MAIN(TestHeader, QApplication)
#include "test_header.moc"
