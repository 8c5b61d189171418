/*
 * Data-driven tests for the rename rules: each *_data slot fills a table of rows, and its matching
 * slot runs once per row, reading the columns with QFETCH and checking one against a result with
 * QTEST. split_name is checked on where a stem ends and an extension begins. build_name checks a
 * NameBuilder made from a RenameRule whose prefix, suffix, base, pad and start are fixed, so that
 * only mode, find, replace, path and row vary. next_name is checked against a fresh temporary
 * folder that holds the taken names, and path_key by comparing the keys of two paths for one
 * platform.
 */
#include "common/test_env.h"
#include "core/tools/rename/rename_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

// Name splitting, the three naming rules with the replacement template, free names and the
// platform's same-path test.
class TestRenameRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void split_name_data();
    void split_name();
    void build_name_data();
    void build_name();
    void next_name_data();
    void next_name();
    void path_key_data();
    void path_key();
};

void TestRenameRules::split_name_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("ext");
    // Only the last dot starts the extension, so "report.final.txt" splits into "report.final" and
    // ".txt".
    QTest::newRow("two dots") << "report.final.txt"
                              << "report.final"
                              << ".txt";
    QTest::newRow("tar.gz") << "photo.tar.gz"
                            << "photo.tar"
                            << ".gz";
    QTest::newRow("no dot") << "README"
                            << "README"
                            << "";
    // A dot at index 0 starts no extension. A trailing dot gives an empty extension, and the stem
    // keeps the dot.
    QTest::newRow("leading dot") << ".gitignore"
                                 << ".gitignore"
                                 << "";
    QTest::newRow("trailing dot") << "archive."
                                  << "archive."
                                  << "";
    // Only the file name is split: the dot in the folder "v1.2" is ignored, and the stem drops the
    // folder.
    QTest::newRow("dot in folder only") << "/data/v1.2/README"
                                        << "README"
                                        << "";
    QTest::newRow("full path") << "/data/shots/a.b.exr"
                               << "a.b"
                               << ".exr";
}

void TestRenameRules::split_name() {
    QFETCH(QString, path);
    const NameParts parts = morvane::split_name(path);
    QTEST(parts.stem, "stem");
    QTEST(parts.ext, "ext");
}

