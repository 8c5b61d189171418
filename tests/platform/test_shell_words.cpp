/*
 * Checks the word quoting, joining and splitting helpers against fixed tables. Each *_data slot
 * builds rows that QTest feeds one at a time to the slot of the same name without _data, which
 * fetches the columns by name. POSIX quoting keeps plain single quotes until a control character
 * calls for the $'...' form. Windows joining quotes only arguments that need it. Splitting yields
 * no value at all for an unclosed quote or a trailing backslash, and split_user_args picks the
 * POSIX or Windows rule from the platform it is given.
 */
#include "common/test_env.h"
#include "core/platform/shell_words.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

class TestShellWords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void posix_quote_data();
    void posix_quote();
    void windows_join_data();
    void windows_join();
    void posix_split_data();
    void posix_split();
    void windows_split_data();
    void windows_split();
    void user_args_refuse_an_unclosed_quote();
    void extra_arguments();
};

void TestShellWords::posix_quote_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // An empty argument must become '' so that it still counts as a word instead of vanishing.
    QTest::newRow("empty") << ""
                           << "''";
    // Every character in this row passes through unquoted, so output equals input.
    QTest::newRow("safe") << "/opt/Nuke-16.0/Nuke16.0@x%+=:,."
                          << "/opt/Nuke-16.0/Nuke16.0@x%+=:,.";
    QTest::newRow("blank") << "a b"
                           << "'a b'";
    // A single quote cannot sit inside single quotes, so the quoting is closed, the quote is put
    // in double quotes, then reopened: 'it' + "'" + 's'.
    QTest::newRow("single quote") << "it's"
                                  << "'it'\"'\"'s'";
    QTest::newRow("dollar") << "$HOME"
                            << "'$HOME'";
    QTest::newRow("non-ascii") << "镜头.nk"
                               << "'镜头.nk'";
    // A line feed switches to the $'...' form, where it is written as the escape \n.
    QTest::newRow("line feed") << "/shots/a\nb.nk"
                               << "$'/shots/a\\nb.nk'";
    QTest::newRow("CR with quote and backslash") << "it's\r\\x"
                                                 << "$'it\\'s\\r\\\\x'";
    // A lone tab stays literal inside single quotes; beside a line feed it is escaped as \t.
    QTest::newRow("tab alone keeps single quotes") << "a\tb"
                                                   << "'a\tb'";
    QTest::newRow("tab beside a line feed") << "a\tb\n"
                                            << "$'a\\tb\\n'";
    // ESC and DEL are written as \x with two upper-case hex digits.
    QTest::newRow("escape and DEL") << "\x1b[0m\x7f"
                                    << "$'\\x1B[0m\\x7F'";
    QTest::newRow("C1 and line separator")
        << QString::fromUtf16(u"a\u0085b\u2028c") << "$'a\\u0085b\\u2028c'";
}

void TestShellWords::posix_quote() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(quote_posix(in), out);
}

void TestShellWords::windows_join_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << QStringList{"nuke.exe", "-x", "C:\\a\\b.nk"}
                           << "nuke.exe -x C:\\a\\b.nk";
    QTest::newRow("blank") << QStringList{"C:\\Program Files\\Nuke\\Nuke.exe", "1-5"}
                           << "\"C:\\Program Files\\Nuke\\Nuke.exe\" 1-5";
    // An empty argument is joined as "" so that it is kept.
    QTest::newRow("empty") << QStringList{"a", ""} << "a \"\"";
    QTest::newRow("quote") << QStringList{"say \"hi\""} << "\"say \\\"hi\\\"\"";
    // A backslash before a quote is doubled and the quote escaped: a\"b gives a\\\"b.
    QTest::newRow("backslash before quote") << QStringList{"a\\\"b"} << "a\\\\\\\"b";
    // The trailing backslash is doubled so it does not escape the closing quote; unquoted it stays
    // single.
    QTest::newRow("trailing backslash quoted")
        << QStringList{"C:\\my dir\\"} << "\"C:\\my dir\\\\\"";
    QTest::newRow("trailing backslash bare") << QStringList{"C:\\dir\\"} << "C:\\dir\\";
    QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
    // Control characters are written as visible <U+XXXX> text, inside quoted arguments as well.
    QTest::newRow("line feed") << QStringList{"nuke.exe", "a\nb.nk"} << "nuke.exe a<U+000A>b.nk";
    QTest::newRow("control in a quoted argument")
        << QStringList{"a b\r", QString::fromUtf16(u"\u2029")} << "\"a b<U+000D>\" <U+2029>";
}

