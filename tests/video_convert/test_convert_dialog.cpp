#include "clips.h"
#include "common/fake_prompter.h"
#include "common/test_env.h"
#include "common/window_parts.h"
#include "core/tools/video_convert/convert_rules.h"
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
#include <QTranslator>

#if defined(__linux__)
#include <sys/stat.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

// The converter's parts, found by their object names.
struct Parts {
    // Collects the dialog's widgets by object name through part<T>, so tests reach them without
    // depending on the layout. The pointers belong to the dialog and are valid only while it
    // lives.
    explicit Parts(const QObject& d)
        : table(part<JobTable>(&d, "ConvertTable")), add(part<QPushButton>(&d, "ConvertAddButton")),
          remove(part<QPushButton>(&d, "ConvertRemoveButton")),
          start(part<QPushButton>(&d, "ConvertStartButton")),
          out(part<QLineEdit>(&d, "OutputFolderEdit")),
          selected_in(part<QLabel>(&d, "SelectedInputLabel")),
          selected_out(part<QLabel>(&d, "SelectedOutputLabel")),
          mux(part<QComboBox>(&d, "ContainerCombo")),
          vcodec(part<QComboBox>(&d, "VideoCodecCombo")), crf(part<QSlider>(&d, "CrfSlider")),
          crf_value(part<QLabel>(&d, "CrfValueLabel")), preset(part<QComboBox>(&d, "PresetCombo")),
          resize(part<QCheckBox>(&d, "ResizeCheck")), width(part<QSpinBox>(&d, "WidthSpin")),
          height(part<QSpinBox>(&d, "HeightSpin")), fps_on(part<QCheckBox>(&d, "FpsCheck")),
          fps(part<QSpinBox>(&d, "FpsSpin")), acodec(part<QComboBox>(&d, "AudioCodecCombo")),
          abitrate(part<QComboBox>(&d, "AudioBitrateCombo")),
          gif_hint(part<QLabel>(&d, "GifModeHint")), log(part<QPlainTextEdit>(&d, "ConvertLog")),
          total(part<QProgressBar>(&d, "TotalProgress")) {}

    JobTable* table;
    QPushButton* add;
    QPushButton* remove;
    QPushButton* start;
    QLineEdit* out;
    QLabel* selected_in;
    QLabel* selected_out;
    QComboBox* mux;
    QComboBox* vcodec;
    QSlider* crf;
    QLabel* crf_value;
    QComboBox* preset;
    QCheckBox* resize;
    QSpinBox* width;
    QSpinBox* height;
    QCheckBox* fps_on;
    QSpinBox* fps;
    QComboBox* acodec;
    QComboBox* abitrate;
    QLabel* gif_hint;
    QPlainTextEdit* log;
    QProgressBar* total;
};

// A language whose label for the copied video stream does not begin with the codec's name.
class RewordingTranslator : public QTranslator {
public:
    // Gives a new label only to the copy entry of the video-codec combo in the dialog's context.
    // The empty string returned for everything else makes Qt keep the source text.
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (QByteArray(context) == "morvane::ConvertDialog" &&
            QString::fromUtf8(source) == QStringLiteral("copy  —  直接复制原视频"))
            return QStringLiteral("Keep the video stream as it is");
        return QString();
    }
    // installTranslator returns false for an empty translator, so this override is what lets the
    // QVERIFY in the codec test pass.
    bool isEmpty() const override { return false; }
};

// The jobs of the run that the dialog started last.
QList<ConvertJob> started_jobs(const ConvertDialog& d) {
    // The dialog keeps the run's ConvertThread as a child, which exposes the jobs it was given;
    // without a child, no run was started.
    const auto* thread = d.findChild<ConvertThread*>();
    return thread ? thread->jobs : QList<ConvertJob>();
}

} // namespace

// The converter dialog: options and their enabling rules, rows, preview, a real run through
// ffmpeg, and the dialog's life after it is closed.
class TestConvertDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Clearing opened_ before each test means it only ever shows the folder that the current
    // test's run asked to open.
    void init() { opened_.clear(); }
    void defaults_and_enabling_rules();
    void options_become_arguments();
    void codec_follows_the_entry_not_its_label();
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
    // A 2 s small clip keeps runs quick, and a 20 s larger one is still encoding when a test
    // interrupts it.
    QVERIFY(make_clip(clip_, 2, "160x120"));
    QVERIFY(make_clip(long_clip_, 20, "320x240"));
    // A non-video file, used to show such rows are accepted but fail when converted.
    touch(text_);
    // The recorder returns true, so the dialog treats every open as done.
    set_desktop_opener([this](const QUrl& url) {
        opened_.append(url);
        return true;
    });
}

