// The page layer of the printed reports: units from the page's edges, the report font, texts
// placed by the top of their line, pens, boxes, fills, pictures, pages, the PDF file, and the
// print margins of `Parametr`.

#include "ReportTesting.h"
#include "core/Session.h"
#include "reports/Report.h"
#include "resources/Pictures.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <QFontInfo>
#include <QPainter>
#include <QRegularExpression>

#include <functional>

using namespace reports;
using testsupport::drawn;

namespace {

const auto *const kGui = testing::AddGlobalTestEnvironment(new testsupport::GuiEnvironment);

// A report whose pages a test paints.
class Sketch : public Report
{
public:
    Sketch(std::function<void(Page &)> body,
           QPageLayout::Orientation orientation = QPageLayout::Portrait)
        : m_body(std::move(body))
        , m_orientation(orientation)
    {}
    PageSetup setup() const override
    {
        PageSetup s;
        s.orientation = m_orientation;
        s.documentTitle = "Hoja de prueba";
        return s;
    }
    void paint(Canvas &canvas) const override
    {
        Page page(canvas);
        m_body(page);
    }

private:
    std::function<void(Page &)> m_body;
    QPageLayout::Orientation m_orientation;
};

QImage onePage(const Sketch &sketch, int dpi, DrawingLog *log = nullptr)
{
    auto pages = renderPages(sketch, dpi, log);
    EXPECT_EQ(pages.size(), 1u);
    return pages.front();
}

bool isWhite(const QImage &img, double x, double y)
{
    return img.pixelColor(int(x), int(y)) == Qt::white;
}

// The box of the non-white pixels of `img` within `area`.
QRect inked(const QImage &img, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) != Qt::white)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(ReportPage, TheReportFontIsCourierNewOrItsMetricTwin)
{
    for (const auto &[points, bold] :
         {std::pair{7.0, false}, {8.0, false}, {12.0, false}, {13.0, true}, {18.0, true}}) {
        const QFont font = reportFont(points, bold);
        const QFontInfo info(font);
        EXPECT_TRUE(info.family() == "Courier New" || info.family() == "Liberation Mono")
            << info.family().toStdString();
        EXPECT_TRUE(info.fixedPitch());
        EXPECT_EQ(info.bold(), bold);
        // The screen rounds to its pixels; a page keeps the points themselves.
        EXPECT_NEAR(info.pointSizeF(), points, 0.5);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), points);
    }
}

TEST(ReportPage, PositionsAreTakenFromThePageEdgesInTheDevicesUnits)
{
    DrawingLog log;
    double width = 0, height = 0, cm = 0, mm = 0, h12 = 0, w12 = 0;
    const QImage page = onePage(
        Sketch(
            [&](Page &p) {
                width = p.width();
                height = p.height();
                cm = p.cmX(2.54);
                mm = p.mmY(25.4);
                h12 = p.textHeight(reportFont(12));
                w12 = p.textWidth("MMMMMMMMMM", reportFont(12));
                p.text(p.mmX(20), p.mmY(30), "MMMM", reportFont(12));
                p.text(p.width() / 2,
                       p.mmY(60),
                       "MMMM",
                       reportFont(12),
                       Qt::black,
                       Page::Align::Centre);
                p.text(p.width(), p.mmY(90), "MMMM", reportFont(12), Qt::black, Page::Align::Right);
            },
            QPageLayout::Landscape),
        200,
        &log);
    // Letter paper, landscape, at 200 dots per inch.
    EXPECT_EQ(page.size(), QSize(2200, 1700));
    EXPECT_EQ(width, 2200);
    EXPECT_EQ(height, 1700);
    EXPECT_DOUBLE_EQ(cm, 200);
    EXPECT_DOUBLE_EQ(mm, 200);
    // 12 points at 200 dpi: a line of Courier's 1.133 em, a character of 0.6 em (an image
    // rounds the font to whole pixels).
    EXPECT_NEAR(h12, 12.0 / 72 * 200 * 1.133, 1.5);
    EXPECT_NEAR(w12, 10 * 12.0 / 72 * 200 * 0.6, 3.0);

    // Each text sits inside the box the layer reports, its ink starting at the left edge
    // and reaching below the top by no more than the font's internal leading.
    const auto shown = drawn(log, Drawn::Kind::Text);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_DOUBLE_EQ(shown[0].rect.left(), 200.0 / 25.4 * 20);
    EXPECT_DOUBLE_EQ(shown[0].rect.top(), 200.0 / 25.4 * 30);
    EXPECT_NEAR(shown[1].rect.center().x(), 1100, 0.01);
    EXPECT_NEAR(shown[2].rect.right(), 2200, 0.01);
    for (const Drawn &d : shown) {
        const QRect ink
            = inked(page, d.rect.toAlignedRect().adjusted(-20, -20, 20, 20) & page.rect());
        EXPECT_TRUE(d.rect.adjusted(-2, -2, 2, 2).contains(QRectF(ink))) << d.text.toStdString();
        EXPECT_NEAR(ink.left(), d.rect.left(), 8);
        EXPECT_LT(ink.top() - d.rect.top(), h12 * 0.35);
        EXPECT_GT(ink.height(), h12 * 0.5);
    }
}

