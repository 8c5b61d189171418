#pragma once

// The main window's parts as tests reach them: by object name, or through the models.
#include "core/engine/batch_engine.h"
#include "core/tasks/task_list.h"
#include "gui/app/log_text.h"
#include "gui/tasks/task_table.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace morvane::test {

template <class T> T* part(const QObject* window, const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no part named %s", name);
    return found;
}

inline TaskTable* table(const QObject* w) {
    return part<TaskTable>(w, "TaskTable");
}
inline TaskList* tasks(const QObject* w) {
    return part<TaskList>(w, "TaskList");
}
inline BatchEngine* engine(const QObject* w) {
    return part<BatchEngine>(w, "BatchEngine");
}
inline LogText* log_pane(const QObject* w) {
    return part<LogText>(w, "LogText");
}
inline QProgressBar* progress(const QObject* w) {
    return part<QProgressBar>(w, "BatchProgress");
}
inline QLabel* ad_label(const QObject* w) {
    return part<QLabel>(w, "AdLabel");
}
// The task counter in the header's task pill.
inline QLabel* task_info(const QObject* w) {
    return part<QFrame>(w, "TaskPill")->findChild<QLabel*>();
}
// A push button by its text ("添加", "移除", "清空", …).
inline QPushButton* button(const QObject* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    qFatal("no button %s", qPrintable(text));
    return nullptr;
}

inline QString status(const QObject* w, int row) {
    return status_text(tasks(w)->at(row).status);
}
inline QString elapsed(const QObject* w, int row) {
    return tasks(w)->at(row).elapsed_text();
}

// Triggers one of the window's named actions: "StartAction", "StopAction", "ThreadsAction", …
inline void trigger(const QObject* w, const char* action) {
    part<QAction>(w, action)->trigger();
}

// A menu bar action by its text ("添加任务…", "打开日志", …).
inline QAction* menu_action(const QMainWindow* w, const QString& text) {
    for (QAction* menu : w->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction* a : menu->menu()->actions())
            if (a->text() == text)
                return a;
    }
    qFatal("no menu action %s", qPrintable(text));
    return nullptr;
}

// Clicks the painted "渲染此行" button of a row.
inline void click_row_button(TaskTable* t, int row) {
    const QRect cell = t->visualRect(t->model()->index(row, col::ACTION));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace morvane::test