void TestConvertDialog::cleanupTestCase() {
    set_desktop_opener({});
}

// Reads one column of every row, with an empty string for a cell that has no item, so the list
// length always equals rowCount.
QStringList TestConvertDialog::column(const ConvertDialog& d, int col) {
    const JobTable* table = Parts(d).table;
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, col) ? table->item(r, col)->text() : QString());
    return out;
}

// Writes the 11 bytes of "not a video", which later shows as the size 11.0B.
void TestConvertDialog::touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a video");
}

void TestConvertDialog::defaults_and_enabling_rules() {
    ConvertDialog d;
    const Parts p(d);
    QCOMPARE(d.windowTitle(), QStringLiteral("视频批量格式转换 (Ostrevan)"));
    QCOMPARE(p.mux->currentText(), QStringLiteral("mp4"));
    QCOMPARE(p.preset->currentData().toString(), QStringLiteral("medium"));
    QCOMPARE(p.preset->currentText(), QStringLiteral("中等 (默认)"));
    QCOMPARE(p.crf->value(), 23);
    p.crf->setValue(31);
    QCOMPARE(p.crf_value->text(), QStringLiteral("31"));

    // At first the spin boxes are enabled although their boxes are not ticked...
    QVERIFY(!p.resize->isChecked() && !p.fps_on->isChecked());
    QVERIFY(p.width->isEnabled() && p.height->isEnabled() && p.fps->isEnabled());
    QVERIFY(p.gif_hint->isHidden());
    // ...and follow them after a toggle.
    p.resize->setChecked(true);
    p.resize->setChecked(false);
    p.fps_on->setChecked(true);
    p.fps_on->setChecked(false);
    QVERIFY(!p.width->isEnabled() && !p.height->isEnabled() && !p.fps->isEnabled());

    p.resize->setChecked(true);
    // Choosing gif greys every video and audio option and shows the hint, but leaves resize
    // ticked.
    p.mux->setCurrentText("gif");
    const QList<QWidget*> greyed{p.vcodec, p.crf,    p.crf_value, p.preset, p.resize,  p.width,
                                 p.height, p.fps_on, p.fps,       p.acodec, p.abitrate};
    for (QWidget* w : greyed)
        QVERIFY2(!w->isEnabled(), qPrintable(w->metaObject()->className()));
    QVERIFY(!p.gif_hint->isHidden());
    QCOMPARE(p.gif_hint->text(), QStringLiteral("GIF 模式：CRF/音频已禁用"));
    QVERIFY(p.resize->isChecked());

    // Back to a video container: everything enabled, whatever the boxes say.
    p.mux->setCurrentText("mov");
    for (QWidget* w : greyed)
        QVERIFY(w->isEnabled());
    QVERIFY(!p.fps_on->isChecked() && p.fps->isEnabled());
    QVERIFY(p.gif_hint->isHidden());
}

void TestConvertDialog::options_become_arguments() {
    ConvertDialog d;
    const Parts p(d);
    // The default arguments already carry a scale that rounds each side down to an even number,
    // e.g. 161x121 becomes 160x120.
    ConvertArgs built = build_convert_args(d.options());
    QCOMPARE(built.args,
             (QStringList{"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-vf",
                          "scale=2*trunc(iw/2):2*trunc(ih/2)", "-c:a", "aac", "-b:a", "128k"}));
    QVERIFY(built.gif_filter.isEmpty());

    p.crf->setValue(30);
    // Preset index 5 is the entry that yields "slow" in the arguments below.
    p.preset->setCurrentIndex(5);
    p.resize->setChecked(true);
    p.width->setValue(640);
    p.height->setValue(360);
    p.fps_on->setChecked(true);
    p.fps->setValue(30);
    p.acodec->setCurrentText("mp3");
    p.abitrate->setCurrentText("192k");
    p.mux->setCurrentText("mov");
    built = build_convert_args(d.options());
    QCOMPARE(built.args,
             (QStringList{"-c:v", "libx264", "-preset", "slow", "-crf", "30", "-vf",
                          "scale=2*trunc(iw/2):2*trunc(ih/2),scale=640:360:flags=lanczos", "-r",
                          "30", "-c:a", "mp3", "-b:a", "192k"}));

    // Index 1 is copy: the preset, CRF and even-size scale drop out, but the lanczos resize stays
    // in -vf. Unticking fps removes -r.
    p.vcodec->setCurrentIndex(1);
    p.fps_on->setChecked(false);
    p.mux->setCurrentText("avi");
    built = build_convert_args(d.options());
    QCOMPARE(built.args, (QStringList{"-c:v", "copy", "-vf", "scale=640:360:flags=lanczos", "-c:a",
                                      "mp3", "-b:a", "192k"}));

    // For gif the argument list is empty, and the resize comes back alone as gif_filter.
    p.mux->setCurrentText("gif");
    built = build_convert_args(d.options());
    QVERIFY(built.args.isEmpty());
    QCOMPARE(built.gif_filter, QStringLiteral("scale=640:360:flags=lanczos"));
}

