#include "core/platform/file_identity.h"

#include "core/platform/native/file_identity.h"
#include "core/platform/native_path.h"

#include <QFileInfo>

namespace morvane {

bool is_same_file(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (const std::optional<bool> same =
            native::same_file_identity(native_path(a).c_str(), native_path(b).c_str()))
        return *same;
    // Identity unknown (a missing file, say): fall back to the resolved paths.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace morvane