TEST(ReportPage, PensBoxesFillsEllipsesAndDashes)
{
    const QColor green(38, 171, 78), red(203, 24, 24), navy(0, 0, 128), grey(200, 200, 200);
    const QImage page
        = onePage(Sketch([&](Page &p) {
                      p.box(QRectF(100, 100, 400, 200), Page::pen(green, 5));
                      p.roundedBox(QRectF(600, 100, 400, 200), 50, 50, Page::pen(red, 3));
                      p.fill(QRectF(100, 400, 300, 100), grey);
                      p.ellipse(QRectF(600, 400, 200, 100), Page::pen(Qt::black, 8));
                      p.line({100, 700}, {1000, 700}, Page::dashedPen(navy, 3, 20, 41));
                  }),
                  150);
    // The outline's pen is centred on the edge and the inside stays white.
    EXPECT_EQ(page.pixelColor(100, 200), green);
    EXPECT_EQ(page.pixelColor(102, 200), green);
    EXPECT_TRUE(isWhite(page, 104, 200));
    EXPECT_TRUE(isWhite(page, 300, 200));
    // A rounded box leaves its corner's point empty and draws its edges.
    EXPECT_TRUE(isWhite(page, 601, 101));
    EXPECT_EQ(page.pixelColor(800, 100), red);
    EXPECT_EQ(page.pixelColor(600, 200), red);
    // A filled rectangle is the colour all over.
    EXPECT_EQ(page.pixelColor(101, 401), grey);
    EXPECT_EQ(page.pixelColor(399, 499), grey);
    EXPECT_TRUE(isWhite(page, 401, 450));
    // An ellipse touches its box's sides in their middles, not in the corners.
    EXPECT_EQ(page.pixelColor(700, 401), Qt::black);
    EXPECT_EQ(page.pixelColor(601, 450), Qt::black);
    EXPECT_TRUE(isWhite(page, 605, 405));
    EXPECT_TRUE(isWhite(page, 700, 450));
    // Dashes 20 long every 41: ink at the start of each period, none in its second half.
    for (int period = 0; period < 20; ++period) {
        const int from = 100 + period * 41;
        EXPECT_EQ(page.pixelColor(from + 10, 700), navy) << period;
        EXPECT_TRUE(isWhite(page, from + 30, 700)) << period;
    }
}

TEST(ReportPage, APictureFileIsDecodedAndScaledIntoItsBox)
{
    testsupport::TempDir dir;
    // Red at the top left, blue at the bottom right, written as a JPEG through the library.
    QImage source(200, 100, QImage::Format_ARGB32);
    source.fill(Qt::white);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            source.setPixelColor(x, y, Qt::red);
            source.setPixelColor(199 - x, 99 - y, Qt::blue);
        }
    const auto jpeg = resources::encodeJpeg(
        source.constBits(), source.width(), source.height(), int(source.bytesPerLine()), 100);
    ASSERT_FALSE(jpeg.empty());
    const std::string file = (dir / "Logo.JPG").string();
    FILE *out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(jpeg.data(), 1, jpeg.size(), out);
    std::fclose(out);

    const QImage logo = resources::decodePictureFile(QString::fromStdString(file));
    ASSERT_EQ(logo.size(), QSize(200, 100));
    const QRectF box(300, 200, 400, 200);
    DrawingLog log;
    const QImage page = onePage(Sketch([&](Page &p) { p.picture(logo, box); }), 100, &log);
    auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
               && std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(page.pixelColor(310, 210), Qt::red));
    EXPECT_TRUE(near(page.pixelColor(690, 390), Qt::blue));
    EXPECT_TRUE(near(page.pixelColor(500, 300), Qt::white));
    EXPECT_TRUE(isWhite(page, 295, 210));
    EXPECT_TRUE(isWhite(page, 705, 390));
    ASSERT_EQ(drawn(log, Drawn::Kind::Picture).size(), 1u);
    EXPECT_EQ(drawn(log, Drawn::Kind::Picture)[0].rect, box);
    // Into a box of another shape it keeps its own, at the box's top left corner.
    log.clear();
    onePage(Sketch([&](Page &p) { p.picture(logo, QRectF(300, 200, 300, 300)); }), 100, &log);
    ASSERT_EQ(drawn(log, Drawn::Kind::Picture).size(), 1u);
    EXPECT_EQ(drawn(log, Drawn::Kind::Picture)[0].rect, QRectF(300, 200, 300, 150));
    // A file that is no picture gives nothing to draw.
    EXPECT_TRUE(
        resources::decodePictureFile(QString::fromStdString((dir / "none.jpg").string())).isNull());
}

