#include "shell/MainWindow.h"
#include "support/QtTestMain.h"

#include <QLabel>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void showsTheProgramName()
    {
        shell::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Zarvendo"));
        auto *label = window.findChild<QLabel *>("programName");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Zarvendo"));
    }
};

ZARVENDO_QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
