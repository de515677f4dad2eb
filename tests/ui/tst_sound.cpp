// The program's sound files through Qt Multimedia's GStreamer backend: the game timer's own
// warnings, laid down in an installation, are read as sounds; a file that is missing or
// cannot be decoded leaves the player silent and every command harmless; opening another
// file cuts the one open.

#include "resources/Sounds.h"
#include "support/QtTestMain.h"
#include "support/TempDir.h"
#include "ui/Sound.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class TestSound : public QObject
{
    Q_OBJECT

private slots:
    // A new installation gets the four warnings, each with the bytes built into the program;
    // a file already there is kept, one missing is written again.
    void theWarningsAreLaidDownOnce()
    {
        testsupport::TempDir dir;
        const fs::path folder = dir.path() / "RECURSOS";
        QCOMPARE(resources::layDownMissingSounds(folder.string()), 4);
        const auto &sounds = resources::embeddedSounds();
        QCOMPARE(sounds.size(), std::size_t(4));
        for (const resources::EmbeddedFile &f : sounds) {
            QFile file(QString::fromStdString((folder / f.name).string()));
            QVERIFY2(file.open(QIODevice::ReadOnly), f.name);
            const QByteArray bytes = file.readAll();
            QCOMPARE(bytes, QByteArray(reinterpret_cast<const char *>(f.data), qsizetype(f.size)));
            // An MPEG audio frame starts each file.
            QCOMPARE(quint8(bytes[0]), quint8(0xFF));
            QCOMPARE(quint8(bytes[1]) & 0xE0, 0xE0);
        }
        std::ofstream(folder / "AvisoTorneo1.MP3", std::ios::trunc) << "mine";
        fs::remove(folder / "AvisoTorneoFin.MP3");
        QCOMPARE(resources::layDownMissingSounds(folder.string()), 1);
        QCOMPARE(fs::file_size(folder / "AvisoTorneo1.MP3"), std::uintmax_t(4));
        QVERIFY(fs::exists(folder / "AvisoTorneoFin.MP3"));
        for (const auto &entry : fs::directory_iterator(folder))
            QVERIFY2(entry.path().extension() == ".MP3", entry.path().c_str());
    }

    // Each warning is read by GStreamer as a sound; opening the next cuts the one before.
    void theWarningsAreReadAsSounds()
    {
        testsupport::TempDir dir;
        resources::layDownMissingSounds(dir.path().string());
        ui::SoundFilePlayer player;
        for (const resources::EmbeddedFile &f : resources::embeddedSounds()) {
            const QString path = QString::fromStdString((dir.path() / f.name).string());
            QVERIFY(player.open(path));
            QCOMPARE(player.file(), path);
            player.play();
            QTRY_VERIFY2_WITH_TIMEOUT(player.loaded() || player.failed(), f.name, 5000);
            QVERIFY2(!player.failed(), f.name);
            QCOMPARE(player.audible(), !QMediaDevices::audioOutputs().isEmpty());
            if (!player.audible())
                QVERIFY(!player.playing());
        }
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
        player.stop();
        player.close();
        QCOMPARE(player.file(), QString());
        QVERIFY(!player.loaded());
    }

    // Missing or damaged: silent, and nothing fails, waits or asks.
    void aMissingOrDamagedFileIsSilent()
    {
        testsupport::ScriptedMessages nothingShown;
        testsupport::TempDir dir;
        ui::SoundFilePlayer player;
        QVERIFY(!player.open(QString::fromStdString((dir.path() / "Nada.MP3").string())));
        player.play();
        player.stop();
        player.close();
        QVERIFY(!player.playing());
        QVERIFY(!player.failed());

        const fs::path damaged = dir.path() / "Roto.MP3";
        std::ofstream(damaged, std::ios::binary) << std::string(3000, '\x5A');
        QVERIFY(player.open(QString::fromStdString(damaged.string())));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.failed(), 5000);
        QVERIFY(!player.playing());
        player.stop();
        player.close();
        QVERIFY(!player.failed());
    }
};

ZARVENDO_QTEST_MAIN(TestSound)
#include "tst_sound.moc"
