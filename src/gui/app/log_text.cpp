/*
 * Shows the render log as read-only monospace text that scrolls to each new line, with a context
 * menu built anew for every right-click.
 */
#include "gui/app/log_text.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>

namespace morvane {

LogText::LogText(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("LogView"));
    setReadOnly(true);
    QFont f(QStringLiteral("Consolas"));
    f.setStyleHint(QFont::Monospace);
    setFont(f);
}

void LogText::append_auto(const QString& line) {
    // Inserted as plain text: Nuke output may look like markup but must show as it is.
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // The first line goes into the empty document's existing block, and each later one opens a new
    // block, so the log never starts with a blank line.
    if (!document()->isEmpty())
        c.insertBlock();
    c.insertText(line);
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

QMenu* LogText::make_context_menu() {
    auto* menu = new QMenu(this);
    menu->addAction(tr("清空日志"), this, &QTextEdit::clear);
    menu->addAction(tr("打开日志文件"), this, &LogText::open_log_requested);
    return menu;
}

void LogText::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = make_context_menu();
    menu->exec(event->globalPos());
    // Deleted once exec returns, since each right-click builds its own menu.
    delete menu;
}

} // namespace morvane
