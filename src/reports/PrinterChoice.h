#pragma once

#include <QString>

namespace reports {

// The printer chosen with "Definir impresora", kept from one run to the next in a setting
// outside the tables: the file "impresora.ini" in the user's configuration folder (the
// printer belongs to the machine, not to the club's data).
struct PrinterChoice
{
    QString printer;      // the printer's name; empty: the machine's default printer
    bool pdfFile = false; // the user chose to print into PDF files
};

PrinterChoice chosenPrinter();
void rememberPrinter(const PrinterChoice &choice);

} // namespace reports
