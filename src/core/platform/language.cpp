/*
 * Chooses the program's language and installs its translators. language_of_choice falls back to
 * system_language, which reads the locale through language_of_locale. window_language applies that
 * choice to the stored setting, and lang_argument finds --lang before any parser runs.
 * install_translations then loads the matching .qm files onto the application.
 */
#include "core/platform/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace morvane {

Language language_of_locale(const QString& name) {
    // "en_US.UTF-8@euro" → "en"; "zh-Hans-CN" → "zh".
    const QString lang = name.section(u'.', 0, 0)
                             .section(u'@', 0, 0)
                             .section(u'_', 0, 0)
                             .section(u'-', 0, 0)
                             .toLower();
    // "de_DE" gives English, while "zh_TW", "C" and an empty name give Chinese.
    if (lang.isEmpty() || lang == u"c" || lang == u"posix" || lang == u"zh")
        return Language::Chinese;
    return Language::English;
}

Language system_language() {
#ifdef Q_OS_UNIX
    // The first non-empty variable decides, even when it names no language: LC_ALL=C gives Chinese
    // without LANG being read.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return language_of_locale(v);
    }
    return Language::Chinese;
#else
    // When the system lists no interface language, value(0) is empty, which gives Chinese.
    return language_of_locale(QLocale::system().uiLanguages().value(0));
#endif
}

std::optional<Language> language_of_choice(const QString& choice) {
    if (choice.isEmpty() || choice == QLatin1String(LANGUAGE_SYSTEM))
        return system_language();
    if (choice == u"zh_CN" || choice == u"zh")
        return Language::Chinese;
    if (choice == u"en")
        return Language::English;
    return std::nullopt;
}

Language window_language(const QSettings& settings) {
    const QVariant v = settings.value(QLatin1String(LANGUAGE_KEY));
    // A setting that is not a string is read as empty, meaning the system's language. An unknown
    // string gives nullopt and also falls back to the system.
    return language_of_choice(v.typeId() == QMetaType::QString ? v.toString() : QString())
        .value_or(system_language());
}

QString lang_argument(const QStringList& arguments) {
    QString value;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Arguments after "--" are paths, so a "--lang" among them is not read.
        if (a == u"--")
            break;
        // A later occurrence overrides an earlier one, and a trailing "--lang" with no value is
        // ignored.
        if (a == u"--lang" && i + 1 < arguments.size())
            value = arguments[++i];
        else if (a.startsWith(u"--lang="))
            value = a.mid(7);
    }
    return value;
}

namespace {

// Loads `file` from the first folder that has it and installs it on `app`.
bool install_from(QCoreApplication& app, const QString& file, const QStringList& folders) {
    for (const QString& folder : folders) {
        // Parented to app so that an installed translator lives as long as the application. A
        // failed one is deleted at once, so failed attempts do not pile up.
        auto* t = new QTranslator(&app);
        if (t->load(file, folder)) {
            QCoreApplication::installTranslator(t);
            return true;
        }
        delete t;
    }
    return false;
}

} // namespace

bool install_translations(QCoreApplication& app, Language language) {
    // The only path that can return false: the English file is loaded from the compiled-in
    // resources.
    if (language == Language::English) {
        // Qt's own texts are English already.
        return install_from(app, QStringLiteral("morvane_en.qm"), {QStringLiteral(":/i18n")});
    }
    // Qt's texts as Debian's qt6-translations-l10n installs them, or next to the program
    // where a Windows or macOS bundle puts them.
    install_from(app, QStringLiteral("qtbase_zh_CN.qm"),
                 {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                  QCoreApplication::applicationDirPath() + QStringLiteral("/translations")});
    return true;
}

} // namespace morvane
