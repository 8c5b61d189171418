#include "common/fake_ffmpeg.h"
#include "common/fake_prompter.h"
#include "common/fake_slurm.h"
#include "common/image_files.h"
#include "common/process_probe.h"
#include "common/test_env.h"
#include "common/window_parts.h"
#include "core/batch/batch_controller.h"
#include "core/batch/preview_queue.h"
#include "core/farm/slurm_engine.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/ui/desktop.h"
#include "gui/ui/exec_picker.h"
#include "gui/ui/tray_notifications.h"
#include <QStatusBar>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);

// Runs `before_answer` when a question is asked, then answers as the fake prompter does.
struct HookPrompter : FakePrompter {
    std::function<void()> before_answer;
    QMessageBox::StandardButton question(QWidget* w, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton def) override {
        if (before_answer)
            before_answer();
        return FakePrompter::question(w, title, text, buttons, def);
    }
};

} // namespace

// Whole batches through the window, with the Nuke simulator standing in for Nuke.
class TestBatchWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sequential_runs_in_row_order();
    void outcomes_and_fill_up();
    void launch_failure_fills_up();
    void invalid_rows_refuse_the_batch();
    void overlapping_outputs_refuse_the_batch();
    void command_resolution_refusals();
    void unsplittable_arguments_are_refused();
    void stop_with_running_and_waiting_jobs();
    void restart_after_stop();
    void stop_after_batch_keeps_verdicts();
    void rows_join_a_running_batch_data();
    void rows_join_a_running_batch();
    void queue_order_follows_the_table();
    void pause_starts_nothing_new();
    void stop_one_task_only();
    void requeue_renders_again_in_the_same_run_data();
    void requeue_renders_again_in_the_same_run();
    void running_row_cannot_be_removed();
    void over_reporting_task_holds_the_end();
    void finish_texts_and_shutdown();
    void status_bar_shows_the_batch_result();
    void close_while_rendering();
    void overnight_batch_verdicts();
    void render_missing_from_the_menu();
    void previews_from_the_menus();
    void chunks_in_the_window();
    void farm_mode_set_up();
    void farm_batch_and_stop();
    void farm_batch_left_running_and_taken_up();
    void farm_batch_at_quit();

private:
    // A script whose Write node has no file knob, or renders to `write_path`.
    QString script(const QString& name, const QStringList& sim,
                   const QString& write_path = QString());
    void add(const QString& name, const QStringList& sim, const QString& first = "1",
             const QString& last = "3");
    void wait_idle();
    ExecLineEdit* exec_edit() const { return part<ExecLineEdit>(w_.get(), "ExecEdit"); }
    ArrowComboBox* mode() const { return part<ArrowComboBox>(w_.get(), "ModeCombo"); }
    QPushButton* stop_button() const { return part<QPushButton>(w_.get(), "BtnStop"); }
    QString log_text() const { return log_pane(w_.get())->toPlainText(); }
    int children() const { return engine(w_.get())->processes().size(); }
    // The scripts the simulator was called with, in call order.
    QStringList called_scripts() const;
    bool locked(int row) const {
        return table(w_.get())
            ->model()
            ->index(row, col::ACTION)
            .data(TaskTableModel::LockedRole)
            .toBool();
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Main> w_;
    test::FakePrompter prompter_;
    QList<QUrl> opened_;
    QList<std::pair<QString, QStringList>> launched_;
    QString args_file_;
};

void TestBatchWindow::initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvique"));
    set_prompter(&prompter_);
    set_desktop_opener([this](const QUrl& u) {
        opened_ << u;
        return true;
    });
    set_process_launcher([this](const QString& p, const QStringList& a) {
        launched_.append({p, a});
        return true;
    });
}

void TestBatchWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    open_settings()->clear();
    // These scripts print frames without writing files: one attempt each, judged by the output.
    open_settings()->setValue("retries", 0);
    prompter_.boxes.clear();
    prompter_.answer = QMessageBox::No;
    opened_.clear();
    launched_.clear();
    args_file_ = dir_->filePath("args.txt");
    qputenv("NUKE_SIM_ARGS_FILE", args_file_.toUtf8());
    w_ = std::make_unique<Main>();
    exec_edit()->setText(SIM);
}

void TestBatchWindow::cleanup() {
    w_.reset();
    qunsetenv("NUKE_SIM_ARGS_FILE");
}

QString TestBatchWindow::script(const QString& name, const QStringList& sim,
                                const QString& write_path) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Without a file knob the outputs cannot be checked: the run is judged by its output.
    const QByteArray knob =
        write_path.isEmpty() ? QByteArray() : " file " + write_path.toUtf8() + "\n";
    f.write("Root {\n}\nWrite {\n" + knob + " name Write1\n}\n");
    for (const QString& l : sim)
        f.write("# sim: " + l.toUtf8() + "\n");
    return path;
}

void TestBatchWindow::add(const QString& name, const QStringList& sim, const QString& first,
                          const QString& last) {
    table(w_.get())->task_model()->add_files({script(name, sim)});
    const int row = tasks(w_.get())->size() - 1;
    tasks(w_.get())->set_first(row, first);
    tasks(w_.get())->set_last(row, last);
}

void TestBatchWindow::wait_idle() {
    QTRY_VERIFY_WITH_TIMEOUT(!w_->is_rendering(), 20000);
}

void TestBatchWindow::sequential_runs_in_row_order() {
    mode()->setCurrentIndex(1); // sequential
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("s%1.nk").arg(i), {"frames rendering 5"}, "1", "2");
    for (int r : {4, 1, 3})
        table(w_.get())->selectionModel()->select(table(w_.get())->model()->index(r, 2),
                                                  QItemSelectionModel::Select);
    part<QPushButton>(w_.get(), "BtnStartSelected")->click();
    QVERIFY(log_text().contains(QStringLiteral("渲染选中任务：共 3 行（2, 4, 5）")));
    QVERIFY(stop_button()->isEnabled());
    QVERIFY(button(w_.get(), QStringLiteral("添加"))->isEnabled()); // rows join the batch
    QVERIFY(!button(w_.get(), QStringLiteral("清空"))->isEnabled());
    wait_idle();
    QFile f(args_file_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList scripts;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.endsWith(".nk"))
            scripts << QFileInfo(QString::fromUtf8(l)).fileName();
    QCOMPARE(scripts, (QStringList{"s1.nk", "s3.nk", "s4.nk"}));
    QCOMPARE(status(w_.get(), 0), QStringLiteral("等待"));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("完成"));
    QCOMPARE(ad_label(w_.get())->text().left(8), QStringLiteral("选中任务渲染完成"));
    QVERIFY(button(w_.get(), QStringLiteral("添加"))->isEnabled());
    QCOMPARE(opened_.size(), 1); // the log opened at the end
}

