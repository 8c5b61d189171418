/*
 * Opens the per-user QSettings store under the ORG and APP names and reads typed values from it.
 * Each read treats a missing or null value as absent and returns the fallback. Numbers and
 * booleans are parsed from the value's text, so stored strings still read.
 */
#include "core/settings/settings_store.h"

#include "core/app_info.h"

namespace morvane {

std::unique_ptr<QSettings> open_settings() {
    return std::make_unique<QSettings>(QLatin1String(ORG), QLatin1String(APP));
}

QString read_text(const QSettings& s, const char* key, const QString& fallback) {
    const QVariant v = s.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return fallback;
    return v.toString();
}

int read_int(const QSettings& s, const char* key, int fallback) {
    const QVariant v = s.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return fallback;
    bool ok = false;
    // Surrounding spaces are trimmed, so " 12 " reads as 12; text such as "abc" or "1.5" fails and
    // gives the fallback.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

bool read_bool(const QSettings& s, const char* key, bool fallback) {
    const QVariant v = s.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return fallback;
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    // Any other text, such as "yes", gives the fallback rather than false.
    return fallback;
}

} // namespace morvane
