#include "clips.h"
#include "common/fake_prompter.h"
#include "common/test_env.h"
#include "core/tools/video_convert/convert_thread.h"
#include "gui/tools/video_convert/convert_dialog.h"
#include "gui/tools/video_convert/job_table.h"
#include "gui/ui/desktop.h"
#include "gui/ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#if defined(__linux__)
#include <sys/stat.h>
#endif

using namespace morvane;
using namespace morvane::test;

// The converter dialog: options and their enabling rules, rows, preview, a real run through
// ffmpeg, and the dialog's life after it is closed.
class TestConvertDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { opened_.clear(); }
    void defaults_and_enabling_rules();
    void options_become_arguments();
    void adding_rows();
    void dropping_urls();
    void preview_and_container_change();
    void overall_progress_and_removal();
    void run_end_to_end();
    void gif_keeps_a_resize_ticked_before();
    void sources_are_never_destinations_data();
    void sources_are_never_destinations();
    void closed_dialog_lives_until_the_run_ends();
    void destroyed_during_a_run();
    void standalone_close_asks_to_stop();
    void everything_reads_in_full_data();
    void everything_reads_in_full();
    void standalone_adds_command_line_paths();

private:
    static QStringList column(const ConvertDialog& d, int col);
    void touch(const QString& path);

    QTemporaryDir tmp_;
    QString clip_;
    QString long_clip_;
    QString text_;
    QList<QUrl> opened_;
};

void TestConvertDialog::initTestCase() {
    QVERIFY(tmp_.isValid());
    clip_ = tmp_.filePath("clip.mp4");
    long_clip_ = tmp_.filePath("long.mp4");
    text_ = tmp_.filePath("notes.txt");
    QVERIFY(make_clip(clip_, 2, "160x120"));
    QVERIFY(make_clip(long_clip_, 20, "320x240"));
    touch(text_);
    set_desktop_opener([this](const QUrl& url) {
        opened_.append(url);
        return true;
    });
}

void TestConvertDialog::cleanupTestCase() {
    set_desktop_opener({});
}

QStringList TestConvertDialog::column(const ConvertDialog& d, int col) {
    QStringList out;
    for (int r = 0; r < d.table->rowCount(); ++r)
        out << (d.table->item(r, col) ? d.table->item(r, col)->text() : QString());
    return out;
}

void TestConvertDialog::touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a video");
}

void TestConvertDialog::defaults_and_enabling_rules() {
    ConvertDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("视频批量格式转换 (Ostrevan)"));
    QCOMPARE(d.box_mux->currentText(), QStringLiteral("mp4"));
    QCOMPARE(d.box_preset->currentData().toString(), QStringLiteral("medium"));
    QCOMPARE(d.box_preset->currentText(), QStringLiteral("中等 (默认)"));
    QCOMPARE(d.slider_crf->value(), 23);
    d.slider_crf->setValue(31);
    QCOMPARE(d.lab_crf_val->text(), QStringLiteral("31"));

    // At first the spin boxes are enabled although their boxes are not ticked...
    QVERIFY(!d.cb_resize->isChecked() && !d.cb_fps->isChecked());
    QVERIFY(d.spin_w->isEnabled() && d.spin_h->isEnabled() && d.spin_fps->isEnabled());
    QVERIFY(d.lab_mode_hint->isHidden());
    // ...and follow them after a toggle.
    d.cb_resize->setChecked(true);
    d.cb_resize->setChecked(false);
    d.cb_fps->setChecked(true);
    d.cb_fps->setChecked(false);
    QVERIFY(!d.spin_w->isEnabled() && !d.spin_h->isEnabled() && !d.spin_fps->isEnabled());

    d.cb_resize->setChecked(true);
    d.box_mux->setCurrentText("gif");
    const QList<QWidget*> greyed{d.box_vcodec, d.slider_crf, d.lab_crf_val, d.box_preset,
                                 d.cb_resize,  d.spin_w,     d.spin_h,      d.cb_fps,
                                 d.spin_fps,   d.box_acodec, d.box_abitrate};
    for (QWidget* w : greyed)
        QVERIFY2(!w->isEnabled(), qPrintable(w->metaObject()->className()));
    QVERIFY(!d.lab_mode_hint->isHidden());
    QCOMPARE(d.lab_mode_hint->text(), QStringLiteral("GIF 模式：CRF/音频已禁用"));
    QVERIFY(d.cb_resize->isChecked());

    // Back to a video container: everything enabled, whatever the boxes say.
    d.box_mux->setCurrentText("mov");
    for (QWidget* w : greyed)
        QVERIFY(w->isEnabled());
    QVERIFY(!d.cb_fps->isChecked() && d.spin_fps->isEnabled());
    QVERIFY(d.lab_mode_hint->isHidden());
}