void TestConvertDialog::codec_follows_the_entry_not_its_label() {
    RewordingTranslator language;
    // The translator is installed only while the dialog is built, so the combo holds the reworded
    // label. The arguments below must then come from the entry itself, not from its text.
    QVERIFY(QCoreApplication::installTranslator(&language));
    ConvertDialog d;
    QCoreApplication::removeTranslator(&language);
    const Parts p(d);
    p.vcodec->setCurrentIndex(1);
    QCOMPARE(p.vcodec->currentText(), QStringLiteral("Keep the video stream as it is"));
    QCOMPARE(build_convert_args(d.options()).args.mid(0, 2), (QStringList{"-c:v", "copy"}));
    p.vcodec->setCurrentIndex(0);
    QCOMPARE(build_convert_args(d.options()).args.mid(0, 2), (QStringList{"-c:v", "libx264"}));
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
    const Parts p(d);
    // The folder gives its videos, including those in sub, and skips skip.txt. text_ is still
    // added though it is not a video, and the missing path adds nothing.
    d.add_paths({dir.path(), text_, tmp_.filePath("missing.mp4")});
    // Adding the same file twice gives two rows; duplicates are not merged.
    d.add_paths({clip_, clip_});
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
    QCOMPARE(p.table->item(n - 1, 1)->toolTip(), dsts.last());
    QCOMPARE(p.table->item(n - 1, 0)->toolTip(), clip_);
    // A 2 s duration shown in minutes with one decimal reads 0.0m; the text file has no duration,
    // so it shows a dash.
    QCOMPARE(p.table->item(n - 1, 2)->text(), QStringLiteral("0.0m")); // 2 s
    QCOMPARE(p.table->item(n - 3, 2)->text(), QStringLiteral("-"));    // text file
    QCOMPARE(p.table->item(n - 3, 3)->text(), QStringLiteral("11.0B"));
    // Progress is stored as an int, not text.
    QCOMPARE(p.table->item(0, 4)->data(Qt::DisplayRole).typeId(), int(QMetaType::Int));
    QCOMPARE(column(d, 5), QStringList(n, QStringLiteral("等待")));
    // The input label follows the last row added.
    QCOMPARE(p.selected_in->text(), QStringLiteral("输入路径: ") + clip_);
}

void TestConvertDialog::dropping_urls() {
    ConvertDialog d;
    const Parts p(d);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(clip_), QUrl("https://example.com/a.mp4")});
    // Enter and drop go to the table's viewport, where the view delivers drag events; only the
    // local file URL becomes a row.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.table->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.table->viewport(), &drop);
    QCOMPARE(column(d, 0), QStringList{clip_});

    QMimeData text;
    text.setText("plain text");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Events start out accepted, so the flag is cleared first; afterwards isAccepted reflects the
    // dialog's own decision to refuse plain text.
    refused.setAccepted(false);
    QApplication::sendEvent(p.table->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
}

void TestConvertDialog::preview_and_container_change() {
    ConvertDialog d;
    const Parts p(d);
    d.add_paths({clip_, text_});
    // After adding, the labels show the last row; selecting row 0 moves them back to the clip.
    QCOMPARE(p.selected_in->text(), QStringLiteral("输入路径: ") + text_);
    p.table->selectRow(0);
    QCOMPARE(p.selected_in->text(), QStringLiteral("输入路径: ") + clip_);
    QCOMPARE(p.selected_out->text(), QStringLiteral("输出路径: ") + clip_);
    // The labels follow the container at once; the table keeps the old extension.
    p.mux->setCurrentText("gif");
    QCOMPARE(p.selected_out->text(), QStringLiteral("输出路径: ") + tmp_.filePath("clip.gif"));
    QCOMPARE(p.table->item(0, 1)->text(), clip_);
}

