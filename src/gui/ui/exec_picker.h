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

    // The field's drag and drop handlers, also used by the card around it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

Q_SIGNALS:
    void dropped(const QString& path, const QString& args);

private:
    // Whether a drag carries something the field takes: its first URL names an .exe or .lnk.
    static bool accepts(const QMimeData* data);
    // Sets the highlight property and makes the style sheet react at once.
    void set_drag_over(bool over);
};

// The card around the executable field; the whole card is a drop zone for the field.
class ExecDropCard : public QFrame {
    Q_OBJECT
public:
    explicit ExecDropCard(ExecLineEdit* edit, QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ExecLineEdit* edit_;
};

} // namespace morvane