void TestShellWords::windows_join() {
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QCOMPARE(join_command_line(args, Platform::Windows), out);
}

void TestShellWords::posix_split_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("out");
    QTest::newRow("empty") << "" << true << QStringList{};
    QTest::newRow("words") << "  -m 8   --nukex " << true << QStringList{"-m", "8", "--nukex"};
    // Quoted and bare parts that touch form a single word.
    QTest::newRow("double") << "-V \"a b\"c" << true << QStringList{"-V", "a bc"};
    QTest::newRow("single") << "'a \"b\" \\n'" << true << QStringList{"a \"b\" \\n"};
    QTest::newRow("escape") << "a\\ b c\\\"d" << true << QStringList{"a b", "c\"d"};
    // In double quotes a backslash escapes only a quote or a backslash; \d keeps its backslash.
    QTest::newRow("escape in double") << "\"a\\\"b\\\\c\\d\"" << true << QStringList{"a\"b\\c\\d"};
    QTest::newRow("empty quotes") << "a '' \"\"" << true << QStringList{"a", "", ""};
    // No expansion: $, ~ and * stay literal.
    QTest::newRow("no expansion") << "$HOME ~ *" << true << QStringList{"$HOME", "~", "*"};
    // An unclosed quote or a trailing backslash gives no value rather than a partial list.
    QTest::newRow("unclosed") << "-m 'eight" << false << QStringList{};
    QTest::newRow("trailing backslash") << "-m 8\\" << false << QStringList{};
}

void TestShellWords::posix_split() {
    QFETCH(QString, in);
    QFETCH(bool, ok);
    QFETCH(QStringList, out);
    const auto words = split_posix(in);
    QCOMPARE(words.has_value(), ok);
    // The words are compared only when splitting succeeded.
    if (ok)
        QCOMPARE(*words, out);
}

void TestShellWords::windows_split_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("out");
    QTest::newRow("words") << " --nukex  -i " << true << QStringList{"--nukex", "-i"};
    // Both quote kinds group words but stay in the result.
    QTest::newRow("quoted keeps quotes")
        << "-V \"a b\" 'c d'" << true << QStringList{"-V", "\"a b\"", "'c d'"};
    // A closing quote ends the word: "a"b gives "a" and b.
    QTest::newRow("quote ends word") << "\"a\"b" << true << QStringList{"\"a\"", "b"};
    // A quote inside a word is literal and does not start quoting.
    QTest::newRow("quote inside word") << "a\"b c" << true << QStringList{"a\"b", "c"};
    // A backslash is an ordinary character, not an escape.
    QTest::newRow("backslash plain") << "C:\\a\\ x" << true << QStringList{"C:\\a\\", "x"};
    QTest::newRow("unclosed") << "\"a b" << false << QStringList{};
}

void TestShellWords::windows_split() {
    QFETCH(QString, in);
    QFETCH(bool, ok);
    QFETCH(QStringList, out);
    const auto words = split_windows_words(in);
    QCOMPARE(words.has_value(), ok);
    if (ok)
        QCOMPARE(*words, out);
}

void TestShellWords::user_args_refuse_an_unclosed_quote() {
    QVERIFY(!split_user_args(QStringLiteral("--nukex 'x"), Platform::Linux));
    QVERIFY(!split_user_args(QStringLiteral("--nukex \"x"), Platform::Windows));
    QVERIFY(!split_user_args(QStringLiteral("-m 4 x\\"), Platform::Linux));
    QCOMPARE(split_user_args(QStringLiteral("--nukex -i"), Platform::Windows),
             (QStringList{"--nukex", "-i"}));
    // An empty string splits into an empty list, not a failure.
    QCOMPARE(split_user_args(QString(), Platform::Linux), QStringList{});
}

void TestShellWords::extra_arguments() {
    const QString stored = QStringLiteral("--nukex -F \"1 2\"");
    // The same stored text loses its quotes under the Linux rule and keeps them under the Windows
    // rule.
    QCOMPARE(split_user_args(stored, Platform::Linux), (QStringList{"--nukex", "-F", "1 2"}));
    QCOMPARE(split_user_args(stored, Platform::Windows), (QStringList{"--nukex", "-F", "\"1 2\""}));
    QVERIFY(!split_user_args(QStringLiteral("--nukex \"1 2"), Platform::Linux));
}

MORVANE_TEST_MAIN(TestShellWords, QCoreApplication)
#include "test_shell_words.moc"