void TestConvertDialog::overall_progress_and_removal() {
    ConvertDialog d;
    const Parts p(d);
    d.add_paths({clip_, text_, clip_});
    // Progress 100, 50 and 0 across the three rows averages 50. Rows 3 and -1 do not exist and
    // must change nothing.
    d.show_job_progress(0, 100);
    d.show_job_progress(1, 50);
    QCOMPARE(p.total->value(), 50);
    d.show_job_progress(3, 100); // no such row
    d.show_job_progress(-1, 100);
    QCOMPARE(p.total->value(), 50);
    QCOMPARE(p.table->item(1, 4)->data(Qt::DisplayRole).toInt(), 50);
    // States may be set in any order; each row shows the text for its own last state.
    d.show_job_state(2, ConvertState::Working);
    d.show_job_state(1, ConvertState::Failed);
    QCOMPARE(column(d, 5), (QStringList{"等待", "失败", "进行中"}));
    d.show_job_state(0, ConvertState::Done);
    QCOMPARE(column(d, 5), (QStringList{"完成", "失败", "进行中"}));

    p.table->selectRow(1);
    d.remove_selected();
    QCOMPARE(column(d, 0), (QStringList{clip_, clip_}));
}

void TestConvertDialog::run_end_to_end() {
    QTemporaryDir out;
    ConvertDialog d;
    const Parts p(d);
    d.start_conversion(); // an empty table does nothing
    QVERIFY(!d.findChild<ConvertThread*>());
    QVERIFY(p.log->toPlainText().isEmpty());
    QVERIFY(p.start->isEnabled());

    d.add_paths({clip_, text_});
    // The padded folder is trimmed, as the destinations checked below show.
    p.out->setText("  " + out.path() + "  ");
    QSignalSpy finished(&d, &ConvertDialog::conversion_finished);
    d.start_conversion();
    QVERIFY(d.is_running());
    QVERIFY(!p.start->isEnabled() && !p.add->isEnabled() && !p.remove->isEnabled());
    // Starting rewrites every destination into the output folder, whatever the rows showed before.
    QCOMPARE(column(d, 1), (QStringList{out.filePath("clip.mp4"), out.filePath("notes.mp4")}));
    QCOMPARE(started_jobs(d).size(), 2);
    QCOMPARE(started_jobs(d)[1].src, text_);
    // The first log line is a start message stamped [hh:mm:ss] that gives the job count.
    QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] 任务启动，共 2 项$"))
                .match(p.log->toPlainText().split('\n').first())
                .hasMatch());
    // Nothing is removed while the run goes on.
    p.table->selectRow(0);
    d.remove_selected();
    QCOMPARE(p.table->rowCount(), 2);

    // The clip converts and the text file fails. The total stays at (100 + 0) / 2 = 50, so a
    // failed row counts as 0.
    QVERIFY(finished.wait(60000));
    QCOMPARE(column(d, 5), (QStringList{"完成", "失败"}));
    QCOMPARE(p.table->item(0, 4)->data(Qt::DisplayRole).toInt(), 100);
    QCOMPARE(p.total->value(), 50);
    QVERIFY(p.log->toPlainText().endsWith(QStringLiteral("全部任务结束")));
    // The finished run opens its output folder exactly once.
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(out.path())});
    // 160x120 is already even, so the even-size scale leaves it unchanged.
    QCOMPARE(video_size(out.filePath("clip.mp4")), QStringLiteral("160x120"));
    QVERIFY(p.start->isEnabled() && p.add->isEnabled() && p.remove->isEnabled());
    // Row 0 is still selected from the refused removal; once the run is over, the removal goes
    // through.
    d.remove_selected();
    QCOMPARE(p.table->rowCount(), 1);
}

