// The version check as the main window runs it: modes, boxes, toast, link and shutdown.
#include "common/test_env.h"
#include "core/settings/settings_store.h"
#include "fake_update_server.h"
#include "gui/ui/desktop.h"
#include "gui/ui/prompter.h"
#include "gui/update/update_controller.h"
#include "gui/update/update_toast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QThread>
#include <QtTest>

using namespace morvane;
using morvane::test::FakeUpdateServer;

namespace {

// Records every box instead of showing it.
class RecordingPrompter : public Prompter {
public:
    // kind holds the name of the Prompter method that was called.
    struct Call {
        QString kind, title, text;
    };
    QList<Call> calls;

    // Every question is answered No, so any flow that asks takes its refusing branch.
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override {
        calls.append({QStringLiteral("question"), title, text});
        return QMessageBox::No;
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        calls.append({QStringLiteral("information"), title, text});
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        calls.append({QStringLiteral("warning"), title, text});
    }
    void critical(QWidget*, const QString& title, const QString& text) override {
        calls.append({QStringLiteral("critical"), title, text});
    }
};

// What the "new version" box looked like when it would have been shown.
struct BoxSeen {
    // Filled in by the exec_update_box hook in make_controller, in place of running the box.
    QString title, text, informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat text_format = Qt::AutoText;
    Qt::TextFormat informative_format = Qt::AutoText;
    QStringList buttons; // "text:role"
};

} // namespace

// Drives UpdateController against FakeUpdateServer, with the prompter and the desktop opener
// swapped for recorders and the new-version box replaced by a hook, so nothing blocks and no
// browser opens.
class TestUpdateController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void explicit_outcomes_data();
    void explicit_outcomes();
    void silent_outcomes_data();
    void silent_outcomes();
    void second_press_is_refused();
    void press_during_silent_check_stays_silent();
    void dialog_box_and_choice_data();
    void dialog_box_and_choice();
    void dialog_notes_data();
    void dialog_notes();
    void open_link_data();
    void open_link();
    void toast_layout_and_placement_data();
    void toast_layout_and_placement();
    void long_notes_are_cut_data();
    void long_notes_are_cut();
    void toast_buttons_data();
    void toast_buttons();
    void toast_closes_by_itself();
    void newer_toast_replaces_older();
    void exit_during_stalled_check_data();
    void exit_during_stalled_check();

private:
    void point_at(const QByteArray& path);
    UpdateController* make_controller();
    void wait_idle();
    QList<UpdateToast*> toasts() const;

    // Shared by every test function; it listens once, in initTestCase, with the standard replies
    // installed.
    FakeUpdateServer server_;
    RecordingPrompter prompter_;
    // URLs handed to the desktop opener; the hook reports success without opening anything.
    QList<QUrl> opened_;
    QList<BoxSeen> boxes_;
    QString box_choice_; // text of the button the fake box clicks; empty closes it
    // Guarded pointers, because exit_during_stalled_check deletes the controller and the window
    // itself before cleanup runs.
    QPointer<QMainWindow> window_;
    QPointer<UpdateController> ctl_;
};

void TestUpdateController::initTestCase() {
    // listen must succeed before point_at can build URLs, since the port is only known after
    // binding.
    QVERIFY(server_.listen());
    test::install_standard_replies(server_);
    // These hooks are global; cleanupTestCase resets them so nothing keeps pointing into this
    // object afterwards.
    set_prompter(&prompter_);
    set_desktop_opener([this](const QUrl& url) {
        opened_.append(url);
        return true;
    });
}

void TestUpdateController::cleanupTestCase() {
    set_prompter(nullptr);
    set_desktop_opener({});
}

void TestUpdateController::init() {
    // init runs before every data row, so each row starts with empty records and a fresh window
    // and controller.
    prompter_.calls.clear();
    opened_.clear();
    boxes_.clear();
    box_choice_.clear();
    server_.requests.clear();
    window_ = new QMainWindow;
    window_->resize(900, 650);
    // statusBar() creates the bar on its first call, so the controller's status messages have
    // somewhere to appear.
    window_->statusBar();
    window_->show();
    ctl_ = make_controller();
}