TEST(ReportPage, PagesFollowOneAnotherInImagesAndInThePdf)
{
    core::Session::instance().VERSION = "04.00 (Dic'10)";
    const Sketch threePages([](Page &p) {
        for (int n = 1; n <= 3; ++n) {
            if (n > 1) {
                ASSERT_TRUE(p.nextPage());
            }
            EXPECT_EQ(p.number(), n);
            p.text(
                p.cmX(2), p.cmY(2), QString("Pagina %1 de 3: Señor Peña").arg(n), reportFont(12));
        }
    });
    DrawingLog log;
    const auto images = renderPages(threePages, 72, &log);
    ASSERT_EQ(images.size(), 3u);
    for (int n = 0; n < 3; ++n)
        EXPECT_FALSE(inked(images[std::size_t(n)], QRect(0, 0, 612, 792)).isEmpty());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].page, 3);

    testsupport::TempDir dir;
    const std::string file = (dir / "tres.pdf").string();
    ASSERT_TRUE(writePdf(threePages, file));
    EXPECT_EQ(testsupport::pdfInfo(file, "Pages"), "3");
    EXPECT_EQ(testsupport::pdfInfo(file, "Title"), "Hoja de prueba");
    EXPECT_EQ(testsupport::pdfInfo(file, "Creator"), "Zarvendo 04.00 (Dic'10)");
    EXPECT_NE(testsupport::pdfInfo(file, "Page size").find("612 x 792"), std::string::npos);
    const std::string text = testsupport::pdfText(file);
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(text.find("Pagina " + std::to_string(n) + " de 3: Señor Peña"), std::string::npos)
            << text;

    // A page device with one page only says so.
    const auto single = renderPages(Sketch([](Page &p) { EXPECT_TRUE(p.nextPage()); }), 20);
    EXPECT_EQ(single.size(), 2u);
    EXPECT_FALSE(writePdf(threePages, (dir / "no-such-folder" / "x.pdf").string()));
}

TEST(ReportPage, MarginsAreReadFromTheParameterRecordInTenthsOfACentimetre)
{
    struct Case
    {
        std::string stored;
        double top, left;
    } cases[] = {
        {"  5 15", 0.5, 1.5},
        {"100150", 10.0, 15.0},
        {"  5  7 Club", 0.5, 0.7},
        {" 15123", 1.5, 12.3},
        {"", 0, 0},
        {"      ", 0, 0},
    };
    for (const Case &c : cases) {
        const Margins m = marginsFrom(c.stored);
        EXPECT_DOUBLE_EQ(m.top, c.top) << '"' << c.stored << '"';
        EXPECT_DOUBLE_EQ(m.left, c.left) << '"' << c.stored << '"';
    }

    testsupport::TempDir dir;
    ASSERT_TRUE(store::createBlankInstallation(dir.path().string(), {}));
    core::Session::instance().setInstallationFolder(dir.path().string());
    ASSERT_NO_FATAL_FAILURE(testsupport::storeParameter(5, " 12 34"));
    const auto read = readMargins();
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->top, 1.2);
    EXPECT_DOUBLE_EQ(read->left, 3.4);
    EXPECT_EQ(store::currentArea(), 0); // nothing left open
    EXPECT_TRUE(parameterRecord(99).status().isNotFound());
}

