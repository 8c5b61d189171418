/*
 * Drives a shown main window with a one-row batch to test the thumbnail of the row's script cell
 * and the "在查看器中打开" action. Each test gets a fresh temporary folder, a small script whose Write
 * node renders frames 3 to 5 into a folder with a space in its name, and a new window holding that
 * script as row 0. A fake prompter answers the window's dialogs, and a desktop opener that only
 * records URLs into opened_ stands in for the default application. The tests run in declared
 * order, and the viewer test resets the command it set before the desktop test runs.
 */
#include "common/fake_prompter.h"
#include "common/linear_exr.h"
#include "common/test_env.h"
#include "common/window_parts.h"
#include "core/batch/batch_controller.h"
#include "gui/app/main_window.h"
#include "gui/media/row_thumbnails.h"
#include "gui/media/thumbnail_service.h"
#include "gui/ui/desktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <memory>

using namespace morvane;
using namespace morvane::test;

namespace {

// Writes a script with frame range 3 to 5 and a Write node on pattern; returns the path, or an
// empty string if the file cannot be opened.
QString write_script(const QString& path, const QString& pattern) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("Root {\n first_frame 3\n last_frame 5\n}\nWrite {\n file \"" + pattern.toUtf8() +
            "\"\n name W\n}\n");
    return path;
}

} // namespace

// The window's thumbnails of running rows and its "在查看器中打开".
class TestRowThumbnails : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void reported_frame_shows_in_the_script_cell();
    void viewer_command_gets_the_frames();
    void without_viewer_the_first_frame_goes_to_the_desktop();

private:
    // Helpers that read row 0's script cell and the status bar of the current window.
    TaskTable* t() const { return table(w_.get()); }
    QVariant script_cell(int role) const { return t()->model()->index(0, col::SCRIPT).data(role); }
    QString status_message() const { return w_->statusBar()->currentMessage(); }

    // Replaced in each init so every test starts from an empty folder.
    std::unique_ptr<QTemporaryDir> dir_;
    QString pattern_;
    QString nk_;
    std::unique_ptr<Main> w_;
    FakePrompter prompter_;
    // The URLs the window asked the desktop to open, in order; nothing is really opened.
    QList<QUrl> opened_;
};

// Installed once for the whole run, so every window built later uses the fake prompter and the
// recording opener.
void TestRowThumbnails::initTestCase() {
    set_prompter(&prompter_);
    set_desktop_opener([this](const QUrl& u) {
        opened_.append(u);
        return true;
    });
}

void TestRowThumbnails::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // The space in "my renders" checks that a path stays one word when placed into the viewer
    // command.
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("my renders"))));
    pattern_ = dir_->filePath(QStringLiteral("my renders/shot.####.exr"));
    nk_ = write_script(dir_->filePath(QStringLiteral("shot.nk")), pattern_);
    prompter_.boxes.clear();
    opened_.clear();
    w_ = std::make_unique<Main>();
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    t()->task_model()->add_files({nk_});
    QCOMPARE(t()->model()->rowCount(), 1);
}

void TestRowThumbnails::cleanup() {
    w_.reset();
}

