/*
 * Checks finish_text on its own: one task yields the same text whatever the scope, while three
 * tasks yield a text that depends on whether the scope is selected or all.
 */
#include "common/test_env.h"
#include "core/batch/batch_messages.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

// Texts of a batch that do not depend on its run.
class TestBatchMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void finish_texts();
};

void TestBatchMessages::finish_texts() {
    QCOMPARE(finish_text(1, "all"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(1, "selected"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(1, "single"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(3, "selected"), QStringLiteral("选中任务渲染完成"));
    QCOMPARE(finish_text(3, "all"), QStringLiteral("全部渲染完成"));
}

MORVANE_TEST_MAIN(TestBatchMessages, QCoreApplication)
#include "test_batch_messages.moc"
