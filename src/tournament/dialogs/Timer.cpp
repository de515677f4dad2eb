// The game timer's module entries: the countdown's button (TLS_CRO) and its one-second tick
// (TLS_CMR, from OTMRCRO), with the warnings played through Qt Multimedia.

#include "core/Session.h"
#include "resources/Sounds.h"
#include "tournament/GameTimer.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "ui/Sound.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace tournament {

namespace {

class MediaTimerSound : public TimerSound
{
public:
    void stop() override { m_player.stop(); }
    void close() override { m_player.close(); }
    void open(const std::string &path) override { m_player.open(QString::fromStdString(path)); }
    void play() override { m_player.play(); }

    ui::SoundFilePlayer m_player;
};

MediaTimerSound &mediaSound()
{
    static MediaTimerSound sound;
    return sound;
}

// OTMRCRO: made on first use, owned by the main window (by the application while there is
// none), so it outlives the control window.
QTimer &tickTimer()
{
    core::Session &session = core::Session::instance();
    if (!session.OTMRCRO) {
        QObject *owner = session.OWNDPRIN ? static_cast<QObject *>(session.OWNDPRIN) : qApp;
        auto *timer = new QTimer(owner);
        timer->setInterval(1000);
        // A coarse timer may fire a little early, and a tick in the same second as the one
        // before would play the start warning twice.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [] { TLS_CMR(); });
        QObject::connect(
            timer, &QObject::destroyed, [] { core::Session::instance().OTMRCRO = nullptr; });
        session.OTMRCRO = timer;
    }
    return *session.OTMRCRO;
}

} // namespace

TimerSound &mediaTimerSound()
{
    return mediaSound();
}

const ui::SoundFilePlayer &timerSoundPlayer()
{
    return mediaSound().m_player;
}

void TLS_CRO()
{
    GameTimer &timer = GameTimer::instance();
    timer.setTicker([](bool run) {
        QTimer &tick = tickTimer();
        if (run)
            tick.start();
        else
            tick.stop();
    });
    if (!timer.sound())
        timer.setSound(&mediaTimerSound());
    // An installation made before the program had its warnings gets them now.
    if (!GameTimer::running())
        resources::layDownMissingSounds(core::Session::instance().DIRIMAGENES);
    timer.TLS_CRO();
}

void TLS_CMR()
{
    GameTimer::instance().TLS_CMR();
}

} // namespace tournament
