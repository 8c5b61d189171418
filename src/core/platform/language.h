#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;
class QSettings;

namespace morvane {

// The language of the program's texts. Chinese is the language they are written in; English
// comes from the translation compiled into the programs.
enum class Language { Chinese, English };

// The settings key of the window's choice, and its values.
inline constexpr char LANGUAGE_KEY[] = "language";
inline constexpr char LANGUAGE_SYSTEM[] = "system";

// The language a locale name asks for ("en_US.UTF-8", "zh_CN", "de", "C", …): Chinese for any
// Chinese locale and for a name that names no language (empty, "C", "POSIX"), English for any
// other language.
Language language_of_locale(const QString& name);

// The language the system asks for: on Unix the first of LC_ALL, LC_MESSAGES and LANG that is
// set, as the C library reads them; elsewhere the user's first interface language.
Language system_language();

// A stored or given choice: "zh_CN" (or "zh"), "en", or "system" / empty for the system's.
// Anything else yields nothing.
std::optional<Language> language_of_choice(const QString& choice);

// The language the windows use: the settings' choice, the system's when it is "system", missing
// or not one of the choices.
Language window_language(const QSettings& settings);

// The value of `--lang` in a command line (`--lang X` or `--lang=X`), or an empty text when the
// option is absent. The parser checks the value; this only finds it, so that the translations
// are in place before the parser's texts are made.
QString lang_argument(const QStringList& arguments);

// Installs, on `app`, the program's translation for `language` and Qt's own translation of its
// standard texts (buttons, the command-line parser's headings) for it. What cannot be found is
// left out: the texts then stay as written. Returns false when the program's own English
// translation could not be loaded.
bool install_translations(QCoreApplication& app, Language language);

} // namespace morvane
