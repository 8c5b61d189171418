/*
 * Table-driven checks of how a Write node's file value becomes a path: resolve_write_file_path
 * with a chosen platform, script path, environment and current folder, and expand_env_vars on its
 * own. env_of builds each row's environment from NAME=value strings instead of using the process
 * environment. The platform travels through the tables as an int that is cast back to Platform.
 */
#include "common/test_env.h"
#include "core/render/path_expressions.h"

#include <QCoreApplication>
#include <QtTest>

using namespace morvane;

namespace {

QProcessEnvironment env_of(const QStringList& pairs) {
    QProcessEnvironment env;
    for (const QString& pair : pairs) {
        // Splits at the first '=', so "EMPTY=" gives an empty value and a value may itself contain
        // '='.
        const qsizetype eq = pair.indexOf(u'=');
        env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return env;
}

} // namespace

// A Write node's file value read as a path: variable references, the script's folder.
class TestPathExpressions : public QObject {
    Q_OBJECT

private slots:
    void resolve_path_data();
    void resolve_path();
    void expand_env_data();
    void expand_env();
};

void TestPathExpressions::resolve_path_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("nk");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("expected");

    const int win = int(Platform::Windows), linux = int(Platform::Linux);
    const QStringList none;
    // On Windows a relative value lands under the script's folder, and forward slashes come back
    // as backslashes.
    QTest::newRow("windows relative")
        << win << "C:\\proj\\sh010\\comp.nk"
        << "render/preview.####.jpg" << none << "C:\\proj\\sh010\\render\\preview.####.jpg";
    // Quotes around the value, double here and single in the absolute-drive row, are dropped
    // before the path is built.
    QTest::newRow("windows variable")
        << win << "C:\\proj\\sh010\\comp.nk"
        << "\"$SHOT_ROOT/comp/out.%04d.exr\"" << QStringList{"SHOT_ROOT=D:/shots/sh010"}
        << "D:\\shots\\sh010\\comp\\out.%04d.exr";
    QTest::newRow("windows percent variable")
        << win << "C:\\p\\a.nk"
        << "%ROOT%\\x.exr" << QStringList{"ROOT=E:\\r"} << "E:\\r\\x.exr";
    QTest::newRow("windows absolute drive") << win << "C:\\p\\a.nk"
                                            << "'D:/out/a.exr'" << none << "D:\\out\\a.exr";
    // A rooted value lies on the current folder's drive (the one Nuke inherits), not under
    // the script's folder.
    QTest::newRow("windows rooted takes the current drive")
        << win << "E:\\p\\a.nk"
        << "/out/a.exr" << none << "C:\\out\\a.exr";
    QTest::newRow("windows rooted with backslash takes the current drive")
        << win << "E:\\p\\a.nk"
        << "\\out\\a.exr" << none << "C:\\out\\a.exr";
    // A leading // is a UNC path, and .. in a value under a UNC script folder climbs within the
    // share.
    QTest::newRow("windows unc value") << win << "C:\\p\\a.nk"
                                       << "//srv/share/a.exr" << none << "\\\\srv\\share\\a.exr";
    QTest::newRow("windows unc script") << win << "\\\\srv\\share\\p\\a.nk"
                                        << "../o/a.exr" << none << "\\\\srv\\share\\o\\a.exr";
    // c:o\a.exr names the script's own drive without a root, so it resolves under the script's
    // folder with the drive letter written as C.
    QTest::newRow("windows same drive relative") << win << "C:\\p\\a.nk"
                                                 << "c:o\\a.exr" << none << "C:\\p\\o\\a.exr";
    // Linux has no drive letters, so C: is just a folder name under the script's folder.
    QTest::newRow("linux drive form is relative")
        << linux << "/home/u/p/a.nk"
        << "C:/out/a.exr" << none << "/home/u/p/C:/out/a.exr";
    // The .. step is collapsed into the result.
    QTest::newRow("linux absolute") << linux << "/home/u/p/a.nk"
                                    << "/mnt/out/../o/a.exr" << none << "/mnt/o/a.exr";
    // Percent pairs are not variables on Linux, so %HOME% stays literal even though HOME is set.
    QTest::newRow("linux percent not a variable")
        << linux << "/p/a.nk"
        << "%HOME%/a.exr" << QStringList{"HOME=/h"} << "/p/%HOME%/a.exr";
    QTest::newRow("linux variable to absolute")
        << linux << "/p/a.nk"
        << "${OUT}/a.exr" << QStringList{"OUT=/o"} << "/o/a.exr";
    // A bare script name has no folder, so the current folder (/cwd here) is used instead.
    QTest::newRow("script without folder") << linux << "a.nk"
                                           << "o/a.exr" << none << "/cwd/o/a.exr";
    // A blank value, or one that expands to nothing, gives an empty path rather than the script's
    // folder.
    QTest::newRow("blank value") << linux << "/p/a.nk"
                                 << "  " << none << "";
    QTest::newRow("variable set to empty") << linux << "/p/a.nk"
                                           << "$EMPTY" << QStringList{"EMPTY="} << "";
}

