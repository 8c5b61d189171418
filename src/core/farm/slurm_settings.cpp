#include "core/farm/slurm_settings.h"

#include "core/platform/shell_words.h"
#include "core/settings/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace morvane {

SlurmSettings read_slurm_settings(const QSettings& s) {
    SlurmSettings out;
    out.farm_dir = read_text(s, keys::FARM_DIR).trimmed();
    out.partition = read_text(s, keys::SLURM_PARTITION).trimmed();
    out.licenses = read_text(s, keys::SLURM_LICENSES).trimmed();
    // A text that cannot be split is refused by the caller before a launch.
    out.sbatch_args =
        split_user_args(read_text(s, keys::SLURM_ARGS), Platform::Linux).value_or(QStringList());
    for (const QString& p : read_text(s, keys::FARM_PATHS).split(u';', Qt::SkipEmptyParts)) {
        if (!p.trimmed().isEmpty())
            out.visible_paths.append(p.trimmed());
    }
    return out;
}

bool valid_slurm_licenses(const QString& text) {
    // A name starts with a letter, digit or "_"; then also ".", "@" (a licence of a database)
    // or "-"; a count of up to nine digits may follow.
    static const QString one = QStringLiteral(R"([A-Za-z0-9_][A-Za-z0-9_.@-]*(?::\d{1,9})?)");
    static const QRegularExpression list(QStringLiteral("^(?:%1(?:[,|]%1)*)?$").arg(one));
    return list.match(text).hasMatch();
}

QString invalid_licenses_text() {
    return QCoreApplication::translate(
        "morvane::SlurmSettings",
        "Slurm 许可证格式无效：应为“名称:数量”，多个以逗号分隔（例如 nuke_r:1）");
}

bool inside_farm_paths(const QString& path, const QStringList& folders) {
    if (folders.isEmpty())
        return true;
    const QString p = QDir::cleanPath(path);
    return std::any_of(folders.cbegin(), folders.cend(), [&p](const QString& f) {
        const QString folder = QDir::cleanPath(f);
        return p == folder || p.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
    });
}

} // namespace morvane
