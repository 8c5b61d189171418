/*
 * Installs the English translation, then opens the main window with one small script, the
 * converter and the renamer, and fails with a list of every visible text that still holds Chinese.
 * chinese_texts walks the given window, all its child widgets and all its actions, reading titles,
 * tips, placeholders, widget texts, combo items, tabs, menu titles and every header and cell of
 * any view's model. has_chinese judges each text, letting exact language names in OWN_NAMES pass.
 * initTestCase sets a fake prompter and a desktop opener that always reports success.
 */
#include "common/fake_prompter.h"
#include "common/test_env.h"
#include "core/platform/language.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/tools/rename/rename_dialog.h"
#include "gui/tools/video_convert/convert_dialog.h"
#include "gui/ui/desktop.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace morvane;

namespace {

// A language's own name stays in that language in every menu of languages.
const QStringList OWN_NAMES = {QStringLiteral("简体中文")};

// Matches CJK symbols and punctuation, the unified ideographs from Extension A on, and full-width
// forms; only an exact match with a name in OWN_NAMES is let through.
bool has_chinese(const QString& text) {
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}"
                                                       "\\x{ff00}-\\x{ffef}]"));
    return !OWN_NAMES.contains(text) && cjk.match(text).hasMatch();
}

// Every text a user can see in `root` and its menus, tables and tooltips that is still Chinese,
// each named by where it stands.
QStringList chinese_texts(QWidget* root) {
    QStringList found;
    // Each hit is written as class, object name, kind of text and the text itself.
    const auto check = [&](const QObject* o, const char* what, const QString& text) {
        if (has_chinese(text))
            found << QStringLiteral("%1 %2 %3: %4")
                         .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName(),
                              QString::fromLatin1(what), text);
    };
    // findChildren leaves out the root, so it is added at the front.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        check(w, "title", w->windowTitle());
        check(w, "tooltip", w->toolTip());
        check(w, "status tip", w->statusTip());
        // Read as a property so any widget that has one is checked; a widget without it gives an
        // empty string, which never matches.
        check(w, "placeholder", w->property("placeholderText").toString());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            check(w, "text", b->text());
        if (auto* l = qobject_cast<QLabel*>(w))
            check(w, "text", l->text());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            check(w, "text", e->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            check(w, "title", g->title());
        if (auto* p = qobject_cast<QProgressBar*>(w))
            check(w, "text", p->text());
        if (auto* s = qobject_cast<QStatusBar*>(w))
            check(w, "message", s->currentMessage());
        if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            check(w, "text", t->toPlainText());
        if (auto* t = qobject_cast<QTextEdit*>(w))
            check(w, "text", t->toPlainText());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                check(w, "item", c->itemText(i));
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                check(w, "tab", t->tabText(i));
        if (auto* m = qobject_cast<QMenu*>(w))
            check(w, "menu", m->title());
        // Views without a model are skipped.
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
            const QAbstractItemModel* model = v->model();
            for (int c = 0; c < model->columnCount(); ++c) {
                check(w, "header", model->headerData(c, Qt::Horizontal).toString());
                check(w, "header tip",
                      model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString());
            }
            // Both the display text and the tooltip of every cell are checked.
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                        check(w, "cell", model->index(r, c).data(role).toString());
        }
    }
    // Actions are not widgets, so their texts and tips are walked separately.
    for (const QAction* a : root->findChildren<QAction*>()) {
        check(a, "action", a->text());
        check(a, "action tip", a->toolTip());
    }
    return found;
}

} // namespace

// With the English translation installed, the windows show no Chinese but the names of files
// and of the Chinese language itself.
class TestEnglishWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void main_window();
    void converter_and_renamer();

private:
    test::FakePrompter prompter_;
    QTemporaryDir dir_;
};

void TestEnglishWindow::initTestCase() {
    set_prompter(&prompter_);
    // Any URL is reported as opened without opening anything.
    set_desktop_opener([](const QUrl&) { return true; });
    // Installed once for the whole case, before any window is built.
    QVERIFY(install_translations(*qApp, Language::English));
}

void TestEnglishWindow::main_window() {
    QFile nk(dir_.filePath(QStringLiteral("shot.nk")));
    QVERIFY(nk.open(QIODevice::WriteOnly));
    // A minimal script: a root with frames 1-10 and one Write node, enough to fill a table row.
    nk.write("Root {\n first_frame 1\n last_frame 10\n}\nWrite {\n file out.####.exr\n "
             "name Write1\n}\n");
    nk.close();
    Main w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.open_paths(Handover{{nk.fileName()}, {}, {}});
    // A short wait lets queued updates from opening the script take effect before the texts are
    // read.
    QTest::qWait(100);
    const QStringList found = chinese_texts(&w);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TestEnglishWindow::converter_and_renamer() {
    // The dialogs are their own windows, so each is searched on its own.
    ConvertDialog convert;
    convert.show();
    QStringList found = chinese_texts(&convert);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    RenameDialog rename;
    rename.show();
    found = chinese_texts(&rename);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

MORVANE_TEST_MAIN(TestEnglishWindow, QApplication)
#include "test_english_window.moc"