void TestUpdateController::cleanup() {
    // Deleting the window takes its child toasts with it; the "window alone" row of
    // exit_during_stalled_check relies on it taking the controller too.
    delete window_;
}

UpdateController* TestUpdateController::make_controller() {
    auto* ctl = new UpdateController(window_);
    // Short enough to keep stalled checks quick, long enough for a loaded machine.
    ctl->update_timeout_ms = 1500;
    // Records what the box looks like and returns the button whose text equals box_choice_; when
    // none matches it returns null, which the "closed otherwise" row treats as closing the box.
    ctl->exec_update_box = [this](QMessageBox& box) -> QAbstractButton* {
        BoxSeen seen;
        seen.title = box.windowTitle();
        seen.text = box.text();
        seen.informative = box.informativeText();
        seen.icon = box.icon();
        seen.text_format = box.textFormat();
        // The informative label's format is read from the label itself, found by its object name.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            seen.informative_format = label->textFormat();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box.buttons()) {
            // %2 is the numeric button role, so the later button records as "稍后:1" for RejectRole.
            seen.buttons << QStringLiteral("%1:%2").arg(b->text()).arg(box.buttonRole(b));
            if (b->text() == box_choice_)
                chosen = b;
        }
        boxes_.append(seen);
        return chosen;
    };
    return ctl;
}

void TestUpdateController::point_at(const QByteArray& path) {
    auto settings = open_settings();
    settings->setValue(QLatin1String(keys::UPDATE_CHECK_URL),
                       QString::fromLatin1(server_.url(path + "?product_id=velmorine")));
    // sync writes the value out, so the controller sees the new URL when it opens the settings
    // itself.
    settings->sync();
}

void TestUpdateController::wait_idle() {
    // The controller clears _update_thread once a check ends; 10 s leaves ample room beyond the
    // 1.5 s timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!ctl_->_update_thread, 10000);
}

QList<UpdateToast*> TestUpdateController::toasts() const {
    // Only visible toasts count, so one that has closed but is not yet deleted is left out.
    QList<UpdateToast*> visible;
    for (UpdateToast* t : window_->findChildren<UpdateToast*>())
        if (t->isVisible())
            visible << t;
    return visible;
}

void TestUpdateController::explicit_outcomes_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("kind"); // "dialog" for the new-version box
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pattern"); // the whole text, as a regular expression

    // escape turns fixed text into a pattern that matches only itself, while network error rows
    // keep raw ".*" for their varying parts.
    const auto exact = [](const QString& s) { return QRegularExpression::escape(s); };
    const QString failed = QStringLiteral("检查更新失败");
    const QString check = QStringLiteral("检查更新");
    // Every failure text starts with this prefix and a newline, followed by the error's own
    // message.
    const QString prefix = exact(QStringLiteral("无法连接版本服务器：\n"));
    QTest::newRow("newer") << QByteArray("/newer") << "dialog" << QStringLiteral("发现新版本")
                           << exact(QStringLiteral("发现 Morvane v3.7"));
    QTest::newRow("redirected") << QByteArray("/redirect") << "dialog"
                                << QStringLiteral("发现新版本")
                                << exact(QStringLiteral("发现 Morvane v3.7"));
    QTest::newRow("same") << QByteArray("/same") << "information" << check
                          << exact(QStringLiteral(
                                 "当前已是最新版本。\n\n当前版本：v3.6\n最新版本：v3.6"));
    QTest::newRow("status case") << QByteArray("/status_case") << "information" << check
                                 << exact(QStringLiteral("暂时没有获取到版本信息，请稍后再试。"));
    QTest::newRow("array") << QByteArray("/array") << "warning" << failed
                           << prefix + exact(QStringLiteral("版本接口返回格式异常"));
    QTest::newRow("bare string") << QByteArray("/string") << "warning" << failed
                                 << prefix + exact(QStringLiteral("版本接口返回格式异常"));
    // After the prefix comes the JSON parser's own message for the truncated object.
    QTest::newRow("invalid json") << QByteArray("/invalid") << "warning" << failed
                                  << prefix + QStringLiteral("unterminated object");
    // The fake server's reason phrase appears at the end of the network error text.
    QTest::newRow("404") << QByteArray("/not_found") << "warning" << failed
                         << prefix + QStringLiteral("Error transferring .* Not Found");
    QTest::newRow("500") << QByteArray("/server_error") << "warning" << failed
                         << prefix + QStringLiteral("Error transferring .* Internal Server Error");
    // The 1500 ms timeout from make_controller is shown as "1.5 s".
    QTest::newRow("stalled") << QByteArray("/stall") << "warning" << failed
                             << prefix + QStringLiteral("Connection timed out after 1.5 s.*");
}