// A frame the batch reports shows as the row's decoration, and larger in its tooltip above
// the path; "显示缩略图" off gives plain rows and reads no frame.
void TestRowThumbnails::reported_frame_shows_in_the_script_cell() {
    // Frame 4, 640 × 360: red ramps from 0 to 1 across the width, green is 0.18 everywhere.
    test::write_linear_exr(
        QString(pattern_).replace(QStringLiteral("####"), QStringLiteral("0004")), 640, 360,
        [](int x, int) {
            return std::array<float, 3>{float(x) / 640, 0.18f, 0.0f};
        });
    auto* batch = part<BatchController>(w_.get(), "BatchController");
    auto* service = part<ThumbnailService>(w_.get(), "ThumbnailService");
    QVERIFY(!script_cell(Qt::DecorationRole).isValid());
    QCOMPARE(script_cell(Qt::ToolTipRole).toString(), nk_);

    Q_EMIT batch->frame_rendered(0, 4, 2);
    QTRY_VERIFY(script_cell(Qt::DecorationRole).isValid());
    const QPixmap small = script_cell(Qt::DecorationRole).value<QPixmap>();
    // 640 × 360 keeps its 16:9 shape at 48 wide: 48 × 27.
    QCOMPARE(small.size(), QSize(48, 27));
    // Green 0.18 everywhere: sRGB 118.
    QVERIFY(std::abs(qGreen(small.toImage().pixel(24, 13)) - 118) <= 1);
    const QString tip = script_cell(Qt::ToolTipRole).toString();
    QVERIFY(tip.startsWith(QStringLiteral("<img src=\"data:image/png;base64,")));
    QVERIFY(tip.contains(QStringLiteral("width=\"320\" height=\"180\"")));
    QVERIFY(tip.endsWith(nk_.toHtmlEscaped()));
    // The tooltip's rich text really shows the picture: drawn as a tooltip draws it.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setHtml(tip);
    QImage drawn(doc.size().toSize(), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    doc.drawContents(&painter);
    painter.end();
    QVERIFY(drawn.width() >= 320 && drawn.height() >= 180);
    QVERIFY(std::abs(qGreen(drawn.pixel(160, 90)) - 118) <= 1);
    // At x 160 of the 320-wide picture, the source's x is about 320 of 640, so linear red 0.5
    // shows as sRGB 188.
    QVERIFY(std::abs(qRed(drawn.pixel(160, 90)) - 188) <= 2); // linear 0.5
    // A report without a frame number reads nothing.
    const int started = service->started_count();
    Q_EMIT batch->frame_rendered(0, std::nullopt, 3);
    // started_count counts the reads the service starts; unchanged means the report was ignored.
    QCOMPARE(service->started_count(), started);

    QAction* on = part<QAction>(w_.get(), "ThumbnailsAction");
    QVERIFY(on->isChecked());
    on->trigger();
    QVERIFY(!script_cell(Qt::DecorationRole).isValid());
    QCOMPARE(script_cell(Qt::ToolTipRole).toString(), nk_);
    Q_EMIT batch->frame_rendered(0, 4, 4);
    QCOMPARE(service->started_count(), started);
    // Kept for the next start.
    w_.reset();
    w_ = std::make_unique<Main>();
    QVERIFY(!part<QAction>(w_.get(), "ThumbnailsAction")->isChecked());
    // The off state was stored and the new window reads it; turning it back on keeps thumbnails on
    // for later tests.
    part<QAction>(w_.get(), "ThumbnailsAction")->trigger();
}

// The command set in the settings runs without a shell with its placeholders filled per word;
// one that cannot start says so on the status bar.
void TestRowThumbnails::viewer_command_gets_the_frames() {
    const QString viewer = dir_->filePath(QStringLiteral("viewer.sh"));
    const QString out = dir_->filePath(QStringLiteral("argv.txt"));
    QFile f(viewer);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script writes each argument on its own line into a temporary file and then moves it into
    // place, so the wait below never sees a half-written list.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv "
            "\"$0.tmp\" \"" +
            QFile::encodeName(out) + "\"\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // {printf} becomes the pattern with %04d, {first} and {last} the script's 3 and 5, and {file}
    // the first frame's path.
    prompter_.text_answer = viewer + QStringLiteral(" {printf} -in {first} -out {last} {file}");
    trigger(w_.get(), "ViewerAction");
    QCOMPARE(prompter_.boxes.size(), 1);
    QVERIFY(prompter_.boxes[0].text.contains(QStringLiteral("{sequence}")));
    QVERIFY(context_pick(t(), 0, QStringLiteral("在查看器中打开")));
    QTRY_VERIFY(QFile::exists(out));
    QFile r(out);
    QVERIFY(r.open(QIODevice::ReadOnly));
    QCOMPARE(
        QString::fromUtf8(r.readAll()).split(u'\n', Qt::SkipEmptyParts),
        (QStringList{dir_->filePath(QStringLiteral("my renders/shot.%04d.exr")), "-in", "3", "-out",
                     "5", dir_->filePath(QStringLiteral("my renders/shot.0003.exr"))}));
    // With a viewer set, the desktop opener is not used.
    QVERIFY(opened_.isEmpty());

    prompter_.text_answer = dir_->filePath(QStringLiteral("no-such-viewer")) + " {file}";
    trigger(w_.get(), "ViewerAction");
    QVERIFY(context_pick(t(), 0, QStringLiteral("在查看器中打开")));
    QVERIFY2(status_message().startsWith(QStringLiteral("查看器无法启动：")),
             qPrintable(status_message()));
    QVERIFY(opened_.isEmpty());
    // Clears the viewer command; the next test expects none to be set.
    prompter_.text_answer = QString();
    trigger(w_.get(), "ViewerAction");
}

// With no viewer set the first frame goes to the desktop's default application, once it
// exists.
void TestRowThumbnails::without_viewer_the_first_frame_goes_to_the_desktop() {
    const QString first = QString(pattern_).replace(QStringLiteral("####"), QStringLiteral("0003"));
    QVERIFY(context_pick(t(), 0, QStringLiteral("在查看器中打开")));
    QVERIFY(opened_.isEmpty());
    // Frame 3 does not exist yet, so nothing is opened and the status bar names the missing file.
    QCOMPARE(status_message(), QStringLiteral("第一帧文件不存在：%1").arg(first));
    test::write_linear_exr(first, 8, 8, [](int, int) { return std::array<float, 3>{}; });
    QVERIFY(context_pick(t(), 0, QStringLiteral("在查看器中打开")));
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(first)});
}

MORVANE_TEST_MAIN(TestRowThumbnails, QApplication)
#include "test_row_thumbnails.moc"
