/*
 * Tests how a language is chosen. language_of_locale maps locale names, system_language reads the
 * locale variables, language_of_choice maps a setting or argument value, window_language reads the
 * stored choice from QSettings, and lang_argument finds --lang in the raw arguments.
 * install_translations with Chinese must also translate Qt's standard buttons. cleanup removes and
 * deletes every translator that is a child of the application after each test, so later tests
 * start untranslated.
 */
#include "core/platform/language.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace morvane;

// Needed so Language can be a column type in the data-driven test.
Q_DECLARE_METATYPE(morvane::Language)

class TestLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void language_of_locale_names_data();
    void language_of_locale_names();
    void system_language_follows_the_environment();
    void choices_and_the_settings();
    void lang_argument_is_found_before_parsing();
    void chinese_standard_buttons();

private:
    QTemporaryDir dir_;
};

// Every test starts without translators.
void TestLanguage::cleanup() {
    // Only translators parented to the application are found and removed here.
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

void TestLanguage::language_of_locale_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Language>("language");
    const auto zh = Language::Chinese;
    const auto en = Language::English;
    QTest::newRow("English, with encoding") << "en_US.UTF-8" << en;
    QTest::newRow("English, bare") << "en" << en;
    // Any language that is not Chinese gives English.
    QTest::newRow("another language") << "de_DE@euro" << en;
    QTest::newRow("Chinese, mainland") << "zh_CN.UTF-8" << zh;
    QTest::newRow("Chinese, Taiwan") << "zh_TW" << zh;
    QTest::newRow("interface language form") << "zh-Hans-CN" << zh;
    // Names that name no language give Chinese.
    QTest::newRow("C names no language") << "C" << zh;
    QTest::newRow("C.UTF-8") << "C.UTF-8" << zh;
    QTest::newRow("POSIX") << "POSIX" << zh;
    QTest::newRow("empty") << "" << zh;
}

void TestLanguage::language_of_locale_names() {
    QFETCH(QString, name);
    QFETCH(Language, language);
    QCOMPARE(language_of_locale(name), language);
}

void TestLanguage::system_language_follows_the_environment() {
#ifdef Q_OS_UNIX
    // The current values are saved so they can be restored at the end; a null value is put back as
    // unset.
    const QByteArray all = qgetenv("LC_ALL"), messages = qgetenv("LC_MESSAGES"),
                     lang = qgetenv("LANG");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "en_US.UTF-8");
    QCOMPARE(system_language(), Language::English);
    qputenv("LC_MESSAGES", "zh_CN.UTF-8"); // messages before LANG
    QCOMPARE(system_language(), Language::Chinese);
    qputenv("LC_ALL", "en_GB.UTF-8"); // LC_ALL before both
    QCOMPARE(system_language(), Language::English);
    // A choice of system, or no choice, follows the environment.
    QCOMPARE(language_of_choice(QStringLiteral("system")), Language::English);
    QCOMPARE(language_of_choice(QString()), Language::English);
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANG");
    // With none of the three set, the language is Chinese.
    QCOMPARE(system_language(), Language::Chinese);
    for (const auto& [name, value] :
         {std::pair{"LC_ALL", all}, std::pair{"LC_MESSAGES", messages}, std::pair{"LANG", lang}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
#else
    // On other systems the environment is not read, so the test is skipped.
    QSKIP("the environment decides the language on Unix only");
#endif
}

void TestLanguage::choices_and_the_settings() {
    QCOMPARE(language_of_choice(QStringLiteral("en")), Language::English);
    QCOMPARE(language_of_choice(QStringLiteral("zh_CN")), Language::Chinese);
    QCOMPARE(language_of_choice(QStringLiteral("zh")), Language::Chinese);
    // An unknown code or any text with more in it gives no language.
    QVERIFY(!language_of_choice(QStringLiteral("fr")).has_value());
    QVERIFY(!language_of_choice(QStringLiteral("en; rm -rf")).has_value());

    QSettings s(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    s.setValue(LANGUAGE_KEY, QStringLiteral("en"));
    QCOMPARE(window_language(s), Language::English);
    s.setValue(LANGUAGE_KEY, QStringLiteral("zh_CN"));
    QCOMPARE(window_language(s), Language::Chinese);
    // Anything else is the system's choice.
    for (const QVariant& v : {QVariant(QStringLiteral("klingon")), QVariant(42), QVariant()}) {
        s.setValue(LANGUAGE_KEY, v);
        QCOMPARE(window_language(s), system_language());
    }
}

void TestLanguage::lang_argument_is_found_before_parsing() {
    const auto args = [](std::initializer_list<const char*> a) {
        QStringList l;
        for (const char* x : a)
            l << QString::fromUtf8(x);
        return l;
    };
    // Both the separate and the equals form are found, before or after other arguments.
    QCOMPARE(lang_argument(args({"render", "--lang", "en", "a.nk"})), QStringLiteral("en"));
    QCOMPARE(lang_argument(args({"--lang=zh_CN", "scan", "x"})), QStringLiteral("zh_CN"));
    QCOMPARE(lang_argument(args({"render", "a.nk"})), QString());
    QCOMPARE(lang_argument(args({"render", "--", "--lang", "en"})), QString()); // a file name
    QCOMPARE(lang_argument(args({"render", "--lang"})), QString()); // the parser says what is wrong
}

// In Chinese, Qt's standard buttons speak Chinese too, in message boxes and in dialogs.
void TestLanguage::chinese_standard_buttons() {
    QVERIFY(install_translations(*qApp, Language::Chinese));
    // Fails with the name of the translation file that was needed when none was installed.
    QVERIFY2(!qApp->findChildren<QTranslator*>().isEmpty(),
             "qtbase_zh_CN.qm (Debian: qt6-translations-l10n) was not found");
    QMessageBox box(QMessageBox::Question, QStringLiteral("退出"), QStringLiteral("要退出吗？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Mnemonic ampersands are removed before the texts are compared.
    const auto text = [](QAbstractButton* b) { return b->text().remove(u'&'); };
    // Checking only the start lets the test pass whatever follows the translated word.
    QVERIFY(text(box.button(QMessageBox::Yes)).startsWith(QStringLiteral("是")));
    QVERIFY(text(box.button(QMessageBox::No)).startsWith(QStringLiteral("否")));
    QVERIFY(text(box.button(QMessageBox::Cancel)).startsWith(QStringLiteral("取消")));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QVERIFY(text(buttons.button(QDialogButtonBox::Ok)).startsWith(QStringLiteral("确定")));
    QVERIFY(text(buttons.button(QDialogButtonBox::Cancel)).startsWith(QStringLiteral("取消")));
}

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