void TestUpdateController::explicit_outcomes() {
    QFETCH(QByteArray, path);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, pattern);
    point_at(path);
    ctl_->check_for_updates();
    // The progress message is set as soon as the check starts, before any reply has arrived.
    QCOMPARE(window_->statusBar()->currentMessage(), QStringLiteral("正在检查更新..."));
    QVERIFY(!ctl_->_silent_update_check);
    wait_idle();
    // Exactly one visible outcome is allowed: either a prompter call or the box hook, never both.
    QTRY_COMPARE(prompter_.calls.size() + boxes_.size(), 1);

    // anchoredPattern forces a match over the whole text, and DotMatchesEverythingOption lets ".*"
    // run across line breaks.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                                QRegularExpression::DotMatchesEverythingOption);
    if (kind == QLatin1String("dialog")) {
        QCOMPARE(boxes_[0].title, title);
        QVERIFY2(re.match(boxes_[0].text).hasMatch(), qPrintable(boxes_[0].text));
    } else {
        QCOMPARE(prompter_.calls[0].kind, kind);
        QCOMPARE(prompter_.calls[0].title, title);
        QVERIFY2(re.match(prompter_.calls[0].text).hasMatch(), qPrintable(prompter_.calls[0].text));
    }
    QVERIFY(toasts().isEmpty());
    // value(0) yields an empty Request if nothing arrived, so the compare fails instead of
    // crashing.
    QCOMPARE(server_.requests.value(0).headers.value("user-agent"), QByteArray("Talvique/3.6"));
}

// Silently, only a newer version with a link brings up a toast; a newer version without a link is
// announced in the status bar, and every other outcome, errors and timeouts included, leaves no
// trace.
void TestUpdateController::silent_outcomes_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("toast");
    QTest::addColumn<QString>("status");
    QTest::newRow("newer with link") << QByteArray("/newer") << true << QString();
    QTest::newRow("newer without link")
        << QByteArray("/newer_no_link") << false
        << QStringLiteral("发现新版本 v3.7，请前往 Ostrevan网站下载。");
    QTest::newRow("same") << QByteArray("/same") << false << QString();
    QTest::newRow("status case") << QByteArray("/status_case") << false << QString();
    QTest::newRow("array") << QByteArray("/array") << false << QString();
    QTest::newRow("404") << QByteArray("/not_found") << false << QString();
    QTest::newRow("stalled") << QByteArray("/stall") << false << QString();
}

void TestUpdateController::silent_outcomes() {
    QFETCH(QByteArray, path);
    QFETCH(bool, toast);
    QFETCH(QString, status);
    point_at(path);
    ctl_->check_for_updates(true);
    QVERIFY(ctl_->_silent_update_check);
    // A silent check shows no progress message.
    QCOMPARE(window_->statusBar()->currentMessage(), QString());
    wait_idle();
    // Handles events that are still queued after the worker thread has finished, before the
    // outcome is checked.
    QCoreApplication::processEvents();
    if (toast) {
        QTRY_COMPARE(toasts().size(), 1);
        QCOMPARE(ctl_->_update_toast.data(), toasts()[0]);
        QCOMPARE(toasts()[0]->download_link, QStringLiteral("https://example.invalid/dl"));
    } else {
        QVERIFY(toasts().isEmpty());
        QVERIFY(!ctl_->_update_toast);
    }
    QCOMPARE(window_->statusBar()->currentMessage(), status);
    QCOMPARE(prompter_.calls.size(), 0);
    QCOMPARE(boxes_.size(), 0);
}

