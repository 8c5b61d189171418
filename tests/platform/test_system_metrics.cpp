/*
 * Checks the platform metric parsers against fixed text in the /proc format, then the same readers
 * on the live machine, then that lowering a worker thread's priority leaves the starting thread
 * alone. Each parser returns an empty optional for input it cannot read, which the tests check as
 * false or turn into -1.
 */
#include "common/test_env.h"
#include "core/platform/system_metrics.h"
#include "core/platform/thread_priority.h"

#include <QCoreApplication>
#include <QTest>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace morvane;

class TestSystemMetrics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void proc_stat();
    void load_between();
    void cpuinfo_cores_data();
    void cpuinfo_cores();
    void meminfo();
    void live_readings();
    void background_thread_yields();
};

void TestSystemMetrics::proc_stat() {
    // The total is the sum of the first eight numbers (100+5+50+800+20+1+2+3 = 981), so the
    // trailing 7 and 0 are left out.
    const auto r = parse_proc_stat("cpu  100 5 50 800 20 1 2 3 7 0\ncpu0 1 2 3 4\n");
    QVERIFY(r);
    QCOMPARE(r->first, std::uint64_t(820)); // idle + iowait
    QCOMPARE(r->second, std::uint64_t(981));
    // Text with no cpu line gives no result.
    QVERIFY(!parse_proc_stat("intr 1 2 3\n"));
}

void TestSystemMetrics::load_between() {
    // Idle grew by 50 and the total by 200, so 150 of 200 ticks were busy: 75%.
    QCOMPARE(CpuLoadMeter::load_between(800, 1000, 850, 1200), 75.0);
    // A counter that did not move, or went backwards, reads as idle.
    QCOMPARE(CpuLoadMeter::load_between(800, 1000, 800, 1000), 0.0);
    // Idle went from 800 down to 700, so the counter ran backwards.
    QCOMPARE(CpuLoadMeter::load_between(800, 1000, 700, 1100), 0.0);
    CpuLoadMeter m;
    QCOMPARE(m.read(), 0.0); // the first reading has nothing to compare with
}

void TestSystemMetrics::cpuinfo_cores_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cores");
    // Two sockets, two cores each, hyper-threaded: 8 logical processors, 4 cores.
    QByteArray smt;
    // Processor p sits on socket p / 4 with core id (p % 4) / 2, so the eight entries hold only
    // four distinct socket-and-core pairs.
    for (int p = 0; p < 8; ++p)
        smt += "processor\t: " + QByteArray::number(p) +
               "\nphysical id\t: " + QByteArray::number(p / 4) +
               "\ncore id\t\t: " + QByteArray::number((p % 4) / 2) + "\n\n";
    QTest::newRow("smt") << smt << 4;
    // Without physical and core ids, each processor entry counts as one core.
    QTest::newRow("no topology") << QByteArray("processor : 0\n\nprocessor : 1\n\n") << 2;
    QTest::newRow("nothing") << QByteArray("") << -1;
}

void TestSystemMetrics::cpuinfo_cores() {
    QFETCH(QByteArray, text);
    QFETCH(int, cores);
    // An empty optional becomes -1, which is what the "nothing" row expects.
    QCOMPARE(parse_cpuinfo_cores(text.constData()).value_or(-1), cores);
}

void TestSystemMetrics::meminfo() {
    const auto m = parse_meminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 250 kB\n");
    QVERIFY(m);
    // Used memory is total minus MemAvailable: (1000 - 250) / 1000 = 75%. Using MemFree instead
    // would give 90.
    QCOMPARE(*m, 75.0);
    // Without MemAvailable there is no reading.
    QVERIFY(!parse_meminfo("MemTotal: 1000 kB\n"));
}

void TestSystemMetrics::live_readings() {
    QVERIFY(physical_cores().value_or(0) >= 1);
    const auto mem = memory_percent();
    QVERIFY(mem && *mem > 0.0 && *mem <= 100.0);
    CpuLoadMeter m;
    // The first read only primes the meter, and the second is compared against it.
    m.read();
    const double second = m.read();
    QVERIFY(second >= 0.0 && second <= 100.0);
}

MORVANE_TEST_MAIN(TestSystemMetrics, QCoreApplication)
// A background thread gives up its share of the processor, and only its own: the thread that
// started it keeps its priority.
void TestSystemMetrics::background_thread_yields() {
#if defined(__linux__)
    // On Linux, getpriority with PRIO_PROCESS and a gettid thread id reads that one thread's nice
    // value.
    const auto tid = [] { return static_cast<id_t>(::syscall(SYS_gettid)); };
    const int before = ::getpriority(PRIO_PROCESS, tid());
    int lowered = before;
    int twice = before;
    std::thread worker([&] {
        lower_this_thread_priority();
        lowered = ::getpriority(PRIO_PROCESS, tid());
        lower_this_thread_priority();
        twice = ::getpriority(PRIO_PROCESS, tid());
    });
    worker.join();
    QVERIFY(lowered >= 10);
    // A second call leaves the value the first call set, so lowering does not stack.
    QCOMPARE(twice, lowered);
    // This runs on the test's own thread after the join, and its value must be unchanged.
    QCOMPARE(::getpriority(PRIO_PROCESS, tid()), before);
#else
    QSKIP("threads have a nice value of their own on Linux only");
#endif
}

#include "test_system_metrics.moc"