// A resize ticked before switching to gif still applies: the GIF comes out 200x160, not at the
// clip's 160x120.
void TestConvertDialog::gif_keeps_a_resize_ticked_before() {
    QTemporaryDir out;
    ConvertDialog d;
    const Parts p(d);
    p.resize->setChecked(true);
    p.width->setValue(200);
    p.height->setValue(160);
    p.mux->setCurrentText("gif");
    d.add_paths({clip_});
    p.out->setText(out.path());
    QSignalSpy finished(&d, &ConvertDialog::conversion_finished);
    d.start_conversion();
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

// Sources are hashed before the run and again after it, so the test shows no source file was
// overwritten, even when it already had the target extension.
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
    const Parts p(d);
    // The container is chosen before the folder is added, so the rows get that extension from the
    // start.
    p.mux->setCurrentText(mux);
    d.add_paths({dir.path()});
    QCOMPARE(p.table->rowCount(), int(names.size()));
    QSignalSpy finished(&d, &ConvertDialog::conversion_finished);
    d.start_conversion();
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
        QVERIFY2(p.log->toPlainText().contains(QStringLiteral("，改为：") + o),
                 qPrintable(p.log->toPlainText()));
    // With no output folder the source's own folder opens.
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}

void TestConvertDialog::closed_dialog_lives_until_the_run_ends() {
    QTemporaryDir out;
    QPointer<ConvertDialog> d = new ConvertDialog;
    const Parts p(*d);
    d->add_paths({clip_});
    p.out->setText(out.path());
    d->show();
    d->start_conversion();
    // reject hides the dialog. release_converter then keeps it alive while the run lasts, and the
    // QPointer turns null once the dialog is deleted after the run.
    d->reject();
    release_converter(d);
    QVERIFY(d);
    QVERIFY(d->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 60000);
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(out.path())});
    QVERIFY(QFile::exists(out.filePath("clip.mp4")));

    // Closed while idle: released at once.
    QPointer<ConvertDialog> idle = new ConvertDialog;
    // With no run going, release_converter deletes the dialog at once.
    release_converter(idle);
    QVERIFY(idle.isNull());
}

void TestConvertDialog::destroyed_during_a_run() {
    QTemporaryDir out;
    auto* d = new ConvertDialog;
    const Parts p(*d);
    d->add_paths({long_clip_, clip_});
    p.preset->setCurrentIndex(7); // veryslow: the run is still going when we quit
    p.out->setText(out.path());
    d->start_conversion();
    // Waits for the long clip to report progress, so the delete lands in the middle of an encode.
    QTRY_VERIFY_WITH_TIMEOUT(p.table->item(0, 4)->data(Qt::DisplayRole).toInt() > 0, 60000);
    QElapsedTimer t;
    t.start();
    delete d;
    // Destruction must stop the run within 5 s rather than wait for the encode to finish.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    // Flushes any queued signal, so an empty opened_ proves no folder was opened after the delete.
    QCoreApplication::processEvents();
    QVERIFY(opened_.isEmpty());
    QVERIFY(!QFile::exists(out.filePath("long.mp4")));
    QVERIFY(!QFile::exists(out.filePath("clip.mp4")));
}