void TestUpdateController::second_press_is_refused() {
    point_at("/stall");
    ctl_->check_for_updates();
    // Waiting for the request makes sure the stalled check is in flight before the second press.
    QTRY_COMPARE(server_.requests.size(), 1);
    ctl_->check_for_updates();
    // A second explicit press while busy brings up the please-wait box and sends no second
    // request.
    QCOMPARE(prompter_.calls.size(), 1);
    QCOMPARE(prompter_.calls[0].kind, QStringLiteral("information"));
    QCOMPARE(prompter_.calls[0].title, QStringLiteral("检查更新"));
    QCOMPARE(prompter_.calls[0].text, QStringLiteral("正在检查更新，请稍候。"));
    // The controller is still running the explicit check, so it must not switch to silent mode.
    ctl_->check_for_updates(true); // a silent refusal says nothing
    QCOMPARE(prompter_.calls.size(), 1);
    QVERIFY(!ctl_->_silent_update_check);

    wait_idle();
    // The original explicit check still reports its own timeout once it ends.
    QTRY_COMPARE(prompter_.calls.size(), 2);
    QCOMPARE(prompter_.calls[1].title, QStringLiteral("检查更新失败"));
    QCOMPARE(server_.requests.size(), 1);
}

void TestUpdateController::press_during_silent_check_stays_silent() {
    point_at("/stall");
    ctl_->check_for_updates(true);
    QTRY_COMPARE(server_.requests.size(), 1);
    // An explicit press during a silent check gets the busy box but leaves the running check
    // silent, so its timeout shows nothing.
    ctl_->check_for_updates();
    QCOMPARE(prompter_.calls.size(), 1);
    QCOMPARE(prompter_.calls[0].text, QStringLiteral("正在检查更新，请稍候。"));
    wait_idle();
    QCoreApplication::processEvents();
    QCOMPARE(prompter_.calls.size(), 1); // the stalled silent check failed quietly

    // Once idle, a new check starts and runs in its own mode.
    point_at("/same");
    ctl_->check_for_updates();
    wait_idle();
    QTRY_COMPARE(prompter_.calls.size(), 2);
    QVERIFY(prompter_.calls[1].text.startsWith(QStringLiteral("当前已是最新版本。")));
}

void TestUpdateController::dialog_box_and_choice_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    // The http row shows that plain http links open as well as https ones.
    QTest::newRow("download") << QStringLiteral("立即下载") << "https://example.invalid/dl" << true;
    QTest::newRow("download http")
        << QStringLiteral("立即下载") << "http://example.invalid/" << true;
    QTest::newRow("later") << QStringLiteral("稍后") << "https://example.invalid/dl" << false;
    QTest::newRow("closed otherwise") << QString() << "https://example.invalid/dl" << false;
    // With an empty link or a non-web scheme, pressing download opens nothing.
    QTest::newRow("download, no link") << QStringLiteral("立即下载") << "" << false;
    QTest::newRow("download, not web")
        << QStringLiteral("立即下载") << "ftp://example.invalid/" << false;
}

