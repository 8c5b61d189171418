/*
 * Checks open_regular_file and read_regular_file against a regular file, a missing name, a FIFO, a
 * folder and a device. make builds each kind under one temporary folder that all rows share. The
 * open test times each call, because opening a FIFO with no writer blocks. The read test checks
 * that the size bound is honoured.
 */
#include "core/platform/regular_file.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace morvane;

// Outside files are opened without blocking and only when they are regular files.
class TestRegularFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // make returns an empty string when creation fails, and the test rejects that. "missing"
    // matches no branch, so it returns an unused name; "device" returns /dev/null instead of a new
    // path.
    QString make(const QString& kind) {
        // dir_ lives for the whole test object, so the counter gives each call its own name across
        // rows.
        const QString path = dir_.filePath(kind + QString::number(counter_++));
        if (kind == QLatin1String("file")) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write("hello\n") != 6)
                return QString();
        } else if (kind == QLatin1String("fifo")) {
            if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
                return QString();
        } else if (kind == QLatin1String("dir")) {
            if (!QDir().mkpath(path))
                return QString();
        } else if (kind == QLatin1String("device")) {
            return QStringLiteral("/dev/null");
        }
        return path;
    }
    int counter_ = 0;

private slots:
    void opens_only_regular_files_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("ok");
        QTest::newRow("file read") << "file" << false << true;
        QTest::newRow("file append") << "file" << true << true;
        QTest::newRow("missing read") << "missing" << false << false;
        // Append mode may create a missing file, while read mode must fail on one.
        QTest::newRow("missing append creates") << "missing" << true << true;
        QTest::newRow("fifo read") << "fifo" << false << false;
        QTest::newRow("fifo append") << "fifo" << true << false;
        QTest::newRow("folder read") << "dir" << false << false;
        QTest::newRow("folder append") << "dir" << true << false;
        QTest::newRow("device read") << "device" << false << false;
        QTest::newRow("device append") << "device" << true << false;
    }
    void opens_only_regular_files() {
        QFETCH(QString, kind);
        QFETCH(bool, append);
        QFETCH(bool, ok);
        const QString path = make(kind);
        QVERIFY(!path.isEmpty());
        QFile f;
        QElapsedTimer t;
        t.start();
        const QString err = open_regular_file(
            f, path, append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::ReadOnly);
        // A call that takes two seconds or more counts as blocked, whatever its result.
        QVERIFY2(t.elapsed() < 2000, "the open blocked");
        QCOMPARE(err.isEmpty(), ok);
        QCOMPARE(f.isOpen(), ok);
        // A file opened for append must accept and flush a write.
        if (ok && append) {
            QCOMPARE(f.write("x"), qint64(1));
            QVERIFY(f.flush());
        }
        if (ok && !append && kind == QLatin1String("file"))
            QCOMPARE(f.readAll(), QByteArray("hello\n"));
    }

    void reads_whole_files_within_a_bound() {
        const QString path = make(QStringLiteral("file"));
        // A bound equal to the file's six bytes succeeds, and a bound of five fails with no bytes,
        // so a file as long as the bound passes.
        const RegularRead whole = read_regular_file(path, 6);
        QVERIFY(whole);
        QCOMPARE(whole.bytes, QByteArray("hello\n"));
        const RegularRead big = read_regular_file(path, 5);
        QVERIFY(!big);
        QVERIFY(big.bytes.isEmpty());
        // A FIFO is refused for a whole-file read as well.
        QVERIFY(!read_regular_file(make(QStringLiteral("fifo")), 100));
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "test_regular_file.moc"