void TestBatchWindow::outcomes_and_fill_up() {
    mode()->setCurrentIndex(1);
    add("fails.nk", {"frames rendering 5", "exit 1"}, "1", "10");
    tasks(w_.get())->set_last(0, "3"); // 3 frames, then exit 1
    add("fails_late.nk", {"print Rendering frame 1", "print Rendering frame 2", "exit 1"}, "1",
        "10");
    add("silent_ok.nk", {"print nothing to see"}, "1", "4");
    add("ok.nk", {"frames nuke 5"}, "1", "3");
    QList<int> values;
    connect(progress(w_.get()), &QProgressBar::valueChanged, this, [&](int v) { values << v; });
    part<QPushButton>(w_.get(), "BtnStart")->click();
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("失败"));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("失败"));
    QCOMPARE(status(w_.get(), 2), QStringLiteral("失败")); // exit 0 without a frame
    QCOMPARE(status(w_.get(), 3), QStringLiteral("完成"));
    QCOMPARE(progress(w_.get())->value(), 3 + 10 + 4 + 3);
    QCOMPARE(progress(w_.get())->maximum(), 20);
    // The second task's failure jumps the count from 5 to 13.
    QVERIFY(values.contains(5));
    QVERIFY(values.contains(13));
    QVERIFY(!values.contains(6));
    const QString log = log_text();
    QVERIFY(log.contains(QStringLiteral("任务2 渲染失败 (ret=1, frames=2) 用时 ")));
    QVERIFY(log.contains(QStringLiteral("任务3 渲染失败 (ret=0, frames=0) 用时 ")));
    QVERIFY(log.contains(QStringLiteral("完成 任务4 用时 ")));
    QVERIFY(log.contains(QStringLiteral("开始 任务1 - fails.nk")));
    QVERIFY(elapsed(w_.get(), 3).endsWith(u's'));
}

void TestBatchWindow::launch_failure_fills_up() {
    // A program whose interpreter does not exist: found and executable, but it cannot start.
    add("a.nk", {}, "1", "7");
    const QString broken = dir_->filePath("broken-nuke");
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/no/such/interpreter\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    exec_edit()->setText(broken);
    trigger(w_.get(), "StartAction");
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("失败"));
    QCOMPARE(progress(w_.get())->value(), 7);
    // The bar is full, but its text claims no frame that nobody rendered.
    QVERIFY2(progress(w_.get())->text().endsWith(QStringLiteral(" 0/7 帧")),
             qPrintable(progress(w_.get())->text()));
    QVERIFY(log_text().contains(QStringLiteral("任务1 渲染失败 (ret=-1, frames=0) 用时 ")));
    QVERIFY(ad_label(w_.get())->text().startsWith(QStringLiteral("任务渲染完成")));
}

void TestBatchWindow::invalid_rows_refuse_the_batch() {
    add("a.nk", {}, "1", "2");
    add("b.nk", {}, "1", "abc");
    add("c.nk", {}, "1", "2");
    trigger(w_.get(), "StartAction");
    QCOMPARE(prompter_.boxes.size(), 1);
    QCOMPARE(prompter_.boxes[0].title, QStringLiteral("任务配置错误"));
    QCOMPARE(prompter_.boxes[0].text,
             QStringLiteral("以下任务配置存在问题，请检查：\n第 2 行：结束帧不是合法整数"));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("结束帧错误"));
    QCOMPARE(status(w_.get(), 0), QStringLiteral("等待"));
    QVERIFY(!w_->is_rendering());

    // Every script gone: the bar goes back to a plain percentage.
    QFile::remove(dir_->filePath("a.nk"));
    QFile::remove(dir_->filePath("b.nk"));
    QFile::remove(dir_->filePath("c.nk"));
    prompter_.boxes.clear();
    trigger(w_.get(), "StartAction");
    QCOMPARE(prompter_.boxes[0].text.count(QStringLiteral("脚本路径不存在")), 3);
    QCOMPARE(progress(w_.get())->format(), QStringLiteral("%p%"));
    QCOMPARE(status(w_.get(), 2), QStringLiteral("脚本不存在"));

    // A single row stops at its first bad field with its own box.
    prompter_.boxes.clear();
    Q_EMIT table(w_.get())->render_row_requested(0);
    QCOMPARE(prompter_.boxes[0].title, QStringLiteral("任务无效"));
    QCOMPARE(prompter_.boxes[0].text,
             QStringLiteral("第 1 行脚本路径不存在：\n%1").arg(dir_->filePath("a.nk")));
}

void TestBatchWindow::overlapping_outputs_refuse_the_batch() {
    for (const char* name : {"A.nk", "B.nk", "C.nk"}) {
        table(w_.get())->task_model()->add_files(
            {script(name, {"print Rendering frame 1"}, "out/shared.%04d.exr")});
    }
    tasks(w_.get())->set_first(0, "1");
    tasks(w_.get())->set_last(0, "10");
    tasks(w_.get())->set_first(1, "8");
    tasks(w_.get())->set_last(1, "12");
    tasks(w_.get())->set_first(2, "13");
    tasks(w_.get())->set_last(2, "20");
    trigger(w_.get(), "StartAction");
    QCOMPARE(prompter_.boxes.size(), 1);
    QCOMPARE(prompter_.boxes[0].text,
             QStringLiteral("以下任务配置存在问题，请检查：\n第 1 行：与任务2 输出重叠\n"
                            "第 2 行：与任务1 输出重叠"));
    QCOMPARE(status(w_.get(), 0), QStringLiteral("与任务2 输出重叠"));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("与任务1 输出重叠"));
    QCOMPARE(status(w_.get(), 2), QStringLiteral("等待"));
    QVERIFY(!w_->is_rendering());
    QVERIFY(!QFile::exists(args_file_));

    // Split into disjoint ranges, the same rows render.
    tasks(w_.get())->set_first(1, "11");
    prompter_.boxes.clear();
    trigger(w_.get(), "StartAction");
    QVERIFY(prompter_.boxes.isEmpty());
    wait_idle();
    for (int r = 0; r < 3; ++r)
        QVERIFY(status(w_.get(), r).startsWith(QStringLiteral("失败 · 缺帧")));
}