// A page shrunk about a point keeps that point where it is and holds more; one fitted to its
// paper takes positions from the paper's corner and lands, scaled and centred, in the
// printable area. The log says where things land on the device; the next page is plain.
TEST(ReportPage, AScaledOrFittedPageLandsInsideThePrintableArea)
{
    QImage image(850, 1100, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(100 / 0.0254));
    image.setDotsPerMeterY(int(100 / 0.0254));
    image.fill(Qt::white);
    DrawingLog log;
    QPainter painter(&image);
    // A printable area 50 pixels in from every edge of the paper.
    Canvas canvas{painter, [] { return true; }, &log, QRectF(-50, -50, 950, 1200)};
    Page page(canvas);
    page.scale(0.5, {100, 100});
    EXPECT_EQ(page.width(), 100 + 750 / 0.5);
    EXPECT_EQ(page.height(), 100 + 1000 / 0.5);
    page.line({100, 100}, {300, 500}, Page::pen(Qt::black, 4));
    ASSERT_TRUE(page.nextPage());
    EXPECT_EQ(page.width(), 850);
    page.fitPaper();
    EXPECT_EQ(page.width(), 950);
    EXPECT_EQ(page.height(), 1200);
    page.box(QRectF(0, 0, 950, 1200), Page::pen(Qt::black, 4));
    painter.end();

    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].line, QLineF(100, 100, 200, 300));
    const double factor = 850.0 / 950, top = (1100 - factor * 1200) / 2;
    EXPECT_EQ(log[1].page, 2);
    EXPECT_NEAR(log[1].rect.left(), 0, 1e-9);
    EXPECT_NEAR(log[1].rect.right(), 850, 1e-9);
    EXPECT_NEAR(log[1].rect.top(), top, 1e-9);
    EXPECT_NEAR(log[1].rect.bottom(), 1100 - top, 1e-9);
    EXPECT_NE(image.pixelColor(425, int(top)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(425, int(top) - 5), QColor(Qt::white));
}

// A PDF is painted as a common printer paints: its page is the printable area, 6 mm in from
// every edge of the paper, so that nothing is lost when it is printed at full size.
TEST(ReportPage, APdfLeavesTheEdgesAPrinterCannotReach)
{
    double width = 0, height = 0;
    const Sketch corners([&](Page &p) {
        width = p.width();
        height = p.height();
        p.box(QRectF(0, 0, p.width(), p.height()), Page::pen(Qt::black, 1));
        p.text(0, 0, "Arriba", reportFont(12));
        p.text(p.width(),
               p.height() - p.textHeight(reportFont(12)),
               "Abajo",
               reportFont(12),
               Qt::black,
               Page::Align::Right);
    });
    testsupport::TempDir dir;
    const std::string file = (dir / "orillas.pdf").string();
    ASSERT_TRUE(writePdf(corners, file));
    EXPECT_NEAR(width, (215.9 - 2 * kPdfEdge) / 25.4 * kPrintResolution, 1);
    EXPECT_NEAR(height, (279.4 - 2 * kPdfEdge) / 25.4 * kPrintResolution, 1);

    const auto words = testsupport::runProcess({"/usr/bin/pdftotext", "-bbox", file, "-"});
    ASSERT_EQ(words.exitCode, 0) << words.err;
    auto box = [&](const QString &word) {
        const auto m = QRegularExpression(
                           R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re"
                           + word + "<")
                           .match(QString::fromStdString(words.out));
        EXPECT_TRUE(m.hasMatch()) << word.toStdString();
        return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                      QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
    };
    const double edge = kPdfEdge * 72 / 25.4; // a pixel of 600 dpi more at most
    EXPECT_NEAR(box("Arriba").left(), edge, 0.13);
    EXPECT_NEAR(box("Arriba").top(), edge, 0.13);
    EXPECT_NEAR(box("Abajo").right(), 612 - edge, 0.13);
    EXPECT_NEAR(box("Abajo").bottom(), 792 - edge, 0.13);

    // The frame of the page is inked 6 mm in; outside it the paper stays white.
    const auto r = testsupport::runProcess({"/usr/bin/pdftoppm",
                                            "-r",
                                            "100",
                                            "-png",
                                            "-singlefile",
                                            file,
                                            (dir / "orillas").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage page((dir / "orillas.png").string().c_str());
    ASSERT_EQ(page.size(), QSize(850, 1100));
    const int in = int(kPdfEdge / 25.4 * 100); // 23
    EXPECT_EQ(inked(page, QRect(0, 0, 850, in - 1)), QRect());
    EXPECT_EQ(inked(page, QRect(0, 0, in - 1, 1100)), QRect());
    EXPECT_EQ(inked(page, QRect(850 - in + 1, 0, in - 1, 1100)), QRect());
    EXPECT_EQ(inked(page, QRect(0, 1100 - in + 1, 850, in - 1)), QRect());
    EXPECT_FALSE(inked(page, QRect(0, 0, in + 2, 1100)).isEmpty());
}
