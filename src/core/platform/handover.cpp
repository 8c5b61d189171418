/*
 * Checks a Write node name: its length counts UTF-16 code units, and any Other_Control character,
 * such as a tab or a newline, rejects it.
 */
#include "core/platform/handover.h"

#include <algorithm>

namespace morvane {

bool valid_node_name(const QString& name) {
    if (name.isEmpty() || name.size() > MAX_NODE_NAME_CHARS)
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace morvane