void TestConvertDialog::options_become_arguments() {
    ConvertDialog d;
    auto [args, filter] = d._build_args("mp4");
    QCOMPARE(args,
             (QStringList{"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-vf",
                          "scale=2*trunc(iw/2):2*trunc(ih/2)", "-c:a", "aac", "-b:a", "128k"}));
    QVERIFY(filter.isEmpty());

    d.slider_crf->setValue(30);
    d.box_preset->setCurrentIndex(5);
    d.cb_resize->setChecked(true);
    d.spin_w->setValue(640);
    d.spin_h->setValue(360);
    d.cb_fps->setChecked(true);
    d.spin_fps->setValue(30);
    d.box_acodec->setCurrentText("mp3");
    d.box_abitrate->setCurrentText("192k");
    std::tie(args, filter) = d._build_args("mov");
    QCOMPARE(args, (QStringList{"-c:v", "libx264", "-preset", "slow", "-crf", "30", "-vf",
                                "scale=2*trunc(iw/2):2*trunc(ih/2),scale=640:360:flags=lanczos",
                                "-r", "30", "-c:a", "mp3", "-b:a", "192k"}));

    d.box_vcodec->setCurrentIndex(1);
    d.cb_fps->setChecked(false);
    std::tie(args, filter) = d._build_args("avi");
    QCOMPARE(args, (QStringList{"-c:v", "copy", "-vf", "scale=640:360:flags=lanczos", "-c:a", "mp3",
                                "-b:a", "192k"}));

    std::tie(args, filter) = d._build_args("gif");
    QVERIFY(args.isEmpty());
    QCOMPARE(filter, QStringLiteral("scale=640:360:flags=lanczos"));
}

void TestConvertDialog::adding_rows() {
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath("sub"));
    touch(root.filePath("A.MP4"));
    QVERIFY(QFile::copy(clip_, root.filePath("b.mkv")));
    touch(root.filePath("sub/c.mov"));
    touch(root.filePath("skip.txt"));

    ConvertDialog d;
    d.append_drag({dir.path(), text_, tmp_.filePath("missing.mp4")});
    d._append_rows({clip_, clip_});
#if defined(_WIN32)
    const QStringList sources{root.filePath("A.MP4"),
                              root.filePath("sub/c.mov"),
                              root.filePath("b.mkv"),
                              text_,
                              clip_,
                              clip_};
#else
    const QStringList sources{root.filePath("sub/c.mov"), root.filePath("b.mkv"), text_, clip_,
                              clip_};
#endif
    QCOMPARE(column(d, 0), sources);
    QStringList dsts;
    for (const QString& s : sources)
        dsts << s.left(s.lastIndexOf('.')) + ".mp4";
    QCOMPARE(column(d, 1), dsts);
    const int n = int(sources.size());
    QCOMPARE(d.table->item(n - 1, 1)->toolTip(), dsts.last());
    QCOMPARE(d.table->item(n - 1, 0)->toolTip(), clip_);
    QCOMPARE(d.table->item(n - 1, 2)->text(), QStringLiteral("0.0m")); // 2 s
    QCOMPARE(d.table->item(n - 3, 2)->text(), QStringLiteral("-"));    // text file
    QCOMPARE(d.table->item(n - 3, 3)->text(), QStringLiteral("11.0B"));
    QCOMPARE(d.table->item(0, 4)->data(Qt::DisplayRole).typeId(), int(QMetaType::Int));
    QCOMPARE(column(d, 5), QStringList(n, QStringLiteral("等待")));
    QCOMPARE(d.lbl_sel_in->text(), QStringLiteral("输入路径: ") + clip_);
}