#if defined(__linux__)
namespace {

// The processes that have `arg` among their arguments.
QStringList processes_with_argument(const QString& arg) {
    // Reads each /proc/<pid>/cmdline, whose arguments are separated by NUL bytes, and looks for an
    // exact match of the encoded path. Processes that are gone or cannot be read are skipped.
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
    // The fake prompter records each message box and answers with whatever its answer field holds.
    set_prompter(&fake);
    // A standalone converter built from an argument list containing the clip starts with one row.
    const auto d = make_standalone_converter({"morvane-convert", clip_});
    const Parts p(*d);
    QCOMPARE(p.table->rowCount(), 1);
    p.out->setText(dir.path());
    p.table->item(0, 0)->setText(fifo); // the start reads the edited text
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->start_conversion();
    // Waits until some process holds the FIFO as an argument, so the run is really underway.
    QTRY_VERIFY_WITH_TIMEOUT(!processes_with_argument(fifo).isEmpty(), 10000);

    // Declined: the window stays open and the run goes on.
    fake.answer = QMessageBox::No;
    // When the question is declined, close returns false, and the process is still there
    // afterwards.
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
    // Once confirmed, close must stop the run within 5 s. No process may keep the FIFO, and the
    // row shows the stopped state.
    QVERIFY(d->close());
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(fake.boxes.size(), 2);
    QVERIFY(!d->isVisible());
    QVERIFY(!d->is_running());
    QVERIFY2(processes_with_argument(fifo).isEmpty(),
             qPrintable(processes_with_argument(fifo).join('\n')));
    QCOMPARE(column(*d, 5), QStringList{"已停止"});
    // QDir::System is needed to list the FIFO; finding only that file shows no partial output was
    // left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList{"hang.mp4"});
    QCoreApplication::processEvents();
    QVERIFY(opened_.isEmpty());
    // Resets the prompter before the fake goes out of scope.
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

// Each size is tried with and without the main window's style sheet, because the theme changes
// widget hints.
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
    const Parts p(*d);
    d->add_paths({long_clip_});
    d->show_job_state(0, ConvertState::Working); // the widest state text
    d->show_job_progress(0, 100);
    if (size.isValid())
        d->resize(size);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // A 1x1 request is clamped to the minimum size, whose height is 600.
    if (size == QSize(1, 1)) {
        QCOMPARE(d->size(), d->minimumSize());
        QCOMPARE(d->minimumHeight(), 600);
    } else if (size.isValid()) {
        QCOMPARE(d->size(), size);
    } else {
        // Left to size itself, the dialog must fit within 1366 by 800.
        QVERIFY2(d->width() <= 1366 && d->height() <= 800, qPrintable(QString::number(d->width())));
    }

    QStringList cut;
    // Records any visible widget that is narrower than it needs or sticks out past the dialog;
    // hidden widgets never count.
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
        if (!l->wordWrap() && l != p.selected_in && l != p.selected_out)
            check(l, l->sizeHint().width());
    // The spin boxes' arrow buttons and the table's corner button are internal parts of those
    // widgets and are left out.
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
        if (!b->parentWidget()->inherits("QAbstractSpinBox") &&
            !b->parentWidget()->inherits("QTableCornerButton"))
            check(b, b->sizeHint().width());
    for (QComboBox* c : d->findChildren<QComboBox*>())
        check(c, c->sizeHint().width());
    for (QSpinBox* s : d->findChildren<QSpinBox*>())
        check(s, s->sizeHint().width());
    // The output edit only needs room for a path, so it gets a fixed 200 px floor.
    check(p.out, 200);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));

    QHeaderView* h = p.table->horizontalHeader();
    QVERIFY(!p.table->horizontalScrollBar()->isVisible());
    // The header must fit the viewport without a scroll bar. Each column must reach its header
    // hint, and columns past the two path columns must also fit their contents.
    QVERIFY(h->length() <= p.table->viewport()->width());
    for (int c = 0; c < p.table->columnCount(); ++c) {
        QVERIFY2(h->sectionSize(c) >= h->sectionSizeHint(c), qPrintable(QString::number(c)));
        QVERIFY2(c <= 1 || h->sectionSize(c) >=
                               static_cast<QAbstractItemView*>(p.table)->sizeHintForColumn(c),
                 qPrintable(QString::number(c)));
    }
    // The path columns share what is left, enough to show a file name.
    QVERIFY(h->sectionSize(0) >= 100 && h->sectionSize(1) >= 100);
    // The row must be tall enough for its content, such as the progress cell.
    QVERIFY(p.table->rowHeight(0) >= static_cast<QAbstractItemView*>(p.table)->sizeHintForRow(0));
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
    // The working folder is changed so the relative "loose.avi" resolves against the temporary
    // folder.
    QVERIFY(QDir::setCurrent(dir.path()));
    // A folder gives its videos as the folder add does, a file itself (a relative one from
    // the current folder), and a missing path nothing.
    const auto d = make_standalone_converter(
        {"morvane-convert", root.filePath("folder"), "loose.avi", "missing.mp4", "", text_});
    // The old folder is restored before any check, since a failing QCOMPARE returns at once and
    // would leave it changed.
    QDir::setCurrent(old_cwd);
    // The folder gives the file in sub first, then its own file, followed by the loose file and
    // text_.
    QCOMPARE(column(*d, 0),
             (QStringList{root.filePath("folder/sub/b.mp4"), root.filePath("folder/a.mov"),
                          root.filePath("loose.avi"), text_}));
    QCOMPARE(column(*d, 5), QStringList(4, QStringLiteral("等待")));
    // Without path arguments, the table starts empty.
    QCOMPARE(Parts(*make_standalone_converter({"morvane-convert"})).table->rowCount(), 0);
}

MORVANE_TEST_MAIN(TestConvertDialog, QApplication)
#include "test_convert_dialog.moc"
