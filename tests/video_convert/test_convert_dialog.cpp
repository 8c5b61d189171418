#include "clips.h"
#include "common/test_env.h"

#include <QApplication>
#include <QTest>

// Placeholder replaced below.
class TestConvertDialog : public QObject {
    Q_OBJECT
};

MORVANE_TEST_MAIN(TestConvertDialog, QApplication)
#include "test_convert_dialog.moc"