void TestConvertDialog::dropping_urls() {
    ConvertDialog d;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(clip_), QUrl("https://example.com/a.mp4")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.table->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.table->viewport(), &drop);
    QCOMPARE(column(d, 0), QStringList{clip_});

    QMimeData text;
    text.setText("plain text");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(d.table->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
}

void TestConvertDialog::preview_and_container_change() {
    ConvertDialog d;
    d._append_rows({clip_, text_});
    QCOMPARE(d.lbl_sel_in->text(), QStringLiteral("输入路径: ") + text_);
    d.table->selectRow(0);
    QCOMPARE(d.lbl_sel_in->text(), QStringLiteral("输入路径: ") + clip_);
    QCOMPARE(d.lbl_sel_out->text(), QStringLiteral("输出路径: ") + clip_);
    // The labels follow the container at once; the table keeps the old extension.
    d.box_mux->setCurrentText("gif");
    QCOMPARE(d.lbl_sel_out->text(), QStringLiteral("输出路径: ") + tmp_.filePath("clip.gif"));
    QCOMPARE(d.table->item(0, 1)->text(), clip_);
}

void TestConvertDialog::overall_progress_and_removal() {
    ConvertDialog d;
    d._append_rows({clip_, text_, clip_});
    d._on_prog(0, 100);
    d._on_prog(1, 50);
    QCOMPARE(d.bar_total->value(), 50);
    d._on_prog(3, 100); // no such row
    d._on_prog(-1, 100);
    QCOMPARE(d.bar_total->value(), 50);
    QCOMPARE(d.table->item(1, 4)->data(Qt::DisplayRole).toInt(), 50);
    d._on_state(2, "work");
    d._on_state(1, "odd");
    QCOMPARE(column(d, 5), (QStringList{"等待", "odd", "进行中"}));

    d.table->selectRow(1);
    d.act_rm();
    QCOMPARE(column(d, 0), (QStringList{clip_, clip_}));
}

void TestConvertDialog::run_end_to_end() {
    QTemporaryDir out;
    ConvertDialog d;
    d.act_start(); // an empty table does nothing
    QVERIFY(!d.th);
    QVERIFY(d.log->toPlainText().isEmpty());
    QVERIFY(d.btn_start->isEnabled());

    d._append_rows({clip_, text_});
    d.out_edit->setText("  " + out.path() + "  ");
    QSignalSpy finished(&d, &ConvertDialog::conversion_finished);
    d.act_start();
    QVERIFY(d.is_running());
    QVERIFY(!d.btn_start->isEnabled() && !d.btn_add->isEnabled() && !d.btn_rm->isEnabled());
    QCOMPARE(column(d, 1), (QStringList{out.filePath("clip.mp4"), out.filePath("notes.mp4")}));
    QCOMPARE(d.jobs.size(), 2);
    QCOMPARE(d.jobs[1].src, text_);
    QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] 任务启动，共 2 项$"))
                .match(d.log->toPlainText().split('\n').first())
                .hasMatch());
    // Nothing is removed while the run goes on.
    d.table->selectRow(0);
    d.act_rm();
    QCOMPARE(d.table->rowCount(), 2);

    QVERIFY(finished.wait(60000));
    QCOMPARE(column(d, 5), (QStringList{"完成", "失败"}));
    QCOMPARE(d.table->item(0, 4)->data(Qt::DisplayRole).toInt(), 100);
    QCOMPARE(d.bar_total->value(), 50);
    QVERIFY(d.log->toPlainText().endsWith(QStringLiteral("全部任务结束")));
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(out.path())});
    QCOMPARE(video_size(out.filePath("clip.mp4")), QStringLiteral("160x120"));
    QVERIFY(d.btn_start->isEnabled() && d.btn_add->isEnabled() && d.btn_rm->isEnabled());
    d.act_rm();
    QCOMPARE(d.table->rowCount(), 1);
}