void TestRenameRules::build_name_data() {
    QTest::addColumn<RenameMode>("mode");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("repl");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");
    const RenameMode fr = RenameMode::FindReplace;
    // Every path sits in this folder, while each expected value is a bare file name, so build
    // returns the new name without its folder.
    const QString d = QStringLiteral("/d/");
    // Find and replace: the template forms.
    QTest::newRow("plain") << fr << "foo"
                           << "bar" << d + "foo_foo.txt" << 0 << true << "bar_bar.txt";
    // The groups are "12" and "sh", so "\2-\1" swaps them to "sh-12", and the ".nk" extension
    // stays as it was.
    QTest::newRow("numbered groups") << fr << "(\\d+)_(\\w+)"
                                     << "\\2-\\1" << d + "12_sh.nk" << 0 << true << "sh-12.nk";
    QTest::newRow("named group") << fr << "(?P<n>\\d+)"
                                 << "v\\g<n>" << d + "a12.txt" << 0 << true << "av12.txt";
    // The angle brackets close the group reference, so the 0 after it is copied as text: "a"
    // becomes "a0".
    QTest::newRow("g<1> then digit") << fr << "(a)"
                                     << "\\g<1>0" << d + "a.txt" << 0 << true << "a0.txt";
    QTest::newRow("whole match") << fr << "\\d+"
                                 << "[\\g<0>]" << d + "a1b22.txt" << 0 << true << "a[1]b[22].txt";
    QTest::newRow("escapes") << fr << "_"
                             << "\\t\\\\" << d + "a_b.txt" << 0 << true << "a\t\\b.txt";
    // A three-digit octal escape gives one character: octal 101 is 65, which is 'A'.
    QTest::newRow("octal") << fr << "x"
                           << "\\101" << d + "x.txt" << 0 << true << "A.txt";
    // A backslash before punctuation is copied together with the punctuation: "\." plus ".txt"
    // gives "\..txt".
    QTest::newRow("backslash before punctuation kept")
        << fr << "x"
        << "\\." << d + "x.txt" << 0 << true << "\\..txt";
    // "b" matches the second alternative, so group 1 took no part in the match and "\1" adds
    // nothing.
    QTest::newRow("unmatched group is empty") << fr << "(a)|b"
                                              << "[\\1]" << d + "b.txt" << 0 << true << "[].txt";
    // Find and replace: where the matches are.
    QTest::newRow("empty pattern, empty repl") << fr << ""
                                               << "" << d + "ab.txt" << 0 << true << "ab.txt";
    // The empty pattern matches at every position of the stem "ab": before a, between the letters
    // and after b, which gives "-a-b-".
    QTest::newRow("empty pattern") << fr << ""
                                   << "-" << d + "ab.txt" << 0 << true << "-a-b-.txt";
    // On "abxd", "x*" matches empty at 0 and 1, then "x", then empty right after that match before
    // d, then empty at the end, which gives "-a-b--d-".
    QTest::newRow("empty match after match")
        << fr << "x*"
        << "-" << d + "abxd.txt" << 0 << true << "-a-b--d-.txt";
    // Only the stem "txt" is searched, so the extension of "txt.txt" is kept.
    QTest::newRow("extension untouched") << fr << "txt"
                                         << "X" << d + "txt.txt" << 0 << true << "X.txt";
    QTest::newRow("case-sensitive") << fr << "A"
                                    << "x" << d + "aA.txt" << 0 << true << "ax.txt";
    // ^ and $ anchor to the stem "sas", not to the whole file name.
    QTest::newRow("anchors") << fr << "^s|s$"
                             << "S" << d + "sas.txt" << 0 << true << "SaS.txt";
    // \w covers the CJK letters, digits and underscore, so the whole stem is one match.
    QTest::newRow("unicode word") << fr << "\\w+"
                                  << "X" << d + "镜头_01.nk" << 0 << true << "X.nk";
    // Find and replace: rules that cannot be applied.
    QTest::newRow("bad pattern") << fr << "("
                                 << "" << d + "a.txt" << 0 << false << "";
    // The pattern has one group, so "\2" cannot be filled.
    QTest::newRow("missing group") << fr << "(a)"
                                   << "\\2" << d + "a.txt" << 0 << false << "";
    QTest::newRow("missing name") << fr << "(a)"
                                  << "\\g<x>" << d + "a.txt" << 0 << false << "";
    QTest::newRow("empty name") << fr << "(a)"
                                << "\\g<>" << d + "a.txt" << 0 << false << "";
    QTest::newRow("unclosed name") << fr << "(a)"
                                   << "\\g<1" << d + "a.txt" << 0 << false << "";
    QTest::newRow("unknown escape") << fr << "a"
                                    << "\\q" << d + "a.txt" << 0 << false << "";
    QTest::newRow("lone backslash") << fr << "a"
                                    << "b\\" << d + "a.txt" << 0 << false << "";
    // Prefix and suffix: the suffix goes before the extension.
    const RenameMode ps = RenameMode::PrefixSuffix;
    // These rows ignore find and replace. The fixed "p_" and "_s" wrap the stem "a.b", and ".txt"
    // is put back after the suffix.
    QTest::newRow("prefix suffix") << ps << ""
                                   << "" << d + "a.b.txt" << 0 << true << "p_a.b_s.txt";
    // ".gitignore" has no extension, so the suffix goes at the very end.
    QTest::newRow("prefix suffix no ext")
        << ps << ""
        << "" << d + ".gitignore" << 0 << true << "p_.gitignore_s";
    // Numbering: base "shot_", 3 digits from 0 unless the row says otherwise.
    const RenameMode nb = RenameMode::Numbering;
    // With base "shot_", pad 3 and start 0, row 12 gives "shot_012". The source extension is kept,
    // and the source stem is dropped.
    QTest::newRow("row 0") << nb << ""
                           << "" << d + "x.exr" << 0 << true << "shot_000.exr";
    QTest::newRow("row 12") << nb << ""
                            << "" << d + "x.exr" << 12 << true << "shot_012.exr";
    // The padding is a minimum width, so 1234 is not cut to three digits.
    QTest::newRow("longer than pad") << nb << ""
                                     << "" << d + "x.exr" << 1234 << true << "shot_1234.exr";
    QTest::newRow("numbering without extension") << nb << ""
                                                 << "" << d + "README" << 5 << true << "shot_005";
}

