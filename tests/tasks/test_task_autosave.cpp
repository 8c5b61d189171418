/*
 * Tests for the task autosave. serialize_tasks writes TaskRecord lists as indented JSON with a
 * chosen line ending. parse_tasks reads them back and skips whatever does not fit. write_task_file
 * and read_task_file carry the lists to and from disk. The disk cases use test::FullDisk to make a
 * save fail, then check that the earlier file survives unchanged and no extra file remains.
 */
#include "common/full_disk.h"
#include "common/test_env.h"
#include "core/tasks/task_autosave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestTaskAutosave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exact_format();
    void empty_list();
    void reader_is_lenient_data();
    void reader_is_lenient();
    void failed_save_keeps_previous_file_data();
    void failed_save_keeps_previous_file();
    void save_replaces_file();
};

void TestTaskAutosave::exact_format() {
    // The records hold a quote, a backslash path, non-ASCII text, a non-numeric first frame and
    // empty fields. The expected text therefore shows each escape, and the round trip must give
    // equal records.
    const QList<TaskRecord> records{{"/s/镜头 \"a\".nk", "1001", "", "Write_输出"},
                                    {"C:\\s\\b.nk", "x", "1100", ""}};
    const QByteArray text = serialize_tasks(records, "\n");
    QCOMPARE(text, QByteArray("[\n"
                              "  {\n"
                              "    \"nk\": \"/s/镜头 \\\"a\\\".nk\",\n"
                              "    \"first\": \"1001\",\n"
                              "    \"last\": \"\",\n"
                              "    \"node\": \"Write_输出\"\n"
                              "  },\n"
                              "  {\n"
                              "    \"nk\": \"C:\\\\s\\\\b.nk\",\n"
                              "    \"first\": \"x\",\n"
                              "    \"last\": \"1100\",\n"
                              "    \"node\": \"\"\n"
                              "  }\n"
                              "]"));
    QCOMPARE(parse_tasks(text), records);
    // With CRLF, every break inside the structure uses it, as the indented pair shows.
    QVERIFY(serialize_tasks(records, "\r\n").contains("  {\r\n    \"nk\""));
    // A tab and a control character must survive a write and a read unchanged.
    QCOMPARE(parse_tasks(serialize_tasks({{"a\tb\x01", "", "", ""}}, "\n")).value(0).nk,
             QStringLiteral("a\tb\x01"));
}

void TestTaskAutosave::empty_list() {
    // An empty list gives bare brackets with no break between them.
    QCOMPARE(serialize_tasks({}, "\n"), QByteArray("[]"));
}

void TestTaskAutosave::reader_is_lenient_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first_nk");
    QTest::newRow("any order, missing members")
        << QByteArray(R"([{"node":"W","nk":"/a.nk"}])") << 1 << "/a.nk";
    // Entries that are not objects are dropped. The object with a number for nk is kept, and the
    // number is read as the text 5, so two records come back.
    QTest::newRow("entries of another shape")
        << QByteArray(R"([1, "x", null, [], {"nk": 5, "first": 1001}, {"nk":"/b.nk"}])") << 2
        << "5";
    // An object at the top, cut-off text, empty input or binary bytes all give no records rather
    // than an error.
    QTest::newRow("object at top") << QByteArray(R"({"nk":"/a.nk"})") << 0 << "";
    QTest::newRow("truncated") << QByteArray(R"([{"nk":"/a.nk", "first")") << 0 << "";
    QTest::newRow("empty file") << QByteArray() << 0 << "";
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01", 4) << 0 << "";
}

void TestTaskAutosave::reader_is_lenient() {
    QFETCH(QByteArray, json);
    QFETCH(int, count);
    QFETCH(QString, first_nk);
    const QList<TaskRecord> r = parse_tasks(json);
    QCOMPARE(r.size(), count);
    if (count > 0)
        QCOMPARE(r[0].nk, first_nk);
}

void TestTaskAutosave::failed_save_keeps_previous_file_data() {
    QTest::addColumn<int>("rows");
    // A short list stays in QSaveFile's buffer until the flush; a long one is written at once.
    QTest::newRow("short list") << 1;
    QTest::newRow("long list") << 300;
}

void TestTaskAutosave::failed_save_keeps_previous_file() {
    QFETCH(int, rows);
    test::FullDisk disk;
    QVERIFY(disk.is_valid());
    const QString path = disk.file_path("tasks_autosave.json");
    QVERIFY(write_task_file(path, {{"/a.nk", "1", "2", "W"}}));
    const auto contents = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };
    const QByteArray before = contents();
    QList<TaskRecord> records;
    for (int i = 0; i < rows; ++i)
        records.append({QStringLiteral("/shots/%1.nk").arg(i), "1", "100", "Write1"});
    // The disk is filled first, so the save must fail whether its bytes reach the disk at once or
    // only when the file is committed.
    QVERIFY(disk.fill());
    WriteResult saved;
    {
        // The block lasts only for this scope, so it ends before the file is read back below.
        const auto block = disk.blocked();
        saved = write_task_file(path, records);
    }
    QVERIFY(!saved);
    // A failed save must report a non-empty error as well as a false result.
    QVERIFY(!saved.error.isEmpty());
    QCOMPARE(contents(), before);
    QCOMPARE(read_task_file(path).size(), 1);
    // No temporary file left behind.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"tasks_autosave.json"});
}

void TestTaskAutosave::save_replaces_file() {
    QTemporaryDir d;
    const QString path = d.filePath("tasks_autosave.json");
    QVERIFY(write_task_file(path, {{"/a.nk", "1", "2", "W"}}));
    QList<TaskRecord> many;
    for (int i = 0; i < 200; ++i)
        many.append({QStringLiteral("/shots/%1.nk").arg(i), "1", "100", "Write1"});
    // The second write to the same path replaces the file. 200 records must read back, not 201.
    QVERIFY(write_task_file(path, many));
    QCOMPARE(read_task_file(path).size(), 200);
}

MORVANE_TEST_MAIN(TestTaskAutosave, QCoreApplication)
#include "test_task_autosave.moc"
