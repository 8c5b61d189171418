#pragma once

#include <QFrame>
#include <QString>

namespace morvane {

// The small "new version" card in the bottom-right corner of the main window.
class UpdateToast : public QFrame {
    Q_OBJECT
public:
    UpdateToast(QWidget* parent, const QString& latest, const QString& notes,
                const QString& download_link);

    // Sizes the toast, places it in the parent's bottom-right corner, shows it and closes it
    // after close_after_ms.
    void show_toast();

    QString download_link;
    // How long the toast stays up; tests shorten it.
    int close_after_ms = 14000;

Q_SIGNALS:
    void download_requested(const QString& link);
};

} // namespace morvane
