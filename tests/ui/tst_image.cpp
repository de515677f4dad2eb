#include "core/Messages.h"
#include "support/QtTestMain.h"
#include "support/TempDir.h"
#include "ui/Image.h"
#include "ui/Sound.h"

#include <QtEndian>

namespace {

// A picture whose corners tell top from bottom and left from right.
QImage corners(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            img.setPixelColor(x, y, Qt::red);
            img.setPixelColor(width - 1 - x, height - 1 - y, Qt::blue);
        }
    return img;
}

// The alerts' texts hold the loader's own wording, so they are only captured here.
struct Alerts : core::Messages
{
    QStringList shown;
    bool qormsg(const std::string &kind,
                const std::string &text,
                const std::string &,
                const std::string &) override
    {
        shown << QString::fromStdString(kind + " " + text);
        return false;
    }
    void error(const std::string &, const std::string &) override {}
    void errsis(const std::string &, const std::string &) override {}
    core::PromptValue pregunta(const std::string &,
                               const core::PromptValue &v,
                               const std::string &,
                               const std::string &,
                               const std::string &) override
    {
        return v;
    }
};

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
           && std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

class TestImage : public QObject
{
    Q_OBJECT
private slots:
    // Files decoded with the picture library keep their size and orientation.
    void decodesFilesAtTheirOwnSize_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("JPEG") << "JPG";
        QTest::newRow("BMP") << "BMP";
        QTest::newRow("PNG") << "PNG";
    }
    void decodesFilesAtTheirOwnSize()
    {
        QFETCH(QString, format);
        testsupport::TempDir dir;
        // The name does not say the format: the library reads it from the content.
        const QString file = QString::fromStdString((dir / "LogoClub.dat").string());
        QVERIFY(corners(123, 45).save(file, qPrintable(format), 95));
        const QImage decoded = ui::Image::FILOADIMG(file);
        QCOMPARE(decoded.size(), QSize(123, 45));
        QVERIFY(near(decoded.pixelColor(2, 2), Qt::red));
        QVERIFY(near(decoded.pixelColor(120, 42), Qt::blue));
        QVERIFY(near(decoded.pixelColor(60, 22), Qt::white));
    }

    void loadImageKeepsTheOldPictureWhenNothingNewLoads()
    {
        testsupport::TempDir dir;
        const QString file = QString::fromStdString((dir / "LogoClub.JPG").string());
        QVERIFY(corners(64, 32).save(file, "JPG"));

        ui::Image image;
        QCOMPARE(image.pictureWidth(), 0);
        QVERIFY(image.LoadImage({}, file));
        QCOMPARE(image.fileName(), file);
        QCOMPARE(image.sizeHint(), QSize(64, 32));

        // A resource wins over a file, and the file name is forgotten.
        QVERIFY(image.LoadImage("R5V", file));
        QCOMPARE(image.resourceName(), QString("R5V"));
        QVERIFY(image.fileName().isEmpty());
        QCOMPARE(image.pictureWidth(), 68);

        // Nothing to load: false, and the picture and its names stay.
        QVERIFY(!image.LoadImage({}, file + ".no"));
        QVERIFY(!image.LoadImage("NOEXISTE", {}));
        QVERIFY(!image.LoadImage({}, {}));
        QCOMPARE(image.resourceName(), QString("R5V"));
        QCOMPARE(image.pictureHeight(), 100);

        auto printed = ui::Image::Define({}, file);
        QCOMPARE(printed->pictureWidth(), 64);
        QVERIFY(!printed->isVisible());
    }

    void aMissingPictureLibraryIsReported()
    {
        testsupport::TempDir dir;
        const QString file = QString::fromStdString((dir / "LogoClub.JPG").string());
        QVERIFY(corners(16, 16).save(file, "JPG"));
        Alerts alerts;
        core::setMessages(&alerts);
        ui::Image::setLibraryName("libfreeimage-ausente");
        ui::Image image;
        const bool loaded = image.LoadImage({}, file);
        ui::Image::setLibraryName("freeimage");
        core::setMessages(nullptr);

        QVERIFY(!loaded);
        QCOMPARE(image.pictureWidth(), 0);
        // Each call into the library reports, naming the call.
        QCOMPARE(alerts.shown.size(), 2);
        QVERIFY(alerts.shown[0].startsWith("AL Error code: "));
        QVERIFY(alerts.shown[0].contains(" loading FreeImage_GetFileType"));
        QVERIFY(alerts.shown[1].contains(" loading FreeImage_Load"));
        QVERIFY(!ui::Image::FILOADIMG(file).isNull()); // back with the real library
    }

    // The tones of ERRSIS and of the rebuild: the right frequencies for the right time.
    void tonesAreGeneratedAtTheirFrequencies()
    {
        const int rate = 22050;
        const QByteArray wav = ui::toneWave({{1000, 5}, {100, 10}}, rate);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
        const int samples = (wav.size() - 44) / 2;
        const int first = int(std::lround(5 * ui::kTickSeconds * rate));
        QCOMPARE(samples, first + int(std::lround(10 * ui::kTickSeconds * rate)));
        auto crossings = [&](int from, int to) {
            int n = 0;
            auto at
                = [&](int i) { return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i); };
            for (int i = from + 1; i < to; ++i)
                n += (at(i - 1) < 0) != (at(i) < 0);
            return n;
        };
        // Two crossings per period: 1000 Hz for 0.275 s, then 100 Hz for 0.549 s.
        QVERIFY(std::abs(crossings(0, first) - 549) < 10);
        QVERIFY(std::abs(crossings(first, samples) - 110) < 6);

        // Without an audio device the request returns at once, silently.
        const int before = ui::toneSequenceCount();
        ui::playTones({{1000, 5}, {100, 10}});
        QCOMPARE(ui::toneSequenceCount(), before + 1);
    }
};

ZARVENDO_QTEST_MAIN(TestImage)
#include "tst_image.moc"
