#pragma once

#include <QTextEdit>

namespace morvane {

// The read-only log pane under the task table.
class LogText : public QTextEdit {
    Q_OBJECT
public:
    explicit LogText(QWidget* parent = nullptr);

    // Appends a paragraph and keeps the newest line in view.
    void append_auto(const QString& line);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace morvane