void TestPathExpressions::resolve_path() {
    QFETCH(int, platform);
    QFETCH(QString, nk);
    QFETCH(QString, value);
    QFETCH(QStringList, env);
    QFETCH(QString, expected);
    // The current folder is fixed per platform, so the rows do not depend on where the test runs.
    const QString cwd = Platform(platform) == Platform::Windows ? QStringLiteral("C:\\cwd")
                                                                : QStringLiteral("/cwd");
    QCOMPARE(resolve_write_file_path(value, nk, Platform(platform), env_of(env), cwd), expected);
}

void TestPathExpressions::expand_env_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const int win = int(Platform::Windows), linux = int(Platform::Linux);
    QTest::newRow("dollar") << linux << "$A/x"
                            << "1/x";
    QTest::newRow("braces") << linux << "${A}B"
                            << "1B";
    // $A_B reads the whole name A_B (2), the dot ends the name, and $A then reads 1.
    QTest::newRow("name runs over word characters") << linux << "$A_B.$A"
                                                    << "2.1";
    // Unset names, lone dollar signs, an unclosed brace and empty braces all stay as written.
    QTest::newRow("unset stays") << linux << "$NOPE/${NOPE}"
                                 << "$NOPE/${NOPE}";
    QTest::newRow("lone dollar and open brace") << linux << "a$/$ ${A"
                                                << "a$/$ ${A";
    QTest::newRow("empty braces") << linux << "${}"
                                  << "${}";
    // LOOP's value $A is inserted as text and not expanded again.
    QTest::newRow("not expanded twice") << linux << "$LOOP"
                                        << "$A";
    // $env(NAME) is read like $NAME and stays as written when the name is unset.
    QTest::newRow("tcl env array") << linux << "$env(A_B)/x.$env(UNSET).exr"
                                   << "2/x.$env(UNSET).exr";
    QTest::newRow("percent only on windows") << linux << "%A%"
                                             << "%A%";
    QTest::newRow("windows percent") << win << "%A%/$A/${A}"
                                     << "1/1/1";
    // A printf frame pattern survives on Windows; in the next rows A is set, yet %A% beside a
    // frame pattern or after an empty %% pair is kept as written.
    QTest::newRow("windows frame pattern stays") << win << "a.%04d.exr"
                                                 << "a.%04d.exr";
    QTest::newRow("windows unset percent pair stays") << win << "x%04d.%A%"
                                                      << "x%04d.%A%";
    QTest::newRow("windows empty percent pair") << win << "%%A%"
                                                << "%%A%";
}

void TestPathExpressions::expand_env() {
    QFETCH(int, platform);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Shared by every row: A=1, A_B=2, and LOOP, whose value is itself a reference.
    const QProcessEnvironment env = env_of({"A=1", "A_B=2", "LOOP=$A"});
    QCOMPARE(expand_env_vars(text, Platform(platform), env), expected);
}

MORVANE_TEST_MAIN(TestPathExpressions, QCoreApplication)
#include "test_path_expressions.moc"