void TestBatchWindow::command_resolution_refusals() {
    add("a.nk", {}, "1", "5");
    const QString gone = dir_->filePath("Nuke16.0");
    exec_edit()->setText(gone);
    trigger(w_.get(), "StartAction");
    QCOMPARE(prompter_.boxes.last().text,
             QStringLiteral("无法找到指定的 Nuke 可执行文件：\n%1").arg(gone));
    QCOMPARE(progress(w_.get())->maximum(), 5);
    QCOMPARE(progress(w_.get())->format(), QStringLiteral("%v/%m 帧 (%p%)"));
    QVERIFY(part<QPushButton>(w_.get(), "BtnStart")->isEnabled());
    QVERIFY(!w_->is_rendering());

    exec_edit()->setText(QString());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir_->path().toUtf8());
    qunsetenv("NUKE_CMD");
    trigger(w_.get(), "StartAction");
    qputenv("PATH", path);
    QCOMPARE(prompter_.boxes.last().text,
             QStringLiteral("未在系统 PATH 中找到 'nuke' 命令，请检查 Nuke 安装路径。"));

    // A file that is not a program is refused before anything starts, as the console does.
    exec_edit()->setText(dir_->filePath("a.nk"));
    trigger(w_.get(), "StartAction");
    QCOMPARE(prompter_.boxes.last().text,
             QStringLiteral("无法启动 Nuke：\n%1 不是可执行文件").arg(dir_->filePath("a.nk")));
    QVERIFY(!w_->is_rendering());
    QCOMPARE(tasks(w_.get())->at(0).status.kind, TaskStatus::Kind::Waiting);
}

// Extra arguments with an unclosed quote: the farm settings refuse them, and stored ones refuse
// the render rather than run it without them.
void TestBatchWindow::unsplittable_arguments_are_refused() {
    open_settings()->setValue("slurm_args", "--mem=1G");
    prompter_.farm_answer =
        FarmFields{dir_->filePath("farm"), "", "--time=1:00 \"--comment=abc", "", ""};
    trigger(w_.get(), "FarmSettingsAction");
    QCOMPARE(open_settings()->value("slurm_args").toString(), QStringLiteral("--mem=1G"));
    QVERIFY(prompter_.boxes.last().text.contains(QStringLiteral("sbatch 参数：引号没有闭合")));
    // A licence list sbatch would not take is refused the same way.
    prompter_.farm_answer = FarmFields{dir_->filePath("farm"), "", "", "", "nuke r:1"};
    trigger(w_.get(), "FarmSettingsAction");
    QVERIFY(prompter_.boxes.last().text.startsWith(QStringLiteral("Slurm 许可证格式无效")));
    QVERIFY(!open_settings()->contains("slurm_licenses"));

    add("a.nk", {"render 5"}, "1", "5");
    open_settings()->setValue("nuke_exec_args", "-m 4 \"abc");
    trigger(w_.get(), "StartAction");
    QVERIFY(!w_->is_rendering());
    QCOMPARE(prompter_.boxes.last().kind, QStringLiteral("critical"));
    QVERIFY(prompter_.boxes.last().text.contains(QStringLiteral("nuke_exec_args")));
    QVERIFY(!QFile::exists(args_file_));
}

void TestBatchWindow::stop_with_running_and_waiting_jobs() {
    open_settings()->setValue("threads", 3);
    add("done.nk", {"print Rendering frame 1"}, "1", "1");
    Q_EMIT table(w_.get())->render_row_requested(0);
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("long%1.nk").arg(i), {"print Loading plugin x", "sleep 20000"}, "1",
            "5");
    QList<int> rows;
    for (int r = 1; r <= 6; ++r)
        table(w_.get())->selectionModel()->select(table(w_.get())->model()->index(r, 0),
                                                  QItemSelectionModel::Select |
                                                      QItemSelectionModel::Rows);
    trigger(w_.get(), "StartSelectedAction");
    QTRY_COMPARE(children(), 3);
    QTRY_VERIFY(status(w_.get(), 3).startsWith(QStringLiteral("初始化插件")));
    stop_button()->click();
    QCOMPARE(ad_label(w_.get())->text(), QStringLiteral("渲染被用户取消"));
    QCOMPARE(progress(w_.get())->value(), 0);
    QCOMPARE(progress(w_.get())->maximum(), 30);
    QCOMPARE(progress(w_.get())->text(), QStringLiteral("已取消"));
    QVERIFY(log_text().contains(QStringLiteral("收到停止渲染指令，正在终止任务…")));
    QTRY_VERIFY_WITH_TIMEOUT(!engine(w_.get())->dispatcher_running(), 10000);
    QCoreApplication::processEvents();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成")); // outside the run: untouched
    for (int r = 1; r <= 6; ++r) {
        QCOMPARE(status(w_.get(), r), QStringLiteral("已取消"));
        QCOMPARE(table(w_.get())->model()->index(r, col::STATUS).data(Qt::BackgroundRole),
                 QVariant(QColor(0xFF, 0xCD, 0xD2)));
    }
    // Running jobs were killed and keep an empty elapsed cell; waiting ones were cancelled.
    for (int r = 1; r <= 3; ++r)
        QCOMPARE(elapsed(w_.get(), r), QString());
    for (int r = 4; r <= 6; ++r)
        QCOMPARE(elapsed(w_.get(), r), QStringLiteral("0.0s"));
    QCOMPARE(children(), 0);
    QVERIFY(opened_.size() == 1); // no batch end for the stopped batch
}

void TestBatchWindow::restart_after_stop() {
    add("long.nk", {"sleep 20000"}, "1", "2");
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(children(), 1);
    trigger(w_.get(), "StopAction");
    // The killed render may still be winding down: a start right now is refused while the
    // dispatcher runs (it may also have ended already on a fast machine).
    const auto boxes = prompter_.boxes.size();
    const bool winding = engine(w_.get())->dispatcher_running();
    trigger(w_.get(), "StartAction");
    if (winding && prompter_.boxes.size() > boxes) {
        QCOMPARE(prompter_.boxes.last().title, QStringLiteral("正在渲染"));
        QCOMPARE(prompter_.boxes.last().text,
                 QStringLiteral("当前正在渲染任务，请先停止后再启动新的批量渲染。"));
        QCOMPARE(status(w_.get(), 0), QStringLiteral("已取消"));
    }
    if (prompter_.boxes.size() == boxes)
        trigger(w_.get(), "StopAction"); // it started after all: stop it again
    QTRY_VERIFY(!w_->is_rendering());
    tasks(w_.get())->remove_rows({0});
    add("quick.nk", {"print Rendering frame 1"}, "1", "1");
    trigger(w_.get(), "StartAction");
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
}

void TestBatchWindow::stop_after_batch_keeps_verdicts() {
    // The stop action stays active after a batch: Esc then must not touch finished rows.
    add("ok.nk", {"print Rendering frame 1"}, "1", "1");
    add("bad.nk", {"print Rendering frame 1", "exit 1"}, "1", "1");
    trigger(w_.get(), "StartAction");
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("失败"));
    trigger(w_.get(), "StopAction");
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("失败"));
}

QStringList TestBatchWindow::called_scripts() const {
    QFile f(args_file_);
    QStringList scripts;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& l : f.readAll().split('\n'))
            if (l.endsWith(".nk"))
                scripts << QFileInfo(QString::fromUtf8(l)).fileName();
    }
    return scripts;
}

