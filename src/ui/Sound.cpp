/*
 * Produces the program's sounds three ways. There is the system beep. A tone sequence is rendered
 * to an in-memory WAV, written to a temporary file and played by one shared QMediaPlayer. Sound
 * files play through a QMediaPlayer per SoundFilePlayer, parented to the application. Both media
 * paths pick the backend first and return quietly when there is no application or, for tones, no
 * audio output. The counters record each beep and tone request before any of these checks.
 */
#include "ui/Sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {

int g_beeps = 0;
int g_toneSequences = 0;

// One player for the whole run; a new sequence cuts the one still sounding.
struct TonePlayer
{
    QMediaPlayer *player = nullptr;
    QAudioOutput *output = nullptr;
    QTemporaryFile *file = nullptr;
};

TonePlayer &tonePlayer()
{
    // Created on first use. The player belongs to qApp and the output to the player, so both go
    // with the application.
    static TonePlayer p;
    if (!p.player) {
        p.player = new QMediaPlayer(qApp);
        p.output = new QAudioOutput(p.player);
        p.player->setAudioOutput(p.output);
    }
    return p;
}

void appendLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

void beep()
{
    ++g_beeps;
    QApplication::beep();
}

QByteArray toneWave(const std::vector<Tone> &tones, int sampleRate)
{
    QByteArray samples;
    for (const Tone &tone : tones) {
        // One tick is 1/18.2 s. At 22050 Hz a 1-tick tone is 22050/18.2 ≈ 1211.5, which rounds to
        // 1212 samples.
        const int count = int(std::lround(tone.ticks * kTickSeconds * sampleRate));
        // At 22050 Hz, 22050/200 gives 110 samples. Tones shorter than 220 samples fade over half
        // their length instead.
        const int fade = std::min(count / 2, sampleRate / 200); // 5 ms
        for (int i = 0; i < count; ++i) {
            double gain = 0.5;
            // The peak gain is half of full scale. The fade-out reaches exactly 0 on the last
            // sample, where count - i - 1 is 0.
            if (i < fade)
                gain *= double(i) / fade;
            else if (count - i <= fade)
                gain *= double(count - i - 1) / fade;
            const double s = std::sin(2 * std::numbers::pi * tone.frequency * i / sampleRate);
            // The signed sample is stored through quint16 so its two's-complement bits are written
            // little-endian.
            appendLe16(samples, quint16(qint16(std::lround(s * gain * 32767))));
        }
    }
    QByteArray wav("RIFF");
    // The RIFF size counts everything after these 8 bytes: "WAVE" (4), the fmt chunk (8 + 16) and
    // the data header (8), which is 36, plus the samples.
    appendLe32(wav, quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 1); // PCM
    appendLe16(wav, 1); // mono
    appendLe32(wav, quint32(sampleRate));
    // Byte rate, block alignment and bit depth follow from one 16-bit channel: 2 bytes per sample.
    appendLe32(wav, quint32(sampleRate * 2));
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav.append("data");
    appendLe32(wav, quint32(samples.size()));
    wav.append(samples);
    return wav;
}

void selectMediaBackend()
{
    // The ffmpeg backend and a missing backend both misbehave on machines without the
    // codecs; GStreamer is installed with the program.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

int beepCount()
{
    return g_beeps;
}

int toneSequenceCount()
{
    return g_toneSequences;
}

struct SoundFilePlayer::Impl
{
    // Belongs to the application, so that it never outlives it.
    QPointer<QMediaPlayer> player;
    bool opened = false;
    bool audible = false;
    bool failed = false;
};

SoundFilePlayer::SoundFilePlayer()
    : m_impl(new Impl)
{}

SoundFilePlayer::~SoundFilePlayer()
{
    // QPointer reads null if the application has already deleted the player. The player is deleted
    // before Impl, which its lambdas reference.
    delete m_impl->player.data();
    delete m_impl;
}

bool SoundFilePlayer::open(const QString &path)
{
    // Closing first stops and detaches any earlier file, even when this open then fails.
    close();
    selectMediaBackend();
    if (!qApp || !QFileInfo(path).isFile())
        return false;
    Impl &d = *m_impl;
    if (!d.player) {
        // The lambdas hold a reference to this object's Impl. The player is made once and reused
        // for later files.
        d.player = new QMediaPlayer(qApp);
        // A file that cannot be decoded is only silent.
        QObject::connect(d.player,
                         &QMediaPlayer::errorOccurred,
                         d.player,
                         [&d](QMediaPlayer::Error, const QString &) { d.failed = true; });
        QObject::connect(d.player,
                         &QMediaPlayer::mediaStatusChanged,
                         d.player,
                         [&d](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::InvalidMedia)
                                 d.failed = true;
                         });
    }
    // The file is read even without a device to play it on, so that what cannot be decoded
    // is known; it only sounds where there is one.
    d.audible = !QMediaDevices::audioOutputs().isEmpty();
    if (d.audible && !d.player->audioOutput())
        d.player->setAudioOutput(new QAudioOutput(d.player));
    // Cleared before the new source is set, so only errors from this file mark it failed.
    d.failed = false;
    d.player->setSource(QUrl::fromLocalFile(path));
    d.opened = true;
    return true;
}

void SoundFilePlayer::play()
{
    // A silent or undecodable file makes play do nothing.
    if (m_impl->opened && m_impl->audible && !m_impl->failed)
        m_impl->player->play();
}

void SoundFilePlayer::stop()
{
    if (m_impl->opened)
        m_impl->player->stop();
}

void SoundFilePlayer::close()
{
    if (!m_impl->opened)
        return;
    m_impl->opened = false;
    // The player may have been deleted with the application.
    if (!m_impl->player)
        return;
    m_impl->player->stop();
    // An empty source releases the file.
    m_impl->player->setSource(QUrl());
}

QString SoundFilePlayer::file() const
{
    return m_impl->opened && m_impl->player ? m_impl->player->source().toLocalFile() : QString();
}

bool SoundFilePlayer::loaded() const
{
    if (!m_impl->opened || !m_impl->player)
        return false;
    // These statuses mean the media was read as playable. Loading, stalled, invalid and no-media
    // statuses give false.
    switch (m_impl->player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        return true;
    default:
        return false;
    }
}

bool SoundFilePlayer::playing() const
{
    return m_impl->opened && m_impl->player
           && m_impl->player->playbackState() == QMediaPlayer::PlayingState;
}

bool SoundFilePlayer::audible() const
{
    return m_impl->opened && m_impl->audible;
}

bool SoundFilePlayer::failed() const
{
    return m_impl->opened && m_impl->failed;
}

void playTones(const std::vector<Tone> &tones)
{
    ++g_toneSequences;
    selectMediaBackend();
    if (!qApp || QMediaDevices::audioOutputs().isEmpty())
        return;
    TonePlayer &p = tonePlayer();
    // Stopped before the previous temporary file, which the player may still be reading, is
    // deleted.
    p.player->stop();
    delete p.file;
    p.file = new QTemporaryFile(QDir::tempPath() + "/zarvendo-tones-XXXXXX.wav", p.player);
    // If the temporary file cannot be made, nothing plays and the player stays stopped.
    if (!p.file->open())
        return;
    p.file->write(toneWave(tones));
    // Flushed so the player reads the complete WAV from disk.
    p.file->flush();
    p.player->setSource(QUrl::fromLocalFile(p.file->fileName()));
    p.player->play();
}

} // namespace ui
