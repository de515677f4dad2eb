#pragma once

#include "support/Environment.h"
#include "support/ScriptedMessages.h"
#include "support/VirtualDisplay.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

// The main of a Qt Test program: the environment and locale fixed before Qt starts, and
// `platformSetup` run just before the application is made.
#define ZARVENDO_QTEST_MAIN_WITH(TestObject, platformSetup)                                        \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        testsupport::fixEnvironment();                                                             \
        platformSetup;                                                                             \
        QApplication app(argc, argv);                                                              \
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));                            \
        testsupport::setFailureReporter(                                                           \
            [](const std::string &what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); });      \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// Like QTEST_MAIN, but the environment and locale are fixed before Qt starts.
#define ZARVENDO_QTEST_MAIN(TestObject) ZARVENDO_QTEST_MAIN_WITH(TestObject, (void)0)

// Like ZARVENDO_QTEST_MAIN, on an offscreen desktop of the screens given (see
// testsupport::useOffscreenScreens).
#define ZARVENDO_QTEST_MAIN_ON_SCREENS(TestObject, screensJson)                                    \
    ZARVENDO_QTEST_MAIN_WITH(TestObject, testsupport::useOffscreenScreens(screensJson))

// Like ZARVENDO_QTEST_MAIN, on a real X server with a window manager (see
// testsupport::useVirtualDisplay): for a window's main path with the real message boxes.
#define ZARVENDO_QTEST_MAIN_ON_DISPLAY(TestObject)                                                 \
    ZARVENDO_QTEST_MAIN_WITH(TestObject, testsupport::useVirtualDisplay())
