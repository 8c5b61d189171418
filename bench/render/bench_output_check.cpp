// Output check speed: a 10,000-frame task whose files are all present, checked with one stat
// per frame (what check_output_files does), against one directory listing plus a stat of each
// listed file, and against QFileInfo per frame, alternated round by round; medians are
// compared, the first call among them. Goal: under 100 ms.
//
//   bench_output_check [frames] [rounds]    10000 and 7 unless given
#include "common/bench_util.h"
#include "core/render/output_check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

using namespace morvane;

namespace {

constexpr int FIRST = 1001;

double ms_since(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The same verdict from one listing of the folder: every entry stat'ed once, then each expected
// name looked up.
qsizetype missing_by_listing(const QString& folder, const QString& pattern, int first, int last,
                             qint64 min_ms) {
    QHash<QString, bool> fresh;
#if defined(Q_OS_UNIX)
    DIR* d = opendir(QFile::encodeName(folder).constData());
    if (!d)
        return last - first + 1;
    const int fd = dirfd(d);
    while (const dirent* e = readdir(d)) {
        struct stat st;
        if (fstatat(fd, e->d_name, &st, 0) != 0)
            continue;
        const qint64 m = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        fresh.insert(QFile::decodeName(e->d_name),
                     S_ISREG(st.st_mode) && st.st_size > 0 && m >= min_ms);
    }
    closedir(d);
#endif
    qsizetype missing = 0;
    for (int f = first; f <= last; ++f) {
        const QString name = QFileInfo(frame_file_path(pattern, f)).fileName();
        if (!fresh.value(name, false))
            ++missing;
    }
    return missing;
}

// One QFileInfo per frame.
qsizetype missing_by_file_info(const QString& pattern, int first, int last, qint64 min_ms) {
    qsizetype missing = 0;
    for (int f = first; f <= last; ++f) {
        const QFileInfo fi(frame_file_path(pattern, f));
        if (!(fi.isFile() && fi.size() > 0 && fi.lastModified().toMSecsSinceEpoch() >= min_ms))
            ++missing;
    }
    return missing;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const int last = FIRST + frames - 1;

    QTemporaryDir dir;
    const QString pattern = dir.filePath(QStringLiteral("comp_v003.####.exr"));
    const QDateTime run_start = QDateTime::currentDateTime();
    QElapsedTimer t;
    t.start();
    for (int f = FIRST; f <= last; ++f) {
        QFile file(frame_file_path(pattern, f));
        if (!file.open(QIODevice::WriteOnly) || file.write("exr-bytes") != 9) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    std::printf("created %d files in %.1f ms\n", frames, ms_since(t));

    // The first call, right after the files were written: what the batch sees after a render.
    t.restart();
    OutputCheck first = check_output_files(pattern, {}, FIRST, last, run_start);
    const double first_ms = ms_since(t);
    if (first.verdict != OutputVerdict::Complete) {
        std::fprintf(stderr, "unexpected verdict, %lld missing\n",
                     qlonglong(first.missing_frames.size()));
        return 1;
    }

    const qint64 min_ms = run_start.toMSecsSinceEpoch() - 2000;
    std::vector<double> stat_ms, list_ms, info_ms;
    for (int r = 0; r < rounds; ++r) { // alternated, so that a busy moment hits all three
        t.restart();
        const OutputCheck c = check_output_files(pattern, {}, FIRST, last, run_start);
        stat_ms.push_back(ms_since(t));
        t.restart();
        const qsizetype lm = missing_by_listing(dir.path(), pattern, FIRST, last, min_ms);
        list_ms.push_back(ms_since(t));
        t.restart();
        const qsizetype im = missing_by_file_info(pattern, FIRST, last, min_ms);
        info_ms.push_back(ms_since(t));
        if (!c.missing_frames.isEmpty() || lm != 0 || im != 0) {
            std::fprintf(stderr, "the variants disagree\n");
            return 1;
        }
    }
    // The first call counts as one of the rounds: it is what a batch sees after a render.
    stat_ms.insert(stat_ms.begin(), first_ms);

    std::printf("frames: %d, files present\n", frames);
    std::printf("check_output_files, first call: %.2f ms  (goal < 100 ms)\n", first_ms);
    bench::print_comparison("check_output_files (stat per frame)", bench::median(stat_ms),
                            "one directory listing", bench::median(list_ms), "ms", rounds + 1,
                            "< 100 ms");
    bench::print_comparison("check_output_files (stat per frame)", bench::median(stat_ms),
                            "QFileInfo per frame", bench::median(info_ms), "ms", rounds + 1);
    return 0;
}
