#pragma once

#include <QTextEdit>

class QMenu;

namespace morvane {

// The read-only log pane under the task table.
class LogText : public QTextEdit {
    Q_OBJECT
public:
    explicit LogText(QWidget* parent = nullptr);

    // Appends a paragraph and keeps the newest line in view.
    void append_auto(const QString& line);
    // The pane's context menu: "清空日志" and "打开日志文件".
    QMenu* make_context_menu();

Q_SIGNALS:
    // "打开日志文件" was chosen.
    void open_log_requested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace morvane
