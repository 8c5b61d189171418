#include "common/raw_names.h"
#include "common/test_env.h"
#include "core/tasks/task_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestTaskPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folder_drop();
    void mixed_drop_is_deduplicated();
    void pattern_case_by_platform();
    void linked_folders_are_followed_once();
    void undecodable_names_are_counted();
};

namespace {
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}
} // namespace

void TestTaskPaths::folder_drop() {
    QTemporaryDir d;
    const QString r = d.path();
    touch(r + "/b/shot2.nk");
    touch(r + "/a/deep/er/shot1.nk");
    touch(r + "/a/notes.txt");
    touch(r + "/a/.hidden.nk");
    touch(r + "/.cache/x.nk");
    touch(r + "/z.NK");
    touch(r + "/镜头/合成.nk");
    const QStringList got = collect_dropped_scripts({r}, Platform::Linux).scripts;
    QCOMPARE(got, (QStringList{r + "/a/deep/er/shot1.nk", r + "/b/shot2.nk", r + "/镜头/合成.nk"}));
}

void TestTaskPaths::mixed_drop_is_deduplicated() {
    QTemporaryDir d;
    const QString r = d.path();
    touch(r + "/s/one.nk");
    touch(r + "/s/two.nk");
    touch(r + "/UPPER.NK");
    touch(r + "/readme.txt");
    const QStringList got = collect_dropped_scripts({r + "/s/two.nk", r + "/s", r + "/UPPER.NK",
                                                     r + "/readme.txt", r + "/missing.nk"},
                                                    Platform::Linux)
                                .scripts;
    // A named script is taken on its name alone; the caller skips what does not exist.
    QCOMPARE(got,
             (QStringList{r + "/UPPER.NK", r + "/missing.nk", r + "/s/one.nk", r + "/s/two.nk"}));
}

void TestTaskPaths::pattern_case_by_platform() {
    QTemporaryDir d;
    touch(d.path() + "/A.NK");
    QCOMPARE(collect_dropped_scripts({d.path()}, Platform::Linux).scripts, QStringList{});
    QCOMPARE(collect_dropped_scripts({d.path()}, Platform::Windows).scripts.size(), 1);
}

void TestTaskPaths::linked_folders_are_followed_once() {
    QTemporaryDir d;
    QTemporaryDir elsewhere;
    const QString r = d.path();
    touch(r + "/a/shot1.nk");
    touch(elsewhere.path() + "/shared/shot2.nk");
    // A link to a folder outside the drop, a link back up to the dropped folder (a loop), and a
    // second link to a folder reached directly too.
    QVERIFY(QFile::link(elsewhere.path() + "/shared", r + "/shared"));
    QVERIFY(QFile::link(r, r + "/a/up"));
    QVERIFY(QFile::link(r + "/a", r + "/z_again"));
    const QStringList got = collect_dropped_scripts({r}, Platform::Linux).scripts;
    QCOMPARE(got, (QStringList{r + "/a/shot1.nk", r + "/shared/shot2.nk"}));
    // Dropping the link itself searches the folder it points to.
    QCOMPARE(collect_dropped_scripts({r + "/shared"}, Platform::Linux).scripts,
             QStringList{r + "/shared/shot2.nk"});
}

// Names that are not valid UTF-8 (GBK bytes, as copied from a Windows archive) cannot be held
// by a QString: they are left out of the scripts and counted, also below folders named so.
void TestTaskPaths::undecodable_names_are_counted() {
#if defined(_WIN32)
    QSKIP("Windows names are UTF-16");
#else
    QTemporaryDir d;
    const QString r = d.path();
    touch(r + "/good.nk");
    touch(r + "/sub/ok.nk");
    const QByteArray root = QFile::encodeName(r);
    auto remove = qScopeGuard([&] { test::remove_raw_tree(root); });
    const QByteArray gbk_folder = root + "/\xc9\xcf\xba\xa3";
    QVERIFY(test::make_raw_folder(gbk_folder));
    for (const QByteArray& name :
         {root + "/\xb5\xc6\xd3\xb0.nk", root + "/\xb5\xc6.txt", root + "/.\xb5\xc6.nk",
          root + "/sub/\xb5\xc6.NK", gbk_folder + "/a.nk", gbk_folder + "/\xb5\xc6.nk",
          gbk_folder + "/notes.txt"})
        QVERIFY(test::make_raw_file(name));
    // A link back up from the folder Qt cannot name: the scripts up there are counted once,
    // where they are found.
    QVERIFY(::symlink(root.constData(), (gbk_folder + "/up").constData()) == 0);

    const ScriptSearch linux = collect_dropped_scripts({r}, Platform::Linux);
    QCOMPARE(linux.scripts, (QStringList{r + "/good.nk", r + "/sub/ok.nk"}));
    QCOMPARE(linux.undecodable, 3); // the script at the top and the two in the folder
    // On a drive that ignores letter case the upper-case one counts as well.
    QCOMPARE(collect_dropped_scripts({r}, Platform::Windows).undecodable, 4);

    // Named directly, such a name arrives decoded with U+FFFD and names nothing on disk.
    const QString decoded = QFile::decodeName(root + "/\xb5\xc6\xd3\xb0.nk");
    QVERIFY(decoded.contains(QChar(QChar::ReplacementCharacter)));
    const ScriptSearch named =
        collect_dropped_scripts({decoded, r + "/good.nk", r + "/sub"}, Platform::Linux);
    QCOMPARE(named.scripts, (QStringList{r + "/good.nk", r + "/sub/ok.nk"}));
    QCOMPARE(named.undecodable, 1);
    QVERIFY(undecodable_path(decoded));
    QVERIFY(!undecodable_path(r + "/good.nk"));
    // A name that really holds U+FFFD is an ordinary name.
    touch(r + QStringLiteral("/x\uFFFD.nk"));
    QVERIFY(!undecodable_path(r + QStringLiteral("/x\uFFFD.nk")));
    QCOMPARE(undecodable_skipped_text(3),
             QStringLiteral("已跳过 3 个脚本或文件夹：路径不是有效的 UTF-8 编码（如从 Windows "
                            "压缩包解出的 GBK 文件名），无法安全打开，请改名后再添加"));
#endif
}

MORVANE_TEST_MAIN(TestTaskPaths, QCoreApplication)
#include "test_task_paths.moc"
