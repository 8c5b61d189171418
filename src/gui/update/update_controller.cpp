/*
 * Runs one update check at a time. check_for_updates creates a thread and a worker, wires the
 * worker's finished and failed signals to the two result handlers and to cleanup, and records the
 * silent flag that those handlers read later. A reply without a version is reported only for a
 * check that was not silent. A newer version opens a toast when silent and a modal box otherwise.
 * Otherwise an up-to-date box appears, again only for a check that was not silent. Both the box's
 * download button and the toast's signal lead to _open_update_link.
 */
#include "gui/update/update_controller.h"

#include "core/app_info.h"
#include "core/update/update_reply.h"
#include "core/update/version.h"
#include "gui/ui/desktop.h"
#include "gui/ui/prompter.h"
#include "gui/update/update_toast.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QUrl>

namespace morvane {

namespace {

// The default runner for the "new version" box; the box's own escape button decides what Esc
// returns.
QAbstractButton* exec_box(QMessageBox& box) {
    box.exec();
    return box.clickedButton();
}

} // namespace

UpdateController::UpdateController(QMainWindow* window)
    : QObject(window), exec_update_box(exec_box), window_(window) {}

UpdateController::~UpdateController() {
    // The QPointer is already null when the thread has finished and been deleted, so there is
    // nothing to stop.
    QThread* thread = _update_thread;
    if (!thread)
        return;
    // The worker waits on its thread's event loop, so quitting the loop ends the thread at
    // once; the worker is deleted on that thread as it finishes, which drops the request.
    thread->disconnect(this);
    // Disconnecting first keeps the finished lambda from calling back into a controller that is
    // being destroyed.
    thread->quit();
    // Qt requires a QThread to have stopped before it is destroyed, so wait() comes before the
    // delete.
    thread->wait();
    delete thread;
}

void UpdateController::check_for_updates(bool silent) {
    // Only a thread that is still running blocks a new check. A silent request for a second check
    // is dropped without any message.
    if (_update_thread && _update_thread->isRunning()) {
        if (!silent)
            prompter().information(window_, tr("检查更新"), tr("正在检查更新，请稍候。"));
        return;
    }
    // Set before the thread starts, because the result and failure handlers read this flag rather
    // than taking it as an argument.
    _silent_update_check = silent;
    if (!silent)
        window_->statusBar()->showMessage(tr("正在检查更新..."), 3000);

    // The thread is parented to the window. The worker has no parent, because Qt does not move an
    // object that has a parent to another thread.
    auto* thread = new QThread(window_);
    auto* worker = new UpdateCheckWorker(update_check_url());
    worker->set_timeout_ms(update_timeout_ms);
    worker->moveToThread(thread);
    _update_thread = thread;
    _update_worker = worker;

    // run() is started through the thread's started signal, so the request runs on the check
    // thread, not the GUI thread.
    connect(thread, &QThread::started, worker, &UpdateCheckWorker::run);
    connect(worker, &UpdateCheckWorker::finished, this, &UpdateController::_on_update_result);
    connect(worker, &UpdateCheckWorker::failed, this, &UpdateController::_on_update_failed);
    // Either outcome stops the thread's event loop. The thread then emits finished, which
    // schedules the deletion of the thread and clears the handles.
    connect(worker, &UpdateCheckWorker::finished, thread, &QThread::quit);
    connect(worker, &UpdateCheckWorker::failed, thread, &QThread::quit);
    connect(worker, &UpdateCheckWorker::finished, worker, &QObject::deleteLater);
    connect(worker, &UpdateCheckWorker::failed, worker, &QObject::deleteLater);
    // A thread told to quit before its worker reported still frees the worker on its way out.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A finished thread no longer blocks a new check, so the clearing of an older thread
    // can arrive after a newer one has started; it must leave the newer one alone.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (_update_thread == thread)
            _clear_update_worker();
    });
    thread->start();
}

void UpdateController::_on_update_result(const QVariantMap& reply) {
    const bool silent = _silent_update_check;
    const UpdateReply r = read_update_reply(reply);
    // A reply without a usable version never reaches the version comparison.
    if (!r.has_version) {
        if (!silent)
            prompter().information(window_, tr("检查更新"),
                                   tr("暂时没有获取到版本信息，请稍后再试。"));
        return;
    }
    // The displayed versions pass through shown_text, while the comparison uses r.latest as it is.
    if (is_newer_version(r.latest, QLatin1String(APP_VERSION))) {
        if (silent)
            _show_update_toast(r.latest, r.notes, r.link);
        else
            _show_update_dialog(r.latest, r.notes, r.link);
        return;
    }
    if (!silent)
        prompter().information(window_, tr("检查更新"),
                               tr("当前已是最新版本。\n\n当前版本：v%1\n最新版本：v%2")
                                   .arg(QLatin1String(APP_VERSION), shown_text(r.latest)));
}

void UpdateController::_on_update_failed(const QString& message) {
    // A failed silent check leaves no trace for the user.
    if (_silent_update_check)
        return;
    prompter().warning(window_, tr("检查更新失败"), tr("无法连接版本服务器：\n%1").arg(message));
}

void UpdateController::_show_update_dialog(const QString& latest, const QString& notes,
                                           const QString& link) {
    QMessageBox box(window_);
    box.setWindowTitle(tr("发现新版本"));
    box.setIcon(QMessageBox::Information);
    // Version and notes come from the service: plain text only.
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("发现 Morvane v%1").arg(shown_text(latest)));
    box.setInformativeText(
        tr("当前版本：v%1\n\n更新说明：\n%2")
            .arg(QLatin1String(APP_VERSION), shown_text(with_line_breaks(notes))));
    // The informative text has its own label, which setTextFormat does not reach. That label is
    // found by its object name and switched to plain text when it exists.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* download = box.addButton(tr("立即下载"), QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(tr("稍后"), QMessageBox::RejectRole);
    box.setDefaultButton(download);
    // Esc and closing the box count as "稍后", so only an explicit press of the download button
    // opens the link.
    box.setEscapeButton(later);
    // Falls back to the plain runner if a test has cleared exec_update_box.
    QAbstractButton* clicked = exec_update_box ? exec_update_box(box) : exec_box(box);
    if (clicked == download)
        _open_update_link(link);
}

void UpdateController::_show_update_toast(const QString& latest, const QString& notes,
                                          const QString& link) {
    // Without a link there is nothing for the toast's download button to open, so the message goes
    // to the status bar for 9 seconds instead.
    if (link.isEmpty()) {
        window_->statusBar()->showMessage(
            tr("发现新版本 v%1，请前往 Ostrevan网站下载。").arg(shown_text(latest)), 9000);
        return;
    }
    // The toast deletes itself on close, so closing the previous one keeps at most one toast on
    // the window.
    if (_update_toast)
        _update_toast->close();
    auto* toast = new UpdateToast(window_, latest, notes, link);
    connect(toast, &UpdateToast::download_requested, this, &UpdateController::_open_update_link);
    // The QPointer turns absent by itself when the toast is destroyed.
    _update_toast = toast;
    toast->show_toast();
}

void UpdateController::_open_update_link(const QString& link) {
    const QUrl url(link.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    open_on_desktop(url);
}

void UpdateController::_clear_update_worker() {
    // Clears only the handles; the thread and worker are deleted through their deleteLater
    // connections.
    _update_thread = nullptr;
    _update_worker = nullptr;
}

} // namespace morvane
