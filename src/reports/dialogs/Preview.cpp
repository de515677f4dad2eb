#include "core/Messages.h"
#include "core/Session.h"
#include "reports/PrinterChoice.h"
#include "reports/dialogs/ReportDialogs.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>

namespace reports {

namespace {

// The printer set up for the report. A real printer paints in its printable area, as its
// device units go; a PDF gets the printable area of a common printer, as `writePdf` does.
void setUp(QPrinter &printer, const Report &report)
{
    const PageSetup setup = report.setup();
    printer.setPageSize(QPageSize(kPaper));
    printer.setPageOrientation(setup.orientation);
    printer.setDocName(setup.jobTitle);
    printer.setCreator("Zarvendo " + QString::fromStdString(core::Session::instance().VERSION));
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        printer.setResolution(kPrintResolution);
        printer.setFullPage(false);
        printer.setPageMargins(QMarginsF(kPdfEdge, kPdfEdge, kPdfEdge, kPdfEdge),
                               QPageLayout::Millimeter);
    }
}

void paintOn(QPrinter &printer, const Report &report)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        core::ERROR("No se pudo iniciar la impresion en " + printer.printerName().toStdString());
        return;
    }
    Canvas canvas{painter,
                  [&printer] { return printer.newPage(); },
                  nullptr,
                  paperIn(printer.pageLayout(), printer.resolution())};
    report.paint(canvas);
    painter.end();
}

QWidget *mainWindow()
{
    return core::Session::instance().OWNDPRIN;
}

// The printer chosen with "Definir impresora" while the machine still has it, otherwise the
// default printer (null when the machine has none).
QPrinterInfo printerToUse()
{
    const QString chosen = chosenPrinter().printer;
    if (!chosen.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(chosen);
        if (!info.isNull())
            return info;
    }
    return QPrinterInfo::defaultPrinter();
}

} // namespace

bool saveAsPdf(const Report &report, QWidget *parent)
{
    QString name = report.setup().documentTitle.simplified();
    name.replace(QRegularExpression("[/\\\\:*?\"<>|]"), "-");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString file = QFileDialog::getSaveFileName(
        parent,
        "Guardar como PDF",
        QDir(folder).filePath((name.isEmpty() ? "Reporte" : name) + ".pdf"),
        "Archivos PDF (*.pdf)",
        nullptr,
        QFileDialog::DontUseNativeDialog);
    if (file.isEmpty())
        return false;
    const QString path = file.endsWith(".pdf", Qt::CaseInsensitive) ? file : file + ".pdf";
    if (const core::Status st = writePdf(report, path.toStdString()); !st) {
        core::ERROR("No se pudo guardar el archivo " + path.toStdString() + ": " + st.message());
        return false;
    }
    core::QORMSG("IN", "Se guardo el archivo PDF en:\r\n" + path.toStdString(), "Guardar como PDF");
    return true;
}

void preview(const Report &report, const std::vector<PreviewAction> &actions)
{
    QPrinter printer(QPrinter::HighResolution);
    if (const QPrinterInfo info = printerToUse(); !info.isNull())
        printer.setPrinterName(info.printerName());
    setUp(printer, report);
    QPrintPreviewDialog dialog(&printer, mainWindow());
    dialog.setObjectName("preview");
    dialog.setWindowTitle("Vista previa: " + report.setup().documentTitle);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) {
        // The printer dialog may have chosen another printer or a file (a PDF).
        setUp(*p, report);
        paintOn(*p, report);
    });
    if (auto *toolbar = dialog.findChild<QToolBar *>()) {
        toolbar->addSeparator();
        QAction *pdf = toolbar->addAction("Guardar como PDF");
        pdf->setObjectName("savePdf");
        // Toolbar buttons take no focus: the key is the way to it from the keyboard.
        pdf->setShortcut(QKeySequence(kSavePdfKey));
        pdf->setToolTip(QString("Guardar estas paginas en un archivo PDF (%1)").arg(kSavePdfKey));
        QObject::connect(pdf, &QAction::triggered, &dialog, [&] { saveAsPdf(report, &dialog); });
        for (const PreviewAction &a : actions) {
            QAction *action = toolbar->addAction(a.caption);
            action->setObjectName(a.name);
            action->setToolTip(a.tooltip);
            QObject::connect(
                action, &QAction::triggered, &dialog, [&dialog, run = a.run] { run(&dialog); });
        }
    }
    // As large as the screen lets it, within the smallest screen the program runs on.
    QSize size(1280, 720);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    dialog.resize(size);
    dialog.exec();
}

bool printDirect(const Report &report)
{
    const QPrinterInfo printerInfo = printerToUse();
    if (printerInfo.isNull() || chosenPrinter().pdfFile)
        return saveAsPdf(report, mainWindow());
    QPrinter printer(printerInfo, QPrinter::HighResolution);
    setUp(printer, report);
    paintOn(printer, report);
    return printer.printerState() != QPrinter::Error;
}

} // namespace reports
