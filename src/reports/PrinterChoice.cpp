/*
 * Reads and writes the remembered printer choice under the keys Impresora/Nombre and
 * Impresora/ArchivoPdf of an INI file in the user's application configuration folder. Each call
 * opens its own QSettings on that file.
 */
#include "reports/PrinterChoice.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace reports {

namespace {

QString settingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath("impresora.ini");
}

} // namespace

PrinterChoice chosenPrinter()
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    // Missing keys read as an empty printer name and false.
    return {settings.value("Impresora/Nombre").toString(),
            settings.value("Impresora/ArchivoPdf", false).toBool()};
}

void rememberPrinter(const PrinterChoice &choice)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue("Impresora/Nombre", choice.printer);
    settings.setValue("Impresora/ArchivoPdf", choice.pdfFile);
}

} // namespace reports
