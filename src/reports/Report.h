#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "reports/Page.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

namespace reports {

// The paper of every printed page: the forms are laid out for US Letter.
inline constexpr QPageSize::PageSizeId kPaper = QPageSize::Letter;
// Device units per inch of the PDF files and the printer jobs; the pens' pixel widths of the
// reports are meant for it.
inline constexpr int kPrintResolution = 600;
// What a PDF leaves blank at each edge of the paper, in millimetres: the printable area of a
// common printer, so that a PDF printed at full size loses nothing at the edges.
inline constexpr double kPdfEdge = 6;

// How a report's pages are set up before painting starts.
struct PageSetup
{
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // The print job's name, as the print queue shows it.
    QString jobTitle = QStringLiteral("Imprimiendo...");
    // The document's title, kept in a PDF file.
    QString documentTitle;
};

// A printed report: its setup, and the routine that paints all its pages into a painter the
// caller has begun on a page device (the print preview's printer, a printer, a PDF writer or
// an image). The same routine serves them all; it reads nothing but what the report holds.
class Report
{
public:
    virtual ~Report() = default;
    virtual PageSetup setup() const = 0;
    virtual void paint(Canvas &canvas) const = 0;
};

// Writes the report's pages to a PDF file: Letter paper in the report's orientation, painted
// as a printer paints it, in a printable area that leaves `kPdfEdge` blank at every edge; its
// title and the program as creator; the texts stay text, so that they can be searched and
// copied.
core::Status writePdf(const Report &report, const std::string &file, DrawingLog *log = nullptr);

// Paints the report's pages into images of Letter paper at `dpi`, white, one per page, each
// image its printable area (a printer that reaches the paper's edges).
std::vector<QImage> renderPages(const Report &report, int dpi, DrawingLog *log = nullptr);

// Where the paper of `layout` lies in the units of a device painted through it at
// `resolution`: its printable area has the origin, unless the layout paints the full page.
QRectF paperIn(const QPageLayout &layout, int resolution);

// The text of record `record` of `Parametr` (field `PARA`), as stored. Opens and closes the
// table; the caller's current area is kept.
core::Result<std::string> parameterRecord(int record);

// The print margins of `Parametr` record 5, in centimetres: characters 1-3 the top margin and
// 4-6 the left margin, each in tenths of a centimetre (blanks read as 0).
struct Margins
{
    double top = 0;
    double left = 0;
};
Margins marginsFrom(const std::string &record);
core::Result<Margins> readMargins();

// Today as the reports print it: "[dd/mm/yyyy]".
std::string bracketedDate(const core::Date &date);

} // namespace reports
