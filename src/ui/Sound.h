#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace ui {

// A tone of the old PC speaker: a frequency held for a number of clock ticks.
struct Tone
{
    int frequency = 0;
    double ticks = 0;
};
inline constexpr double kTickSeconds = 1.0 / 18.2;

// The system beep.
void beep();
// Plays the tones one after the other and returns at once; silent when the machine has no
// audio output. Goes through Qt Multimedia with its GStreamer backend.
void playTones(const std::vector<Tone> &tones);
// The tones as a 16-bit mono PCM WAV file (sine waves, short fades against clicks).
QByteArray toneWave(const std::vector<Tone> &tones, int sampleRate = 22050);
// Chooses the GStreamer media backend unless the environment names another; call before
// the first sound (the program's main does).
void selectMediaBackend();

// A player of the program's sound files, driven by commands as a media control interface is:
// open a file, play it, stop it, close it; opening another file cuts the one sounding. A
// missing or undecodable file, or a machine without audio output, makes it silent: no
// command ever fails, waits or shows a message. Goes through Qt Multimedia with its
// GStreamer backend; an opened file is read (and its decoding tried) even where there is no
// device to play it on.
// Threading: the user-interface thread.
class SoundFilePlayer
{
public:
    SoundFilePlayer();
    ~SoundFilePlayer();
    SoundFilePlayer(const SoundFilePlayer &) = delete;
    SoundFilePlayer &operator=(const SoundFilePlayer &) = delete;

    // Opens `path` for playing, closing the file open before; false (and nothing open) when
    // the file is not there.
    bool open(const QString &path);
    void play();
    void stop();
    void close();

    // The open file ("" when none); whether the media framework has read it as a sound,
    // whether it is sounding now, whether it would sound (an audio output exists), and
    // whether it could not be decoded.
    QString file() const;
    bool loaded() const;
    bool playing() const;
    bool audible() const;
    bool failed() const;

private:
    struct Impl;
    Impl *m_impl;
};

// What was asked of the speaker so far (tests check beeps without hearing them).
int beepCount();
int toneSequenceCount();

} // namespace ui
