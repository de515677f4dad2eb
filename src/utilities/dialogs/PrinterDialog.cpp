#include "core/Session.h"
#include "reports/PrinterChoice.h"
#include "utilities/Printer.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>

namespace utilities {

void DEF_IMPRESORA()
{
    reports::PrinterChoice choice = reports::chosenPrinter();
    QPrinter printer(QPrinter::HighResolution);
    if (!choice.printer.isEmpty() && !QPrinterInfo::printerInfo(choice.printer).isNull())
        printer.setPrinterName(choice.printer);
    if (choice.pdfFile)
        printer.setOutputFormat(QPrinter::PdfFormat);
    // The dialog wants a file name, in a folder that exists, for PDF output; each report asks
    // for its own when printed.
    QDir folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!folder.exists())
        folder = QDir::home();
    printer.setOutputFileName(folder.filePath("Reporte.pdf"));

    // The printer and its settings are chosen here; what to print comes later.
    QPrintDialog dialog(&printer, core::Session::instance().OWNDPRIN);
    dialog.setObjectName("DEF_IMP");
    dialog.setWindowTitle("Definir impresora");
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText("&Aceptar");
    if (dialog.exec() == QDialog::Accepted) {
        choice.pdfFile = printer.outputFormat() == QPrinter::PdfFormat;
        choice.printer = choice.pdfFile ? QString() : printer.printerName();
        reports::rememberPrinter(choice);
    }
    defineMargins();
}

} // namespace utilities
