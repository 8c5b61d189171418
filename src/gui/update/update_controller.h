#pragma once

#include "core/update/update_check_worker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

class QAbstractButton;
class QMainWindow;
class QMessageBox;
class QThread;

namespace morvane {

class UpdateToast;

// The version check of the main window: starts the request on its own thread and tells the
// user by toast, status-bar message or message box, silently or on request.
class UpdateController : public QObject {
    Q_OBJECT
public:
    explicit UpdateController(QMainWindow* window);
    // Stops a check still under way without waiting for the network.
    ~UpdateController() override;

    // Starts a check unless one is running; silent checks speak only of a newer version.
    void check_for_updates(bool silent = false);

    void _on_update_result(const QVariantMap& reply);
    void _on_update_failed(const QString& message);
    // The modal "new version" box; "立即下载" hands the link to the desktop.
    void _show_update_dialog(const QString& latest, const QString& notes, const QString& link);
    // The toast, or a status-bar message when there is no link.
    void _show_update_toast(const QString& latest, const QString& notes, const QString& link);
    // Opens an http or https link in the browser; anything else is ignored.
    void _open_update_link(const QString& link);
    void _clear_update_worker();

    QPointer<QThread> _update_thread;
    UpdateCheckWorker* _update_worker = nullptr; // only a handle: it lives on the check thread
    QPointer<UpdateToast> _update_toast;
    bool _silent_update_check = false;

    // Time-out handed to each worker; tests shorten it.
    int update_timeout_ms = UPDATE_TIMEOUT_MS;
    // Runs the "new version" box and gives the button clicked (null when closed otherwise).
    // Tests replace it so that no modal box waits for a user.
    std::function<QAbstractButton*(QMessageBox&)> exec_update_box;

private:
    QMainWindow* window_;
};

} // namespace morvane