void TestConvertDialog::gif_keeps_a_resize_ticked_before() {
    QTemporaryDir out;
    ConvertDialog d;
    d.cb_resize->setChecked(true);
    d.spin_w->setValue(200);
    d.spin_h->setValue(160);
    d.box_mux->setCurrentText("gif");
    d._append_rows({clip_});
    d.out_edit->setText(out.path());
    QSignalSpy finished(&d, &ConvertDialog::conversion_finished);
    d.act_start();
    QVERIFY(finished.wait(60000));
    QCOMPARE(column(d, 5), QStringList{"完成"});
    QCOMPARE(video_size(out.filePath("clip.gif")), QStringLiteral("200x160"));
}

void TestConvertDialog::sources_are_never_destinations_data() {
    QTest::addColumn<QStringList>("names"); // files of one folder, added as the folder
    QTest::addColumn<QString>("mux");
    QTest::addColumn<QStringList>("outputs"); // the rows' destinations, in table order
    QTest::newRow("alone, same container")
        << QStringList{"same.mp4"} << "mp4" << QStringList{"same(1).mp4"};
    // The folder gives its mp4 files before its mov files.
    QTest::newRow("mp4 and mov, to mp4") << QStringList{"clip.mov", "clip.mp4"} << "mp4"
                                         << QStringList{"clip(1).mp4", "clip(2).mp4"};
    QTest::newRow("mp4 and mov, to mov") << QStringList{"clip.mov", "clip.mp4"} << "mov"
                                         << QStringList{"clip(1).mov", "clip(2).mov"};
}

void TestConvertDialog::sources_are_never_destinations() {
    QFETCH(QStringList, names);
    QFETCH(QString, mux);
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    QList<QByteArray> before;
    for (const QString& name : names) {
        QVERIFY(make_clip(dir.filePath(name), 1, "160x120"));
        before << file_hash(dir.filePath(name));
    }
    ConvertDialog d;
    d.box_mux->setCurrentText(mux);
    d.append_drag({dir.path()});
    QCOMPARE(d.table->rowCount(), int(names.size()));
    QSignalSpy finished(&d, &ConvertDialog::conversion_finished);
    d.act_start();
    QVERIFY(finished.wait(60000));
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(file_hash(dir.filePath(names[i])), before[i]);
    QStringList expected;
    for (const QString& o : outputs)
        expected << dir.filePath(o);
    QCOMPARE(column(d, 1), expected);
    QCOMPARE(column(d, 5), QStringList(names.size(), QStringLiteral("完成")));
    for (const QString& o : expected)
        QCOMPARE(video_size(o), QStringLiteral("160x120"));
    // Each renamed row says so in the log.
    for (const QString& o : expected)
        QVERIFY2(d.log->toPlainText().contains(QStringLiteral("，改为：") + o),
                 qPrintable(d.log->toPlainText()));
    // With no output folder the source's own folder opens.
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}

void TestConvertDialog::closed_dialog_lives_until_the_run_ends() {
    QTemporaryDir out;
    QPointer<ConvertDialog> d = new ConvertDialog;
    d->_append_rows({clip_});
    d->out_edit->setText(out.path());
    d->show();
    d->act_start();
    d->reject();
    release_converter(d);
    QVERIFY(d);
    QVERIFY(d->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 60000);
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(out.path())});
    QVERIFY(QFile::exists(out.filePath("clip.mp4")));

    // Closed while idle: released at once.
    QPointer<ConvertDialog> idle = new ConvertDialog;
    release_converter(idle);
    QVERIFY(idle.isNull());
}