void TestBatchWindow::rows_join_a_running_batch_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("frames");
    QTest::newRow("dropped on the table") << "drop" << 3;
    QTest::newRow("添加") << "button" << 3;
    QTest::newRow("second start with a range") << "handover" << 2;
}

// Scripts dropped or added while a batch renders join it and render; the bar's total grows.
void TestBatchWindow::rows_join_a_running_batch() {
    QFETCH(QString, how);
    QFETCH(int, frames);
    open_settings()->setValue("threads", 2);
    add("long.nk", {"sleep 20000"}, "1", "2");
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(children(), 1);
    QCOMPARE(progress(w_.get())->maximum(), 2);
    const QString late = dir_->filePath("late.nk");
    QFile f(late);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Root {\n first_frame 1\n last_frame 3\n}\nWrite {\n name Write1\n}\n"
            "# sim: frames rendering 5\n");
    f.close();
    if (how == "drop") {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(late)});
        QWidget* viewport = table(w_.get())->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
    } else if (how == "handover") {
        Handover h{late};
        h.frames = FrameRange{2, 3};
        h.node = QStringLiteral("Write1");
        w_->open_paths(h);
    } else {
        prompter_.files_to_open = {late};
        button(w_.get(), QStringLiteral("添加"))->click();
    }
    QCOMPARE(tasks(w_.get())->size(), 2);
    QTRY_COMPARE(status(w_.get(), 1), QStringLiteral("完成"));
    QCOMPARE(progress(w_.get())->maximum(), 2 + frames);
    QCOMPARE(progress(w_.get())->value(), frames);
    QVERIFY(log_text().contains(QStringLiteral("已加入队列 1 个任务：late.nk")));
    QCOMPARE(called_scripts(), (QStringList{"long.nk", "late.nk"}));
    QVERIFY(w_->is_rendering());
    QVERIFY(locked(0));
    QVERIFY(!locked(1)); // ended: free again
    trigger(w_.get(), "StopAction");
    wait_idle();
}

// One by one, the rows that wait start in table order as it stands: moved by the menu, the
// keys or a drag. The running row stays where it is.
void TestBatchWindow::queue_order_follows_the_table() {
    mode()->setCurrentIndex(1); // sequential
    // a runs until it is stopped, however slow the machine.
    add("a.nk", {"sleep 60000", "print Rendering frame 1"}, "1", "1");
    for (const char* name : {"b.nk", "c.nk", "d.nk"})
        add(name, {"print Rendering frame 1"}, "1", "1");
    w_->show();
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    TaskTable* t = table(w_.get());
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(children(), 1);
    QTRY_VERIFY(status(w_.get(), 0) != QStringLiteral("等待")); // its start has been reported
    // and Nuke has begun: stopped before that, it would leave no trace of its call.
    QTRY_COMPARE(called_scripts(), QStringList{"a.nk"});
    QVERIFY(context_pick(t, 3, QStringLiteral("移到最前"))); // d a b c
    t->setFocus();
    select_rows(t, {2});
    QTest::keyClick(t, Qt::Key_Down, Qt::ControlModifier); // d a c b
    QCOMPARE(t->selected_rows(), QList<int>{3});
    const QRect top = t->visualRect(t->model()->index(0, 1));
    drag_rows(t, {2}, top.topLeft() + QPoint(4, 4)); // c d a b
    select_rows(t, {2});
    QTest::keyClick(t, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(w_->statusBar()->currentMessage(), QStringLiteral("正在渲染的任务不能移动"));
    QVERIFY(!context_pick(t, 2, QStringLiteral("上移")));
    QVERIFY(children() == 1 && status(w_.get(), 2) != QStringLiteral("完成")); // still a's turn
    QVERIFY(context_pick(t, 2, QStringLiteral("停止此任务")));
    wait_idle();
    QCOMPARE(called_scripts(), (QStringList{"a.nk", "c.nk", "d.nk", "b.nk"}));
    for (int r : {0, 1, 3})
        QCOMPARE(status(w_.get(), r), QStringLiteral("完成"));
    QCOMPARE(status(w_.get(), 2), QStringLiteral("已取消"));
}

// Paused, the batch lets its running task end and starts nothing, also for rows that join it
// meanwhile; resumed, it goes on. A stop ends the pause with the batch.
void TestBatchWindow::pause_starts_nothing_new() {
    const QString paused_text = QStringLiteral("已暂停 · 正在渲染的任务继续，新任务暂不开始");
    open_settings()->setValue("threads", 1);
    add("a.nk", {"sleep 800", "print Rendering frame 1"}, "1", "1");
    add("b.nk", {"print Rendering frame 1"}, "1", "1");
    auto* pause = part<QPushButton>(w_.get(), "BtnPause");
    QVERIFY(!pause->isEnabled());
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(children(), 1);
    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("继续"));
    QCOMPARE(w_->statusBar()->currentMessage(), paused_text);
    add("c.nk", {"print Rendering frame 1"}, "1", "1");
    QTRY_VERIFY(locked(2)); // joined, waiting
    QTRY_COMPARE_WITH_TIMEOUT(status(w_.get(), 0), QStringLiteral("完成"), 10000);
    QVERIFY(!QTest::qWaitFor([this] { return children() > 0; }, 500));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("等待"));
    QCOMPARE(status(w_.get(), 2), QStringLiteral("等待"));
    QVERIFY(w_->is_rendering());
    QCOMPARE(w_->statusBar()->currentMessage(), paused_text);
    QCOMPARE(progress(w_.get())->maximum(), 3);

    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    wait_idle();
    QCOMPARE(status(w_.get(), 1), QStringLiteral("完成"));
    QCOMPARE(status(w_.get(), 2), QStringLiteral("完成"));
    QVERIFY(!pause->isEnabled());

    add("d.nk", {"sleep 20000"}, "1", "1");
    Q_EMIT table(w_.get())->render_row_requested(3);
    QTRY_COMPARE(children(), 1);
    pause->click();
    trigger(w_.get(), "StopAction");
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    QVERIFY(!pause->isEnabled());
    QVERIFY(w_->statusBar()->currentMessage() != paused_text);
    wait_idle();
}

