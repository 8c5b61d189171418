/*
 * Makes the executable field and the card around it accept drops of .exe and .lnk files. A drop
 * resolves a shortcut to its target and arguments, writes both to the settings and emits them.
 */
#include "gui/ui/exec_picker.h"

#include "core/platform/paths.h"
#include "core/platform/shortcut.h"
#include "core/settings/settings_store.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStyle>
#include <algorithm>

namespace morvane {

namespace {

QString first_path(const QMimeData* data) {
    const QUrl url = data->urls().value(0);
    // A URL that is not a local file is used in its string form, so its extension is still
    // checked.
    return normalize_path(url.isLocalFile() ? url.toLocalFile() : url.toString());
}

// Extension from the last dot of the last component, lower-cased; a leading dot alone is none.
QString extension_of(const QString& path) {
    // With no separator both searches give -1 and the whole path is the name. For "C:/bin/App.EXE"
    // the name is "App.EXE" and the result ".exe", while ".lnk" alone has its dot at 0 and yields
    // none.
    const QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return QString();
    return name.mid(dot).toLower();
}

} // namespace

ExecLineEdit::ExecLineEdit(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(true);
    setObjectName(QStringLiteral("ExecEdit"));
    setMinimumHeight(38);
}

bool ExecLineEdit::accepts(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return false;
    const QString ext = extension_of(first_path(data));
    return ext == QLatin1String(".exe") || ext == QLatin1String(".lnk");
}

void ExecLineEdit::set_drag_over(bool over) {
    setProperty("dragOver", over);
    // Unpolish and polish make the style sheet re-read the property, which it would not do on its
    // own.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void ExecLineEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (accepts(event->mimeData())) {
        set_drag_over(true);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ExecLineEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ExecLineEdit::dragLeaveEvent(QDragLeaveEvent* event) {
    set_drag_over(false);
    event->accept();
}

void ExecLineEdit::dropEvent(QDropEvent* event) {
    if (!accepts(event->mimeData())) {
        set_drag_over(false);
        event->ignore();
        return;
    }
    QString path = first_path(event->mimeData());
    QString args;
    // The resolved target replaces the shortcut path; if it comes back empty the drop is ignored
    // and nothing is stored.
    if (path.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive))
        std::tie(path, args) = resolve_shortcut_ex(path);
    if (!path.isEmpty()) {
        setText(path);
        auto s = open_settings();
        s->setValue(QLatin1String(keys::NUKE_EXEC), path);
        s->setValue(QLatin1String(keys::NUKE_EXEC_ARGS), args);
        Q_EMIT dropped(path, args);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
    // The highlight is cleared whether the drop was taken or not.
    set_drag_over(false);
}

// The field is not checked for null and must outlive the card, which only forwards every drag
// event to it.
ExecDropCard::ExecDropCard(ExecLineEdit* e, QWidget* parent) : QFrame(parent), edit_(e) {
    setAcceptDrops(true);
}

void ExecDropCard::dragEnterEvent(QDragEnterEvent* event) {
    edit_->dragEnterEvent(event);
}
void ExecDropCard::dragMoveEvent(QDragMoveEvent* event) {
    edit_->dragMoveEvent(event);
}
void ExecDropCard::dragLeaveEvent(QDragLeaveEvent* event) {
    edit_->dragLeaveEvent(event);
}
void ExecDropCard::dropEvent(QDropEvent* event) {
    edit_->dropEvent(event);
}

} // namespace morvane
