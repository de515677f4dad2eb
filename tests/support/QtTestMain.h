#pragma once

#include "support/Environment.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

// Like QTEST_MAIN, but the environment and locale are fixed before Qt starts.
#define ZARVENDO_QTEST_MAIN(TestObject)                                                            \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        testsupport::fixEnvironment();                                                             \
        QApplication app(argc, argv);                                                              \
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));                            \
        testsupport::setFailureReporter(                                                           \
            [](const std::string &what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); });      \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