// "停止此任务" ends that row's render with its whole process group; the others go on.
void TestBatchWindow::stop_one_task_only() {
    open_settings()->setValue("threads", 2);
    const QString pid_file = dir_->filePath("helper.pid");
    add("stuck.nk", {QStringLiteral("spawn %1 60000").arg(pid_file), "sleep 20000"}, "1", "2");
    add("goes_on.nk", {"sleep 1000", "frames rendering 5"}, "1", "3");
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(children(), 2);
#if defined(Q_OS_LINUX)
    QTRY_VERIFY(test::read_pid_file(pid_file) > 0);
    const qint64 helper = test::read_pid_file(pid_file);
    auto leftover = qScopeGuard([helper] { test::end_leftover(helper); });
#endif
    QVERIFY(!context_pick(table(w_.get()), 0, QStringLiteral("重新排队")));
    QVERIFY(context_pick(table(w_.get()), 0, QStringLiteral("停止此任务")));
    QCOMPARE(status(w_.get(), 0), QStringLiteral("已取消"));
    QVERIFY(log_text().contains(QStringLiteral("任务1 已由用户停止")));
#if defined(Q_OS_LINUX)
    QTRY_VERIFY_WITH_TIMEOUT(test::live_pgid(helper) < 0, 5000);
#endif
    QTRY_COMPARE(children(), 1);
    QVERIFY(w_->is_rendering());
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("已取消"));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("完成"));
    QCOMPARE(progress(w_.get())->value(), 3);
    QVERIFY(!context_pick(table(w_.get()), 0, QStringLiteral("停止此任务")));
}

void TestBatchWindow::requeue_renders_again_in_the_same_run_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("重新排队 on the row") << "row";
    QTest::newRow("重新渲染失败任务 in the header") << "failed";
}

// A failed row put back in the queue renders again in the batch that runs.
void TestBatchWindow::requeue_renders_again_in_the_same_run() {
    QFETCH(QString, how);
    open_settings()->setValue("threads", 2);
    add("flaky.nk", {"print Rendering frame 1", "exit 1"}, "1", "1");
    add("long.nk", {"sleep 20000"}, "1", "2");
    auto* controller = w_->findChild<BatchController*>(QStringLiteral("BatchController"));
    QSignalSpy started(controller, &BatchController::batch_started);
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(status(w_.get(), 0), QStringLiteral("失败"));
    script("flaky.nk", {"print Rendering frame 1"}); // mended
    if (how == "row")
        QVERIFY(context_pick(table(w_.get()), 0, QStringLiteral("重新排队")));
    else
        button(w_.get(), QStringLiteral("重新渲染失败任务"))->click();
    QTRY_COMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QVERIFY(w_->is_rendering());
    QCOMPARE(started.size(), 1);
    QCOMPARE(called_scripts().count(QStringLiteral("flaky.nk")), 2);
    QCOMPARE(progress(w_.get())->maximum(), 4);
    trigger(w_.get(), "StopAction");
    wait_idle();
}

// During a batch a waiting row can be removed (it leaves the batch), a running one cannot,
// and nothing clears the table.
void TestBatchWindow::running_row_cannot_be_removed() {
    open_settings()->setValue("threads", 1);
    add("running.nk", {"sleep 20000"}, "1", "2");
    add("waiting.nk", {"print Rendering frame 1"}, "1", "1");
    add("third.nk", {"print Rendering frame 1"}, "1", "1");
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(children(), 1);
    QTRY_VERIFY(status(w_.get(), 0) != QStringLiteral("等待")); // its start has been reported
    QTRY_COMPARE(called_scripts(), QStringList{"running.nk"});  // and Nuke has begun
    TaskTable* t = table(w_.get());
    select_rows(t, {0, 1});
    button(w_.get(), QStringLiteral("移除"))->click();
    QCOMPARE(tasks(w_.get())->size(), 3);
    QCOMPARE(w_->statusBar()->currentMessage(), QStringLiteral("正在渲染的任务需先停止，未移除"));
    QVERIFY(!button(w_.get(), QStringLiteral("清空"))->isEnabled());
    QVERIFY(!context_pick(t, 1, QStringLiteral("清空所有任务")));
    QVERIFY(!context_pick(t, -1, QStringLiteral("清空所有任务")));
    QCOMPARE(tasks(w_.get())->size(), 3);

    select_rows(t, {1});
    button(w_.get(), QStringLiteral("移除"))->click();
    QCOMPARE(tasks(w_.get())->size(), 2);
    QCOMPARE(progress(w_.get())->maximum(), 3);
    QVERIFY(context_pick(t, 0, QStringLiteral("停止此任务")));
    wait_idle();
    QCOMPARE(status(w_.get(), 1), QStringLiteral("完成"));
    QCOMPARE(called_scripts(), (QStringList{"running.nk", "third.nk"}));
}

void TestBatchWindow::over_reporting_task_holds_the_end() {
    open_settings()->setValue("threads", 2);
    // The first task reports five distinct frames for a range of two.
    QStringList noisy;
    for (int i = 1; i <= 5; ++i)
        noisy << QStringLiteral("print Rendering frame %1").arg(i);
    add("noisy.nk", noisy, "1", "2");
    add("slow.nk",
        {"sleep 1500", "print Rendering frame 1", "print Rendering frame 2",
         "print Rendering frame 3"},
        "1", "3");
    part<QCheckBox>(w_.get(), "AutoShutdown")->setChecked(true);
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(progress(w_.get())->value(), 5);
    QVERIFY(w_->is_rendering());
    // No end of the batch (and no shutdown) in the 200 ms after the count is full.
    QVERIFY(!QTest::qWaitFor([this] { return !launched_.isEmpty(); }, 400));
    QVERIFY(stop_button()->isEnabled());
    wait_idle();
    QCOMPARE(launched_.size(), 1);
    QCOMPARE(launched_[0].first, QStringLiteral("shutdown"));
    QCOMPARE(launched_[0].second, (QStringList{"-h", "+1"}));
    QVERIFY(log_text().contains(QStringLiteral("60s 后自动关机…")));
}

void TestBatchWindow::finish_texts_and_shutdown() {
    add("one.nk", {"print Rendering frame 1"}, "1", "1");
    trigger(w_.get(), "StartAction"); // one row through "开始渲染"
    wait_idle();
    QVERIFY(ad_label(w_.get())->text().startsWith(QStringLiteral("任务渲染完成，用时 ")));
    QVERIFY(log_text().contains(QStringLiteral("任务渲染完成，详细日志已写入 %1")
                                    .arg(QFileInfo(w_->log_file()).fileName())));
    QVERIFY(launched_.isEmpty()); // not ticked
    // Ten seconds later the label is back to its own text.
    QTRY_COMPARE_WITH_TIMEOUT(ad_label(w_.get())->text(),
                              QStringLiteral("微信公众号：Ostrevan · 淘宝店铺：Ostrevan"), 12000);
}