void TestRenameRules::build_name() {
    QFETCH(RenameMode, mode);
    QFETCH(QString, path);
    QFETCH(int, row);
    QFETCH(bool, valid);
    // Every mode gets the same fields; each mode reads only its own.
    RenameRule rule;
    rule.mode = mode;
    QFETCH(QString, find);
    QFETCH(QString, repl);
    rule.find = find;
    rule.replace = repl;
    rule.prefix = QStringLiteral("p_");
    rule.suffix = QStringLiteral("_s");
    rule.base = QStringLiteral("shot_");
    rule.pad = 3;
    rule.start = 0;
    const NameBuilder builder(rule);
    // Validity is checked twice: once through valid(), and once through whether build returns a
    // value.
    QCOMPARE(builder.valid(), valid);
    const std::optional<QString> name = builder.build(path, row);
    QCOMPARE(name.has_value(), valid);
    if (valid)
        QTEST(*name, "expected");
}

void TestRenameRules::next_name_data() {
    QTest::addColumn<QStringList>("taken"); // a trailing "/" makes a folder
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{"b.txt"} << "a.txt"
                          << "a.txt";
    // A taken name gets "(n)" before its extension, counting up from 1 to the first free name.
    QTest::newRow("taken") << QStringList{"a.txt"} << "a.txt"
                           << "a(1).txt";
    QTest::newRow("(1) taken too") << QStringList{"a.txt", "a(1).txt"} << "a.txt"
                                   << "a(2).txt";
    QTest::newRow("no extension") << QStringList{"README"} << "README"
                                  << "README(1)";
    // The counter goes before the last extension only, as split_name splits the name.
    QTest::newRow("double extension") << QStringList{"photo.tar.gz"} << "photo.tar.gz"
                                      << "photo.tar(1).gz";
    // A folder makes a name taken just as a file does, and "out.d" is split at its dot like a file
    // name.
    QTest::newRow("folder counts") << QStringList{"out.d/"} << "out.d"
                                   << "out(1).d";
    // These rows check that "%1" and the like in a name come back as literal text, with the
    // counter still placed before the last extension.
    QTest::newRow("%1 in the name") << QStringList{"50%1off.txt"} << "50%1off.txt"
                                    << "50%1off(1).txt";
    QTest::newRow("%1 %2 %3 in the name") << QStringList{"a%3b%2c%1.%1"} << "a%3b%2c%1.%1"
                                          << "a%3b%2c%1(1).%1";
    QTest::newRow("%2 in the extension") << QStringList{"x.%2"} << "x.%2"
                                         << "x(1).%2";
}

void TestRenameRules::next_name() {
    QFETCH(QStringList, taken);
    QFETCH(QString, wanted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each taken entry is made in a fresh folder: a name ending in "/" becomes a folder made
    // without the slash, and any other name becomes an empty file.
    for (const QString& t : taken) {
        if (t.endsWith(u'/')) {
            QVERIFY(QDir(dir.path()).mkdir(t.chopped(1)));
        } else {
            QFile f(dir.filePath(t));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    QTEST(morvane::next_name(dir.path(), wanted), "expected");
}

void TestRenameRules::path_key_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Platform travels through the table as an int and is cast back in path_key.
    const int W = int(Platform::Windows);
    const int L = int(Platform::Linux);
    // On Windows, the keys ignore letter case and treat "\" and "/" alike; on Linux, case alone
    // makes two keys differ.
    QTest::newRow("windows case and separators") << W << "C:\\Shots\\A.nk"
                                                 << "c:/shots/a.NK" << true;
    QTest::newRow("windows other file") << W << "C:\\Shots\\A.nk"
                                        << "C:\\Shots\\B.nk" << false;
    QTest::newRow("linux case") << L << "/shots/A.nk"
                                << "/shots/a.nk" << false;
    QTest::newRow("linux same") << L << "/shots/A.nk"
                                << "/shots/A.nk" << true;
}

void TestRenameRules::path_key() {
    QFETCH(int, platform);
    QFETCH(QString, a);
    QFETCH(QString, b);
    const Platform p = Platform(platform);
    QTEST(morvane::path_key(a, p) == morvane::path_key(b, p), "same");
}

MORVANE_TEST_MAIN(TestRenameRules, QCoreApplication)
#include "test_rename_rules.moc"