void TestConvertDialog::destroyed_during_a_run() {
    QTemporaryDir out;
    auto* d = new ConvertDialog;
    d->_append_rows({long_clip_, clip_});
    d->box_preset->setCurrentIndex(7); // veryslow: the run is still going when we quit
    d->out_edit->setText(out.path());
    d->act_start();
    QTRY_VERIFY_WITH_TIMEOUT(d->table->item(0, 4)->data(Qt::DisplayRole).toInt() > 0, 60000);
    QElapsedTimer t;
    t.start();
    delete d;
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QCoreApplication::processEvents();
    QVERIFY(opened_.isEmpty());
    QVERIFY(!QFile::exists(out.filePath("long.mp4")));
    QVERIFY(!QFile::exists(out.filePath("clip.mp4")));
}

#if defined(__linux__)
namespace {

// The processes that have `arg` among their arguments.
QStringList processes_with_argument(const QString& arg) {
    QStringList out;
    const QByteArray wanted = QFile::encodeName(arg);
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/" + pid + "/cmdline");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> argv = f.readAll().split('\0');
        if (argv.contains(wanted))
            out << pid + ' ' + QString::fromLocal8Bit(argv.value(0));
    }
    return out;
}

} // namespace
#endif

void TestConvertDialog::standalone_close_asks_to_stop() {
#if !defined(__linux__)
    QSKIP("needs a FIFO and /proc");
#else
    QTemporaryDir dir;
    // A source that no one ever writes to: ffmpeg (and ffprobe) wait on it for ever.
    const QString fifo = dir.filePath("hang.mp4");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FakePrompter fake;
    set_prompter(&fake);
    const auto d = make_standalone_converter({"morvane-convert", clip_});
    QCOMPARE(d->table->rowCount(), 1);
    d->out_edit->setText(dir.path());
    d->table->item(0, 0)->setText(fifo); // the start reads the edited text
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->act_start();
    QTRY_VERIFY_WITH_TIMEOUT(!processes_with_argument(fifo).isEmpty(), 10000);

    // Declined: the window stays open and the run goes on.
    fake.answer = QMessageBox::No;
    QVERIFY(!d->close());
    QCOMPARE(fake.boxes.size(), 1);
    QCOMPARE(fake.boxes[0].title, QStringLiteral("正在转换"));
    QVERIFY(d->isVisible());
    QVERIFY(d->is_running());
    QVERIFY(!processes_with_argument(fifo).isEmpty());

    // Stopped: nothing of the run is left.
    fake.answer = QMessageBox::Yes;
    QElapsedTimer t;
    t.start();
    QVERIFY(d->close());
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(fake.boxes.size(), 2);
    QVERIFY(!d->isVisible());
    QVERIFY(!d->is_running());
    QVERIFY2(processes_with_argument(fifo).isEmpty(),
             qPrintable(processes_with_argument(fifo).join('\n')));
    QCOMPARE(column(*d, 5), QStringList{"已停止"});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList{"hang.mp4"});
    QCoreApplication::processEvents();
    QVERIFY(opened_.isEmpty());
    set_prompter(nullptr);

    // Idle, the window closes without a question.
    FakePrompter quiet;
    set_prompter(&quiet);
    const auto idle = make_standalone_converter({"morvane-convert"});
    idle->show();
    QVERIFY(idle->close());
    QVERIFY(quiet.boxes.isEmpty());
    set_prompter(nullptr);
#endif
}

void TestConvertDialog::everything_reads_in_full_data() {
    QTest::addColumn<bool>("themed"); // opened from the main window, under its style sheet
    QTest::addColumn<QSize>("size");  // empty: the size the dialog gives itself
    for (const bool themed : {false, true}) {
        const char* look = themed ? "main window's theme" : "plain";
        QTest::addRow("%s, default size", look) << themed << QSize();
        QTest::addRow("%s, narrowest", look) << themed << QSize(1, 1);
        QTest::addRow("%s, maximised on 1366 x 768", look) << themed << QSize(1366, 700);
    }
}

