#include "core/update/version.h"

#include <limits>

namespace morvane {

namespace {
constexpr int MAX_PARTS = 4;
constexpr quint64 MAX_PART = std::numeric_limits<quint64>::max();
} // namespace

VersionTuple version_tuple(const QString& text) {
    VersionTuple parts;
    bool in_run = false;
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = c.isDigit() ? c.digitValue() : -1;
        if (digit >= 0) {
            // A run too long for 64 bits saturates rather than wrapping round.
            value = value > (MAX_PART - static_cast<quint64>(digit)) / 10
                        ? MAX_PART
                        : value * 10 + static_cast<quint64>(digit);
            in_run = true;
            continue;
        }
        if (in_run) {
            parts.push_back(value);
            if (parts.size() == MAX_PARTS)
                return parts;
            value = 0;
            in_run = false;
        }
    }
    if (in_run)
        parts.push_back(value);
    if (parts.empty())
        parts.push_back(0);
    return parts;
}

bool is_newer_version(const QString& latest, const QString& current) {
    // std::vector compares lexicographically, and a proper prefix is the smaller one.
    return version_tuple(latest) > version_tuple(current);
}

} // namespace morvane
