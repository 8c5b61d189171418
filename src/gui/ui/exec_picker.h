#pragma once

#include <QFrame>
#include <QLineEdit>

class QMimeData;

namespace morvane {

// The Nuke executable field: takes drops of an .exe or a Windows shortcut (.lnk).
class ExecLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ExecLineEdit(QWidget* parent = nullptr);

    // Whether a drag carries something the field takes: its first URL names an .exe or .lnk.
    static bool _ok(const QMimeData* data);
    // Sets the highlight property and makes the style sheet react at once.
    void _set_drag_state(bool over);

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

Q_SIGNALS:
    void dropped(const QString& path, const QString& args);
};

// The card around the executable field; the whole card is a drop zone for the field.
class ExecDropCard : public QFrame {
    Q_OBJECT
public:
    explicit ExecDropCard(ExecLineEdit* edit, QWidget* parent = nullptr);
    ExecLineEdit* edit;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace morvane