void TestUpdateController::dialog_box_and_choice() {
    QFETCH(QString, choice);
    QFETCH(QString, link);
    QFETCH(bool, opens);
    box_choice_ = choice;
    // Markup in the notes must appear literally: both labels are plain text, so "<b>bold</b>"
    // shows as typed.
    ctl_->_show_update_dialog(QStringLiteral("3.7"), QStringLiteral("<b>bold</b>"), link);
    QCOMPARE(boxes_.size(), 1);
    const BoxSeen& box = boxes_[0];
    QCOMPARE(box.title, QStringLiteral("发现新版本"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.text, QStringLiteral("发现 Morvane v3.7"));
    QCOMPARE(box.informative, QStringLiteral("当前版本：v3.6\n\n更新说明：\n<b>bold</b>"));
    QCOMPARE(box.text_format, Qt::PlainText);
    QCOMPARE(box.informative_format, Qt::PlainText);
    // Download comes first with AcceptRole, and later comes second with RejectRole.
    QCOMPARE(box.buttons, (QStringList{QStringLiteral("立即下载:%1").arg(QMessageBox::AcceptRole),
                                       QStringLiteral("稍后:%1").arg(QMessageBox::RejectRole)}));
    QCOMPARE(opened_.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(opened_[0], QUrl(link));
}

void TestUpdateController::dialog_notes_data() {
    QTest::addColumn<QVariant>("notes");
    QTest::addColumn<QString>("shown");
    const QString head = QStringLiteral("当前版本：v3.6\n\n更新说明：\n");
    // Each <br> spelling, in any case and with or without a slash, becomes a newline, while other
    // whitespace is kept as is.
    QTest::newRow("breaks first") << QVariant(
                                         QStringLiteral("<br><BR />\n  \n First words<br/>second"))
                                  << head + "\n\n\n  \n First words\nsecond";
    // Notes made only of spaces leave nothing after the heading, whereas absent notes get a
    // placeholder.
    QTest::newRow("blanks") << QVariant(QStringLiteral("   ")) << head;
    QTest::newRow("missing") << QVariant() << head + QStringLiteral("暂无更新说明");
}

void TestUpdateController::dialog_notes() {
    QFETCH(QVariant, notes);
    QFETCH(QString, shown);
    QVariantMap reply{{QStringLiteral("status"), QStringLiteral("success")},
                      {QStringLiteral("latest_version"), QStringLiteral("3.6.0")}};
    if (notes.isValid())
        reply.insert(QStringLiteral("release_notes"), notes);
    // The parsed reply is fed in directly, without the network; here "3.6.0" against the current
    // 3.6 still brings up the new-version box.
    ctl_->_on_update_result(reply);
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_[0].text, QStringLiteral("发现 Morvane v3.6.0"));
    QCOMPARE(boxes_[0].informative, shown);
}

void TestUpdateController::open_link_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    // Only http and https links open, and the scheme is compared without regard to case.
    QTest::newRow("https") << "https://example.invalid/dl?x=1" << true;
    QTest::newRow("http") << "http://example.invalid/" << true;
    QTest::newRow("capital scheme") << "HTTPS://example.invalid/" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("ftp") << "ftp://example.invalid/" << false;
    QTest::newRow("file") << "file:///bin/sh" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("bare path") << "/usr/bin/env" << false;
    QTest::newRow("plain words") << "see website" << false;
}

void TestUpdateController::open_link() {
    QFETCH(QString, link);
    QFETCH(bool, opens);
    ctl_->_open_update_link(link);
    QCOMPARE(opened_.size(), opens ? 1 : 0);
    if (opens)
        QVERIFY(opened_[0].scheme() == QLatin1String("http") ||
                opened_[0].scheme() == QLatin1String("https"));
}

void TestUpdateController::toast_layout_and_placement_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("small");
    QTest::newRow("normal window") << QSize(900, 650) << false;
    QTest::newRow("small window") << QSize(200, 120) << true;
}

