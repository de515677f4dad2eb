#pragma once

#include <QByteArray>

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

// What was asked of the speaker so far (tests check beeps without hearing them).
int beepCount();
int toneSequenceCount();

} // namespace ui