// One by one the bar shows the running task's stage; once the batch has ended it shows the
// batch's result, also after a stray Esc, with the failures' reasons in its tip.
void TestBatchWindow::status_bar_shows_the_batch_result() {
    mode()->setCurrentIndex(1); // sequential
    add("ok.nk", {"frames rendering 5"}, "1", "3");
    add("bad.nk", {"frames rendering 5", "exit 1"}, "1", "2");
    QStringList formats;
    connect(progress(w_.get()), &QProgressBar::valueChanged, this,
            [&] { formats << progress(w_.get())->format(); });
    trigger(w_.get(), "StartAction");
    wait_idle();
    QVERIFY2(formats.join(u'|').contains(QStringLiteral("渲染中 · ")),
             qPrintable(formats.join(u'|')));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("失败"));
    QCOMPARE(progress(w_.get())->text(), QStringLiteral("全部渲染完成 · 1 个失败 · 5/5 帧"));
    QCOMPARE(progress(w_.get())->toolTip(),
             QStringLiteral("全部渲染完成，1 个任务失败（运行失败 1）"));
    QCOMPARE(w_->statusBar()->currentMessage(), QString());
    trigger(w_.get(), "StopAction"); // Esc after the end
    QCOMPARE(progress(w_.get())->text(), QStringLiteral("全部渲染完成 · 1 个失败 · 5/5 帧"));
    QVERIFY(ad_label(w_.get())->text().startsWith(QStringLiteral("全部渲染完成，用时 ")));

    // A clean run of one row, and the next start sets the bar back to counting.
    Q_EMIT table(w_.get())->render_row_requested(0);
    QCOMPARE(progress(w_.get())->format(), QStringLiteral("%v/%m 帧 (%p%)"));
    QCOMPARE(progress(w_.get())->toolTip(), QString());
    wait_idle();
    QCOMPARE(progress(w_.get())->text(), QStringLiteral("任务渲染完成 · 3/3 帧"));
    QCOMPARE(progress(w_.get())->toolTip(), QStringLiteral("任务渲染完成"));
}

void TestBatchWindow::close_while_rendering() {
    // The render leaves a helper running, as a Nuke behind a wrapper script would.
    const QString pid_file = dir_->filePath("helper.pid");
    add("long.nk", {QStringLiteral("spawn %1 60000").arg(pid_file), "sleep 20000"}, "1", "2");
    trigger(w_.get(), "StartAction");
    QTRY_COMPARE(children(), 1);
#if defined(Q_OS_LINUX)
    QTRY_VERIFY(test::read_pid_file(pid_file) > 0);
    const qint64 helper = test::read_pid_file(pid_file);
    auto leftover = qScopeGuard([helper] { test::end_leftover(helper); });
    QVERIFY(test::live_pgid(helper) > 0);
#endif
    prompter_.answer = QMessageBox::No;
    QVERIFY(!w_->close());
    QCOMPARE(prompter_.boxes.last().text, QStringLiteral("当前正在渲染任务。是否停止渲染并退出？"));
    QVERIFY(w_->is_rendering());
    prompter_.answer = QMessageBox::Yes;
    QVERIFY(w_->close());
    QCOMPARE(children(), 0);
    w_.reset(); // joins the winding-down threads
#if defined(Q_OS_LINUX)
    QTRY_VERIFY_WITH_TIMEOUT(test::live_pgid(helper) < 0, 5000);
#endif
}

// The night's batch: a skipped frame, an old frame left in place, a hung render that left a
// helper behind, a flaky one and a clean one end with the right rows, notes and summary.
void TestBatchWindow::overnight_batch_verdicts() {
    open_settings()->setValue("retries", 1);
    open_settings()->setValue("stall_timeout", 1);
    const QString pid_file = dir_->filePath("helper.pid");
    const QList<std::pair<QString, QStringList>> rows{
        {"clean.nk", {"render 10"}},
        {"skip.nk", {"fail-frame 3", "render 10"}},
        {"old.nk", {"keep-frame 2", "render 10"}},
        {"hung.nk", {QStringLiteral("spawn %1 60000").arg(pid_file), "hang-after 2", "render 10"}},
        {"flaky.nk", {"fail-once", "render 10"}},
    };
    for (const auto& [name, sim] : rows) {
        const QString out = QFileInfo(name).baseName() + QStringLiteral("/x.####.exr");
        table(w_.get())->task_model()->add_files(
            {script(name, QStringList{"output " + out} + sim, out)});
        const int row = tasks(w_.get())->size() - 1;
        tasks(w_.get())->set_first(row, "1");
        tasks(w_.get())->set_last(row, "5");
    }
    {
        QDir().mkpath(dir_->filePath("old"));
        QFile old(dir_->filePath("old/x.0002.exr"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("last week\n");
        QVERIFY(old.flush());
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-7),
                                QFileDevice::FileModificationTime));
    }
    trigger(w_.get(), "StartAction");
    QTRY_VERIFY_WITH_TIMEOUT(!w_->is_rendering(), 30000);
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QCOMPARE(status(w_.get(), 1), QStringLiteral("失败 · 缺帧 1"));
    QCOMPARE(status(w_.get(), 2), QStringLiteral("失败 · 缺帧 1"));
    QCOMPARE(status(w_.get(), 3), QStringLiteral("失败 · 卡住"));
    QCOMPARE(status(w_.get(), 4), QStringLiteral("完成"));
    QCOMPARE(progress(w_.get())->value(), 25);
    QCOMPARE(progress(w_.get())->maximum(), 25);

    const QString log = log_text();
    for (const char* line :
         {"任务2 第1次重试：帧 3", "任务3 缺帧 1：2", "任务3 第1次重试：帧 2", "任务4 缺帧 3：3-5",
          "任务4 卡住 1 秒无输出，已结束", "任务4 第1次重试：帧 3-5",
          "任务5 报错：[ 0:00.10] ERROR: Write1: Node execution error: first run fails",
          "任务5 第1次重试：帧 1-5", "完成 任务5 用时 "}) {
        QVERIFY2(log.contains(QString::fromUtf8(line)), line);
    }
    // The last attempt's notes follow the task's end line.
    QVERIFY(log.lastIndexOf(QStringLiteral("任务2 缺帧 1：3")) >
            log.indexOf(QStringLiteral("任务2 渲染失败 (ret=0")));
    QVERIFY(log.contains(
        QStringLiteral("全部渲染完成，3 个任务失败（缺帧 2，卡住 1），详细日志已写入 ")));
    QCOMPARE(all_done_text(1.5, 3), QStringLiteral("全部任务已完成，耗时 1.5 秒，3 个任务失败"));
#if defined(Q_OS_LINUX)
    // The stalled render's helper went with its group.
    const qint64 helper = test::read_pid_file(pid_file);
    auto leftover = qScopeGuard([helper] { test::end_leftover(helper); });
    QVERIFY(helper > 0);
    QTRY_VERIFY_WITH_TIMEOUT(test::live_pgid(helper) < 0, 5000);
#endif
}

