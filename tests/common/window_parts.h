#pragma once

// The main window's parts as tests reach them: by object name, or through the models.
#include "core/engine/batch_engine.h"
#include "core/tasks/task_list.h"
#include "gui/app/log_text.h"
#include "gui/tasks/task_table.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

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

// Right-clicks `row` (-1: below the rows) and picks `text` from its menu; false when the menu
// did not offer it, or offered it disabled.
inline bool context_pick(TaskTable* t, int row, const QString& text) {
    bool picked = false;
    t->choose_from_menu = [&](QMenu& m, const QPoint&) -> QAction* {
        for (QAction* a : m.actions()) {
            if (a->text() == text && a->isEnabled()) {
                picked = true;
                return a;
            }
        }
        return nullptr;
    };
    const QPoint at = row >= 0 ? t->visualRect(t->model()->index(row, 1)).center()
                               : QPoint(5, t->viewport()->height() - 2);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
    QApplication::sendEvent(t->viewport(), &e);
    t->choose_from_menu = nullptr;
    return picked;
}

// Drags `rows` within the table and drops them at `at`, in the viewport's coordinates.
inline void drag_rows(TaskTable* t, const QList<int>& rows, const QPoint& at) {
    QModelIndexList indexes;
    for (int r : rows)
        indexes << t->model()->index(r, 0);
    std::unique_ptr<QMimeData> data(t->model()->mimeData(indexes));
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &drop);
    QCOMPARE(drop.dropAction(), Qt::MoveAction);
}

// Selects exactly `rows`.
inline void select_rows(TaskTable* t, const QList<int>& rows) {
    t->clearSelection();
    for (int r : rows)
        t->selectionModel()->select(t->model()->index(r, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace morvane::test
