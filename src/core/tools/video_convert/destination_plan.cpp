#include "core/tools/video_convert/destination_plan.h"

#include "core/tools/rename/rename_rules.h"
#include "core/tools/video_convert/convert_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace morvane {

namespace {

// One spelling for every path to the same place: absolute, cleaned, its folder with links
// resolved when the folder exists, and letter case folded where the platform ignores it.
QString location_key(const QString& path, Platform platform) {
    const QFileInfo info(path);
    const QString parent = info.absolutePath();
    QString folder = QFileInfo(parent).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(parent);
    return path_key(folder + u'/' + info.fileName(), platform);
}

} // namespace

QList<PlannedDestination> plan_destinations(const QStringList& sources, const QString& out_dir,
                                            const QString& mux, Platform platform) {
    QSet<QString> source_keys;
    for (const QString& src : sources) {
        source_keys.insert(location_key(src, platform));
        // A source reached through a link is also protected under the file it points to.
        const QString real = QFileInfo(src).canonicalFilePath();
        if (!real.isEmpty())
            source_keys.insert(location_key(real, platform));
    }

    QHash<QString, int> planned; // key of a chosen destination -> its row
    const auto taken = [&](const QString& path) {
        const QString key = location_key(path, platform);
        return source_keys.contains(key) || planned.contains(key) || path_taken(path);
    };

    QList<PlannedDestination> out;
    out.reserve(sources.size());
    for (const QString& src : sources) {
        PlannedDestination plan;
        plan.wanted = destination_for(src, out_dir, mux, platform);
        plan.dst = plan.wanted;
        const QString key = location_key(plan.wanted, platform);
        if (source_keys.contains(key)) {
            plan.clash = DestinationClash::Source;
        } else if (const auto it = planned.constFind(key); it != planned.cend()) {
            plan.clash = DestinationClash::OtherRow;
            plan.other = it.value();
        } else if (path_taken(plan.wanted)) {
            plan.clash = DestinationClash::Exists;
        }
        if (plan.clash != DestinationClash::None) {
            const QFileInfo info(plan.wanted);
            const QString name = next_name(info.path(), info.fileName(), taken);
            // Keep the spelling of the wanted path: only its file name changes.
            plan.dst = plan.wanted.left(plan.wanted.size() - info.fileName().size()) + name;
        }
        planned.insert(location_key(plan.dst, platform), int(out.size()));
        out.append(plan);
    }
    return out;
}

} // namespace morvane