void TestUpdateController::toast_layout_and_placement() {
    QFETCH(QSize, window);
    QFETCH(bool, small);
    // A minimum of 1×1 lets the window shrink below its layout's size down to 200×120.
    window_->setMinimumSize(1, 1);
    window_->resize(window);
    // QTRY waits until the window system has applied the resize to the shown window.
    QTRY_COMPARE(window_->size(), window);
    auto* toast = new UpdateToast(window_, QStringLiteral("3.7"),
                                  QStringLiteral("<br>\n  First line <b>x</b><br>more"),
                                  QStringLiteral("https://example.invalid/dl"));
    toast->show_toast();

    QVERIFY(!toast->isWindow());
    QCOMPARE(toast->parentWidget(), window_.data());
    QVERIFY(toast->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(toast->objectName(), QStringLiteral("UpdateToast"));
    QCOMPARE(toast->width(), 330);
    auto* title = toast->findChild<QLabel*>(QStringLiteral("UpdateToastTitle"));
    auto* text = toast->findChild<QLabel*>(QStringLiteral("UpdateToastText"));
    QVERIFY(title && text);
    QCOMPARE(title->text(), QStringLiteral("发现新版本 v3.7"));
    // The leading break and spaces are dropped and only the first line of the notes is kept,
    // markup still as text, followed by the current version on its own line.
    QCOMPARE(text->text(), QStringLiteral("First line <b>x</b>\n当前版本 v3.6"));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QVERIFY(text->wordWrap());
    const QMargins margins = toast->layout()->contentsMargins();
    QCOMPARE(margins, QMargins(14, 12, 14, 12));
    QCOMPARE(toast->layout()->spacing(), 8);

    // Button row: stretch, "稍后", "立即下载".
    auto* later = toast->findChild<QPushButton*>(QStringLiteral("ToastLaterButton"));
    auto* download = toast->findChild<QPushButton*>(QStringLiteral("ToastDownloadButton"));
    QVERIFY(later && download);
    QCOMPARE(later->text(), QStringLiteral("稍后"));
    QCOMPARE(download->text(), QStringLiteral("立即下载"));
    QVERIFY(later->x() < download->x());
    QVERIFY(title->y() < text->y() && text->y() < later->y());

    const QString style = toast->styleSheet();
    for (const char* rule : {"QFrame#UpdateToast { background: #0f172a; border: 1px solid #38bdf8; "
                             "border-radius: 12px; }",
                             "QPushButton#ToastDownloadButton { background: #0ea5e9; color: "
                             "#020617; border: 1px solid #38bdf8; }",
                             "QPushButton#ToastLaterButton { background: transparent; color: "
                             "#cbd5e1; border: 1px solid #334155; }"})
        QVERIFY2(style.contains(QLatin1String(rule)), rule);

    // In a normal window the toast sits 18 px from the right edge and 18 + 24 px from the bottom,
    // so at 900×650 x = 900 − 330 − 18 = 552; in the small window it is pinned at (18, 18).
    const QPoint expected =
        small ? QPoint(18, 18)
              : QPoint(window.width() - 330 - 18, window.height() - toast->height() - 18 - 24);
    QCOMPARE(toast->pos(), expected);
    QVERIFY(toast->isVisible());
}

void TestUpdateController::long_notes_are_cut_data() {
    QTest::addColumn<QString>("notes");
    // A single 10-million-character word has no breaks, so it tests the character limit; the
    // 100,000 short lines test the line limit.
    QTest::newRow("one 10 MB word") << QString(10'000'000, u'w');
    QStringList many;
    for (int i = 0; i < 100'000; ++i)
        many << QStringLiteral("line %1").arg(i);
    QTest::newRow("100000 lines") << many.join(QStringLiteral("<br>"));
}

void TestUpdateController::long_notes_are_cut() {
    QFETCH(QString, notes);
    // The fake box lays itself out as a shown one would.
    const auto exec_box = ctl_->exec_update_box;
    ctl_->exec_update_box = [exec_box](QMessageBox& box) {
        box.adjustSize();
        return exec_box(box);
    };
    // Both views together must finish within 3 s, so neither may lay out the full text.
    QElapsedTimer clock;
    clock.start();
    ctl_->_show_update_dialog(QStringLiteral("3.7"), notes, QStringLiteral("https://x.invalid/"));
    ctl_->_show_update_toast(QStringLiteral("3.7"), notes, QStringLiteral("https://x.invalid/"));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(boxes_.size(), 1);
    const QString head = QStringLiteral("当前版本：v3.6\n\n更新说明：\n");
    QVERIFY(boxes_[0].informative.startsWith(head));
    const QString shown = boxes_[0].informative.mid(head.size());
    // The cut keeps at most 2000 characters plus the ellipsis, and at most 40 lines.
    QVERIFY(shown.endsWith(u'…'));
    QVERIFY(shown.size() <= 2001);
    QVERIFY(shown.count(u'\n') <= 39);
    QCOMPARE(toasts().size(), 1);
    const auto* text = toasts()[0]->findChild<QLabel*>(QStringLiteral("UpdateToastText"));
    QVERIFY(text);
    // The toast applies the same limit to the notes and still adds the current-version line after
    // them.
    QVERIFY(text->text().size() <= 2001 + QStringLiteral("\n当前版本 v3.6").size());
    QVERIFY(text->text().endsWith(QStringLiteral("\n当前版本 v3.6")));
}

void TestUpdateController::toast_buttons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    QTest::newRow("download") << "ToastDownloadButton"
                              << "https://example.invalid/dl" << true;
    QTest::newRow("later") << "ToastLaterButton"
                           << "https://example.invalid/dl" << false;
    QTest::newRow("download, not web") << "ToastDownloadButton"
                                       << "mailto:a@example.invalid" << false;
}

void TestUpdateController::toast_buttons() {
    QFETCH(QString, button);
    QFETCH(QString, link);
    QFETCH(bool, opens);
    ctl_->_show_update_toast(QStringLiteral("3.7"), QStringLiteral("notes"), link);
    // The guarded pointer turns null once the toast deletes itself on close.
    QPointer<UpdateToast> toast = ctl_->_update_toast.data();
    QVERIFY(toast);
    QVERIFY(toast->isVisible());
    QSignalSpy requested(toast.data(), &UpdateToast::download_requested);
    toast->findChild<QPushButton*>(button)->click();
    // Later emits nothing, while download emits the link as given, even a non-web one, which the
    // controller then refuses to open.
    QCOMPARE(requested.size(), button == QLatin1String("ToastDownloadButton") ? 1 : 0);
    if (!requested.isEmpty())
        QCOMPARE(requested[0][0].toString(), link);
    // Either button closes the toast, which deletes itself on close, and the controller's pointer
    // clears with it.
    QTRY_VERIFY(!toast);
    QVERIFY(!ctl_->_update_toast);
    QCOMPARE(opened_.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(opened_[0], QUrl(link));
}

void TestUpdateController::toast_closes_by_itself() {
    QPointer<UpdateToast> toast =
        new UpdateToast(window_, QStringLiteral("3.7"), QString(), QStringLiteral("https://x/"));
    // The short delay is set before the toast is shown, so the self-close happens within QTRY's
    // default wait.
    toast->close_after_ms = 50;
    toast->show_toast();
    QVERIFY(toast->isVisible());
    QTRY_VERIFY(!toast);
}

void TestUpdateController::newer_toast_replaces_older() {
    const QString link = QStringLiteral("https://example.invalid/dl");
    ctl_->_show_update_toast(QStringLiteral("3.7"), QStringLiteral("a"), link);
    QPointer<UpdateToast> first = ctl_->_update_toast.data();
    // Showing a second toast closes the first, so only one is visible and _update_toast points at
    // the newest.
    ctl_->_show_update_toast(QStringLiteral("3.8"), QStringLiteral("b"), link);
    QTRY_VERIFY(!first);
    QCOMPARE(toasts().size(), 1);
    QCOMPARE(toasts()[0], ctl_->_update_toast.data());
    QCOMPARE(toasts()[0]->findChild<QLabel*>(QStringLiteral("UpdateToastTitle"))->text(),
             QStringLiteral("发现新版本 v3.8"));
}

void TestUpdateController::exit_during_stalled_check_data() {
    QTest::addColumn<bool>("controller_first");
    QTest::addColumn<bool>("wait_for_request");
    // The rows delete the controller and then the window, the window alone, or the window alone
    // before the request has even reached the server.
    QTest::newRow("controller, then window") << true << true;
    QTest::newRow("window alone") << false << true;
    QTest::newRow("right after start") << false << false;
}

void TestUpdateController::exit_during_stalled_check() {
    QFETCH(bool, controller_first);
    QFETCH(bool, wait_for_request);
    point_at("/stall");
    // 8 s is far beyond the 3 s limit below, so a shutdown that waited for the stalled request
    // would fail.
    ctl_->update_timeout_ms = 8000;
    ctl_->check_for_updates();
    if (wait_for_request)
        QTRY_COMPARE(server_.requests.size(), 1);
    // A guarded pointer lets the test see the worker thread deleted along with the controller.
    QPointer<QThread> thread = ctl_->_update_thread.data();
    QVERIFY(thread && thread->isRunning());

    QElapsedTimer clock;
    clock.start();
    if (controller_first)
        delete ctl_;
    delete window_;
    QVERIFY2(clock.elapsed() < 3000, "closing waited for the network");
    // The thread object must already be gone when deletion returns.
    QVERIFY(!thread);
    // Nothing may arrive later for the objects that are gone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(prompter_.calls.size(), 0);
}

MORVANE_TEST_MAIN(TestUpdateController, QApplication)
#include "test_update_controller.moc"