// "仅渲染缺帧" renders the missing ranges of the row only; with nothing missing it says so.
void TestBatchWindow::render_missing_from_the_menu() {
    const QString out = QStringLiteral("m/x.####.exr");
    table(w_.get())->task_model()->add_files({script("m.nk", {"output " + out, "render 10"}, out)});
    tasks(w_.get())->set_first(0, "1");
    tasks(w_.get())->set_last(0, "6");
    QDir().mkpath(dir_->filePath("m"));
    // Whole frames: a file that does not read as an EXR would be rendered again too.
    for (int f : {1, 2, 6})
        QVERIFY(test_images::write_frame(
            QFile::encodeName(
                dir_->filePath(QStringLiteral("m/x.%1.exr").arg(f, 4, 10, QChar(u'0'))))
                .toStdString(),
            f));
    table(w_.get())->choose_from_menu = [](QMenu& m, const QPoint&) -> QAction* {
        for (QAction* a : m.actions()) {
            if (a->text() == QStringLiteral("仅渲染缺帧"))
                return a;
        }
        return nullptr;
    };
    auto right_click = [this] {
        TaskTable* t = table(w_.get());
        const QPoint at = t->visualRect(t->model()->index(0, 1)).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
        QApplication::sendEvent(t->viewport(), &e);
    };
    right_click();
    QVERIFY(log_text().contains(QStringLiteral("任务1 仅渲染缺帧 3：3-5")));
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QCOMPARE(progress(w_.get())->value(), 3);
    QFile f(args_file_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().endsWith("m.nk\n3-5\n"));

    right_click();
    QVERIFY(log_text().contains(QStringLiteral("任务1 没有缺帧，无需渲染")));
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QVERIFY(!w_->is_rendering());
}

// 完成后生成预览视频 makes a preview movie after the task ends done, before the batch's end;
// 生成预览视频 makes another for the finished row, and is not offered before it has finished.
void TestBatchWindow::previews_from_the_menus() {
    const QString out = QStringLiteral("p/x.####.png");
    QVERIFY(QDir().mkpath(dir_->filePath("p")));
    table(w_.get())->task_model()->add_files({script("p.nk", {"output " + out, "render"}, out)});
    tasks(w_.get())->set_first(0, "1");
    tasks(w_.get())->set_last(0, "2");
    auto* controller = w_->findChild<BatchController*>(QStringLiteral("BatchController"));
    controller->previews().set_program(test::fake_ffmpeg(dir_->filePath("ffmpeg")));
    QVERIFY(!context_pick(table(w_.get()), 0, QStringLiteral("生成预览视频")));
    trigger(w_.get(), "PreviewAfterRenderAction");
    QCOMPARE(open_settings()->value("preview_after_render").toBool(), true);
    QVERIFY(log_text().contains(QStringLiteral("完成后生成预览视频：已开启")));

    trigger(w_.get(), "StartAction");
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    const QString first = QStringLiteral("任务1 预览视频：") + dir_->filePath("p/x_preview.mp4");
    QVERIFY2(log_text().contains(first), qPrintable(log_text()));
    QVERIFY(context_pick(table(w_.get()), 0, QStringLiteral("生成预览视频")));
    QTRY_VERIFY(log_text().contains(QStringLiteral("任务1 预览视频：") +
                                    dir_->filePath("p/x_preview(1).mp4")));
    QTRY_COMPARE(status(w_.get(), 0), QStringLiteral("完成"));
}

// With 分块帧数 set, a task's chunks run as separate Nuke calls, each with its own block in
// the day log, and the row ends once, with the count of all of them.
void TestBatchWindow::chunks_in_the_window() {
    open_settings()->setValue("chunk_size", 4);
    open_settings()->setValue("threads", 2);
    const QString out = QStringLiteral("c/x.####.exr");
    table(w_.get())->task_model()->add_files({script("c.nk", {"output " + out, "render 20"}, out)});
    tasks(w_.get())->set_first(0, "1");
    tasks(w_.get())->set_last(0, "10");
    const qint64 log_before = QFileInfo(w_->log_file()).size(); // the day log is shared
    trigger(w_.get(), "StartAction");
    wait_idle();
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QCOMPARE(progress(w_.get())->value(), 10);
    QCOMPARE(log_text().count(QStringLiteral("开始 任务1 - c.nk")), 1);
    QCOMPARE(log_text().count(QStringLiteral("完成 任务1 用时 ")), 1);
    QVERIFY(log_text().contains(QStringLiteral("(帧数 10)")));
    QFile day(w_->log_file());
    QVERIFY(day.open(QIODevice::ReadOnly));
    QVERIFY(day.seek(log_before));
    const QString text = QString::fromUtf8(day.readAll());
    for (const char* range : {"c.nk 1-4\n", "c.nk 5-8\n", "c.nk 9-10\n"})
        QVERIFY2(text.contains(QString::fromUtf8(range)), range);
    QCOMPARE(text.count(QStringLiteral("CMD: ")), 3);
}

// The farm mode's settings, and a start without sbatch: a clear error, nothing submitted.
void TestBatchWindow::farm_mode_set_up() {
    prompter_.farm_answer =
        FarmFields{dir_->filePath("farm"), "render", "--mem=1G", "/shows;/mnt", "nuke_r:1"};
    trigger(w_.get(), "FarmSettingsAction");
    QCOMPARE(open_settings()->value("farm_dir").toString(), dir_->filePath("farm"));
    QCOMPARE(open_settings()->value("slurm_partition").toString(), QStringLiteral("render"));
    QCOMPARE(open_settings()->value("slurm_args").toString(), QStringLiteral("--mem=1G"));
    QCOMPARE(open_settings()->value("farm_paths").toString(), QStringLiteral("/shows;/mnt"));
    QCOMPARE(open_settings()->value("slurm_licenses").toString(), QStringLiteral("nuke_r:1"));
    prompter_.farm_answer.reset();
    trigger(w_.get(), "FarmSettingsAction"); // cancelled: nothing changes
    QCOMPARE(prompter_.farm_offered.partition, QStringLiteral("render"));
    QCOMPARE(prompter_.farm_offered.licenses, QStringLiteral("nuke_r:1"));
    QCOMPARE(open_settings()->value("slurm_partition").toString(), QStringLiteral("render"));

    const QByteArray path = qgetenv("PATH");
    auto restore = qScopeGuard([path] { qputenv("PATH", path); });
    qputenv("PATH", dir_->path().toUtf8()); // no sbatch there
    mode()->setCurrentIndex(mode()->findData("slurm"));
    QCOMPARE(open_settings()->value("render_mode").toString(), QStringLiteral("slurm"));
    QVERIFY(w_->statusBar()->currentMessage().startsWith(QStringLiteral("未找到 sbatch")));
    add("f.nk", {"render 10"}, "1", "2");
    trigger(w_.get(), "StartAction");
    QVERIFY(!prompter_.boxes.isEmpty());
    QVERIFY(prompter_.boxes.last().text.startsWith(QStringLiteral("未找到 sbatch")));
    QVERIFY(!w_->is_rendering());
}

