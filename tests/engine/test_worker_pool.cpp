/*
 * Exercises WorkerPool with a shared CompletionQueue. Jobs are submitted as callables that return
 * a JobOutcome, each finished JobFuture is put on the queue, and take() blocks until the next one
 * is there. The slots check that one worker starts and completes jobs in submission order, that
 * completion otherwise follows finishing time, that the worker count caps how many jobs run
 * together, that shutdown(true) cancels waiting jobs at once while the running one finishes, and
 * that a thrown exception becomes a Failed future carrying its message.
 */
#include "common/test_env.h"
#include "core/engine/worker_pool.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>
#include <stdexcept>

using namespace morvane;

class TestWorkerPool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void order_of_start_and_completion();
    void worker_count_is_a_ceiling();
    void shutdown_cancels_waiting_jobs_at_once();
    void failures_are_collected();
};

void TestWorkerPool::order_of_start_and_completion() {
    auto done = std::make_shared<CompletionQueue>();
    WorkerPool pool(1, done);
    QList<int> started;
    QMutex m;
    // With one worker, job 0 sleeps longest, yet jobs 1-3 still start and complete after it: the
    // single worker takes jobs first in, first out.
    for (int i = 0; i < 4; ++i) {
        pool.submit(
            [&, i] {
                {
                    QMutexLocker hold(&m);
                    started << i;
                }
                QThread::msleep(i == 0 ? 30 : 1);
                return JobOutcome{i, 0.0};
            },
            nullptr);
    }
    QList<int> finished;
    for (int i = 0; i < 4; ++i)
        finished << done->take()->outcome()->row;
    QCOMPARE(started, (QList<int>{0, 1, 2, 3}));
    QCOMPARE(finished, (QList<int>{0, 1, 2, 3}));

    // With two workers a short job submitted second ends first.
    auto done2 = std::make_shared<CompletionQueue>();
    WorkerPool two(2, done2);
    // The 200 ms job is submitted first, so with two workers the instant job 1 must reach the
    // queue before it.
    two.submit(
        [] {
            QThread::msleep(200);
            return JobOutcome{0, 0};
        },
        nullptr);
    two.submit([] { return JobOutcome{1, 0}; }, nullptr);
    QCOMPARE(done2->take()->outcome()->row, 1);
    QCOMPARE(done2->take()->outcome()->row, 0);
}

void TestWorkerPool::worker_count_is_a_ceiling() {
    auto done = std::make_shared<CompletionQueue>();
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    WorkerPool pool(3, done);
    for (int i = 0; i < 9; ++i) {
        pool.submit(
            [&, i] {
                const int now = ++running;
                int p = peak.load();
                // Raises peak to `now` unless a higher value is already there;
                // compare_exchange_weak reloads p when it fails, so the loop ends once peak is at
                // least now.
                while (now > p && !peak.compare_exchange_weak(p, now)) {
                }
                // The sleep keeps jobs overlapping; a peak of exactly 3 shows the pool runs as
                // many jobs as it has workers and never more.
                QThread::msleep(40);
                --running;
                return JobOutcome{i, 0};
            },
            nullptr);
    }
    for (int i = 0; i < 9; ++i)
        done->take();
    QCOMPARE(peak.load(), 3);
}

void TestWorkerPool::shutdown_cancels_waiting_jobs_at_once() {
    auto done = std::make_shared<CompletionQueue>();
    QSemaphore release;
    WorkerPool pool(1, done);
    auto running = pool.submit(
        [&] {
            // Holds the only worker until the test releases the semaphore, so the next two jobs
            // stay queued.
            release.acquire();
            return JobOutcome{0, 0};
        },
        nullptr);
    auto waiting1 = pool.submit([] { return JobOutcome{1, 0}; }, nullptr);
    auto waiting2 = pool.submit([] { return JobOutcome{2, 0}; }, nullptr);
    // Shutdown waits until job 0 is actually running, so jobs 1 and 2 are surely still waiting and
    // are the ones cancelled.
    QTRY_COMPARE(running->state(), JobFuture::State::Running);
    pool.shutdown(true);
    // The cancelled jobs complete at once, before the running one.
    QCOMPARE(done->take().get(), waiting1.get());
    QCOMPARE(done->take().get(), waiting2.get());
    QCOMPARE(waiting1->state(), JobFuture::State::Cancelled);
    // A cancelled job is not a failure, so it carries no error text.
    QVERIFY(waiting1->error().isEmpty());
    QString error;
    // After shutdown, submit returns a null future and fills in the error text.
    QVERIFY(!pool.submit([] { return JobOutcome{3, 0}; }, &error));
    QVERIFY(!error.isEmpty());
    release.release();
    QCOMPARE(done->take().get(), running.get());
    QCOMPARE(running->outcome()->row, 0);
}

void TestWorkerPool::failures_are_collected() {
    auto done = std::make_shared<CompletionQueue>();
    WorkerPool pool(1, done);
    // The exception's what() text becomes the future's error, and no outcome is kept.
    pool.submit([]() -> JobOutcome { throw std::runtime_error("boom"); }, nullptr);
    const auto f = done->take();
    QCOMPARE(f->state(), JobFuture::State::Failed);
    QCOMPARE(f->error(), QStringLiteral("boom"));
    QVERIFY(!f->outcome());
}

MORVANE_TEST_MAIN(TestWorkerPool, QCoreApplication)
#include "test_worker_pool.moc"
