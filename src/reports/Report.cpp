/*
 * Runs a Report's paint routine on concrete page devices and reads the print parameters the
 * reports share. writePdf and renderPages each wrap a begun QPainter in a Canvas, with a nextPage
 * callback for their device, and hand it to Report::paint, which decides how many pages to ask
 * for. paperIn tells the page layer where the sheet lies against the printable area.
 * parameterRecord reads the PARA field of one PARAMETR record, which marginsFrom parses into
 * margins.
 */
#include "reports/Report.h"

#include "core/Session.h"
#include "store/TableVisit.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>

namespace reports {

core::Status writePdf(const Report &report, const std::string &file, DrawingLog *log)
{
    const PageSetup setup = report.setup();
    QPdfWriter writer(QString::fromStdString(file));
    writer.setResolution(kPrintResolution);
    writer.setPageLayout(QPageLayout(QPageSize(kPaper),
                                     setup.orientation,
                                     QMarginsF(kPdfEdge, kPdfEdge, kPdfEdge, kPdfEdge),
                                     QPageLayout::Millimeter));
    writer.setTitle(setup.documentTitle);
    writer.setCreator("Zarvendo " + QString::fromStdString(core::Session::instance().VERSION));
    QPainter painter;
    // A painter that cannot begin on the writer ends the call before anything is painted.
    if (!painter.begin(&writer))
        return core::Status::ioError(file, "no se pudo crear el archivo PDF");
    Canvas canvas{painter,
                  [&writer] { return writer.newPage(); },
                  log,
                  paperIn(writer.pageLayout(), writer.resolution())};
    report.paint(canvas);
    painter.end();
    // Painting itself reports no failure, so the file's existence after end() is the only check
    // that it was written.
    if (!QFileInfo(QString::fromStdString(file)).isFile())
        return core::Status::ioError(file, "no se pudo escribir el archivo PDF");
    return core::Status::ok();
}

std::vector<QImage> renderPages(const Report &report, int dpi, DrawingLog *log)
{
    // Letter size in pixels at `dpi`, swapped to width by height for landscape.
    QSize size = QPageSize(kPaper).sizePixels(dpi);
    if (report.setup().orientation == QPageLayout::Landscape)
        size.transpose();
    // Rounded so the page reads back the same dpi: 600 dpi is 23622.05 dots per metre, stored as
    // 23622.
    const int dotsPerMeter = int(dpi / 0.0254 + 0.5);
    auto blankPage = [&] {
        QImage page(size, QImage::Format_RGB32);
        page.setDotsPerMeterX(dotsPerMeter);
        page.setDotsPerMeterY(dotsPerMeter);
        page.fill(Qt::white);
        return page;
    };
    std::vector<QImage> pages;
    pages.push_back(blankPage());
    QPainter painter(&pages.back());
    Canvas canvas{painter,
                  [&] {
                      // The painter is ended before the vector grows, since growing it can move
                      // the image it paints on.
                      painter.end();
                      pages.push_back(blankPage());
                      return painter.begin(&pages.back());
                  },
                  log};
    report.paint(canvas);
    painter.end();
    return pages;
}

QRectF paperIn(const QPageLayout &layout, int resolution)
{
    const QRectF paper = layout.fullRectPixels(resolution);
    if (layout.mode() == QPageLayout::FullPageMode)
        return paper;
    // Shifting by the printable area's corner puts the paper's corner before the origin: a 6 mm
    // edge at 600 dpi places it near (-141.7, -141.7).
    return paper.translated(-QPointF(layout.paintRectPixels(resolution).topLeft()));
}

core::Result<std::string> parameterRecord(int record)
{
    store::TableVisit parametr("PARAMETR");
    STORE_RETURN_IF_ERROR(parametr.status());
    store::Table &t = parametr.table();
    const int field = t.fieldIndex("PARA");
    if (field < 0)
        return core::Status::invalidArgument("PARAMETR.DBF no tiene el campo PARA");
    STORE_RETURN_IF_ERROR(t.goTo(std::uint32_t(record)));
    if (t.eof())
        return core::Status::notFound("PARAMETR.DBF no tiene el registro "
                                      + std::to_string(record));
    return t.getString(field);
}

Margins marginsFrom(const std::string &record)
{
    auto tenths = [&](std::size_t from) {
        // Each margin is three characters from its offset; a record too short gives an empty part,
        // which atoi reads as 0. "015025" gives a top of 1.5 and a left of 2.5.
        const std::string part = record.size() > from ? record.substr(from, 3) : std::string();
        return std::atoi(part.c_str()) / 10.0;
    };
    return {tenths(0), tenths(3)};
}

core::Result<Margins> readMargins()
{
    auto record = parameterRecord(5);
    if (!record)
        return record.status();
    return marginsFrom(*record);
}

std::string bracketedDate(const core::Date &date)
{
    std::string text(1, '[');
    text.append(date.display());
    text.push_back(']');
    return text;
}

} // namespace reports