// On the test command's single-node cluster: a batch in chunks reaches 完成 in the same rows,
// and 停止 cancels every job of the next one.
void TestBatchWindow::farm_batch_and_stop() {
    if (!qEnvironmentVariableIsSet("SLURM_CONF"))
        QSKIP("no Slurm cluster (the test command starts one)");
    open_settings()->setValue("farm_dir", dir_->filePath("farm"));
    open_settings()->setValue("chunk_size", 3);
    mode()->setCurrentIndex(mode()->findData("slurm"));
    const QString out = QStringLiteral("s/x.####.exr");
    table(w_.get())->task_model()->add_files({script("s.nk", {"output " + out, "render 20"}, out)});
    tasks(w_.get())->set_first(0, "1");
    tasks(w_.get())->set_last(0, "7");
    trigger(w_.get(), "StartAction");
    QTRY_VERIFY_WITH_TIMEOUT(!w_->is_rendering(), 60000);
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QCOMPARE(progress(w_.get())->value(), 7);
    QVERIFY(log_text().contains(QStringLiteral("提交到 Slurm 集群")));

    const QString pid_file = dir_->filePath("farm-helper.pid");
    table(w_.get())->task_model()->add_files(
        {script("long.nk", {QStringLiteral("spawn %1 60000").arg(pid_file), "render 500"})});
    tasks(w_.get())->set_first(1, "1");
    tasks(w_.get())->set_last(1, "30");
    Q_EMIT table(w_.get())->render_row_requested(1);
    QTRY_VERIFY_WITH_TIMEOUT(test::read_pid_file(pid_file) > 0, 30000);
    const qint64 helper = test::read_pid_file(pid_file);
    auto leftover = qScopeGuard([helper] { test::end_leftover(helper); });
    trigger(w_.get(), "StopAction");
    QCOMPARE(status(w_.get(), 1), QStringLiteral("已取消"));
    QTRY_VERIFY_WITH_TIMEOUT(!w_->is_rendering(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(test::live_pgid(helper) < 0, 10000);
}

// Quitting during a farm batch and leaving it on the cluster; the next start offers to take it
// up and follows it to the end in the same row.
void TestBatchWindow::farm_batch_left_running_and_taken_up() {
    if (!qEnvironmentVariableIsSet("SLURM_CONF"))
        QSKIP("no Slurm cluster (the test command starts one)");
    open_settings()->setValue("farm_dir", dir_->filePath("farm"));
    open_settings()->setValue("chunk_size", 2);
    mode()->setCurrentIndex(mode()->findData("slurm"));
    const QString out = QStringLiteral("l/x.####.exr");
    table(w_.get())->task_model()->add_files(
        {script("l.nk", {"output " + out, "render 1500"}, out)});
    tasks(w_.get())->set_first(0, "1");
    tasks(w_.get())->set_last(0, "4");
    trigger(w_.get(), "StartAction");
    QTRY_VERIFY_WITH_TIMEOUT(progress(w_.get())->value() > 0, 60000);
    prompter_.answer = QMessageBox::No; // leave the jobs on the cluster
    QVERIFY(w_->close());
    QCOMPARE(prompter_.boxes.last().title, QStringLiteral("农场作业"));
    w_.reset();

    prompter_.boxes.clear();
    prompter_.answer = QMessageBox::Yes;         // take it up
    open_settings()->setValue("nuke_exec", SIM); // the Nuke a take-up runs retries with
    w_ = std::make_unique<Main>();
    QTRY_VERIFY_WITH_TIMEOUT(log_text().contains(QStringLiteral("已重新接管农场批次")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!w_->is_rendering(), 60000);
    QCOMPARE(status(w_.get(), 0), QStringLiteral("完成"));
    QCOMPARE(progress(w_.get())->value(), 4);
}

// A farm batch when the window goes: a kill closes it without a question, leaving the jobs on
// the cluster with their record open and saying so; the next start's question says what it would
// take up; a batch that ends while the quit question is open is not said to be left running.
void TestBatchWindow::farm_batch_at_quit() {
    const QString tools = dir_->filePath("tools");
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    write_all(QDir(tools).filePath("squeue.out"), "4242_0|RUNNING|None\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools) + ':' + path);
    auto restore = qScopeGuard([path, this] {
        qputenv("PATH", path);
        set_prompter(&prompter_);
    });
    const QString farm = dir_->filePath("farm");
    open_settings()->setValue("farm_dir", farm);
    mode()->setCurrentIndex(mode()->findData("slurm"));
    table(w_.get())->task_model()->add_files({script("q.nk", {"render 10"})});
    tasks(w_.get())->set_first(0, "1");
    tasks(w_.get())->set_last(0, "4");
    trigger(w_.get(), "StartAction");
    QTRY_VERIFY_WITH_TIMEOUT(SlurmEngine::open_batches(farm).size() == 1, 10000);
    w_->quit_on_signal();
    QVERIFY(prompter_.boxes.isEmpty());
    QVERIFY(log_text().contains(QStringLiteral("收到退出信号，农场作业留在集群上继续运行")));
    w_.reset();
    QCOMPARE(SlurmEngine::open_batches(farm).size(), 1);
    QVERIFY(!QFile::exists(QDir(tools).filePath("scancel.args")));

    prompter_.answer = QMessageBox::No;
    w_ = std::make_unique<Main>();
    QTRY_VERIFY_WITH_TIMEOUT(!prompter_.boxes.isEmpty(), 5000);
    const QString offered = prompter_.boxes.last().text;
    QVERIFY2(offered.contains(QStringLiteral("q.nk（1-4）")) &&
                 offered.contains(QStringLiteral("共 4 帧，1 个 Slurm 作业")),
             qPrintable(offered));

    exec_edit()->setText(SIM);
    trigger(w_.get(), "StartAction");
    QTRY_VERIFY_WITH_TIMEOUT(SlurmEngine::open_batches(farm).size() == 2, 10000);
    HookPrompter ends_first;
    ends_first.answer = QMessageBox::No;
    ends_first.before_answer = [this, tools] {
        write_all(QDir(tools).filePath("squeue.out"), "");
        trigger(w_.get(), "StopAction");
        QElapsedTimer t;
        t.start();
        while (w_->is_rendering() && t.elapsed() < 10000)
            QTest::qWait(50);
    };
    set_prompter(&ends_first);
    QVERIFY(w_->close());
    QCOMPARE(ends_first.boxes.size(), 1);
    QVERIFY(!log_text().contains(QStringLiteral("农场作业留在集群上继续运行")));
}

MORVANE_TEST_MAIN(TestBatchWindow, QApplication)
#include "test_batch_window.moc"