void TestConvertDialog::everything_reads_in_full() {
    QFETCH(bool, themed);
    QFETCH(QSize, size);
    QWidget host;
    if (themed)
        host.setStyleSheet(light_theme_style_sheet());
    const std::unique_ptr<ConvertDialog> d(new ConvertDialog(themed ? &host : nullptr));
    d->_append_rows({long_clip_});
    d->_on_state(0, "work"); // the widest state text
    d->_on_prog(0, 100);
    if (size.isValid())
        d->resize(size);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    if (size == QSize(1, 1)) {
        QCOMPARE(d->size(), d->minimumSize());
        QCOMPARE(d->minimumHeight(), 600);
    } else if (size.isValid()) {
        QCOMPARE(d->size(), size);
    } else {
        QVERIFY2(d->width() <= 1366 && d->height() <= 800, qPrintable(QString::number(d->width())));
    }

    QStringList cut;
    const auto check = [&cut, &d](QWidget* w, int needed) {
        const QRect in_dialog(w->mapTo(d.get(), QPoint(0, 0)), w->size());
        if (w->isVisible() && (w->width() < needed || !d->rect().contains(in_dialog)))
            cut << QStringLiteral("%1 \"%2\": %3 < %4")
                       .arg(QString::fromLatin1(w->metaObject()->className()),
                            w->property("text").toString().isEmpty()
                                ? w->property("currentText").toString()
                                : w->property("text").toString())
                       .arg(w->width())
                       .arg(needed);
    };
    for (QLabel* l : d->findChildren<QLabel*>())
        if (!l->wordWrap() && l != d->lbl_sel_in && l != d->lbl_sel_out)
            check(l, l->sizeHint().width());
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
        if (!b->parentWidget()->inherits("QAbstractSpinBox") &&
            !b->parentWidget()->inherits("QTableCornerButton"))
            check(b, b->sizeHint().width());
    for (QComboBox* c : d->findChildren<QComboBox*>())
        check(c, c->sizeHint().width());
    for (QSpinBox* s : d->findChildren<QSpinBox*>())
        check(s, s->sizeHint().width());
    check(d->out_edit, 200);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));

    QHeaderView* h = d->table->horizontalHeader();
    QVERIFY(!d->table->horizontalScrollBar()->isVisible());
    QVERIFY(h->length() <= d->table->viewport()->width());
    for (int c = 0; c < d->table->columnCount(); ++c) {
        QVERIFY2(h->sectionSize(c) >= h->sectionSizeHint(c), qPrintable(QString::number(c)));
        QVERIFY2(c <= 1 || h->sectionSize(c) >=
                               static_cast<QAbstractItemView*>(d->table)->sizeHintForColumn(c),
                 qPrintable(QString::number(c)));
    }
    // The path columns share what is left, enough to show a file name.
    QVERIFY(h->sectionSize(0) >= 100 && h->sectionSize(1) >= 100);
    QVERIFY(d->table->rowHeight(0) >= static_cast<QAbstractItemView*>(d->table)->sizeHintForRow(0));
}

void TestConvertDialog::standalone_adds_command_line_paths() {
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath("folder/sub"));
    touch(root.filePath("folder/a.mov"));
    touch(root.filePath("folder/sub/b.mp4"));
    touch(root.filePath("folder/notes.txt"));
    touch(root.filePath("loose.avi"));
    const QString old_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // A folder gives its videos as the folder add does, a file itself (a relative one from
    // the current folder), and a missing path nothing.
    const auto d = make_standalone_converter(
        {"morvane-convert", root.filePath("folder"), "loose.avi", "missing.mp4", "", text_});
    QDir::setCurrent(old_cwd);
    QCOMPARE(column(*d, 0),
             (QStringList{root.filePath("folder/sub/b.mp4"), root.filePath("folder/a.mov"),
                          root.filePath("loose.avi"), text_}));
    QCOMPARE(column(*d, 5), QStringList(4, QStringLiteral("等待")));
    QCOMPARE(make_standalone_converter({"morvane-convert"})->table->rowCount(), 0);
}

MORVANE_TEST_MAIN(TestConvertDialog, QApplication)
#include "test_convert_dialog.moc"
