// The control window's top row as the program wires it (shell::installModules), offscreen,
// through clicks and the questions answered by script: the game timer counting a minute
// down on the session clock, going on while the window is closed and stopped from the
// window opened again, with its warnings opened from "RECURSOS" through Qt Multimedia; the
// tournament's sheets to the printer; the closing stopped at its first question, then
// carried through to the rebuild, which ends the window.

#include "TournamentData.h"

#include "club/Backup.h"
#include "core/Session.h"
#include "shell/MainWindow.h"
#include "shell/Modules.h"
#include "shell/RestauraDialog.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/FakeClock.h"
#include "support/Process.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/Definition.h"
#include "tournament/GameTimer.h"
#include "tournament/TournamentFile.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "ui/Browse.h"
#include "ui/Image.h"
#include "ui/Sound.h"

#include <QPrinterInfo>
#include <QTimer>

#include <filesystem>

using namespace testsupport;
using core::Date;

namespace {

const Date kToday = Date::fromYmd(2024, 3, 15);
const std::string kMinutes
    = "El cronometro hara una cuenta regresiva desde que porporciones los minutos.\r\n\r\nA los "
      "cuantos minutos deseas que te avise que el tiempo termino?";
const std::string kStop
    = "El cronometro fue iniciado a las 10:00:00 para 1 minutos.\r\n\r\nDeseas detenerlo?";
const std::string kFirstQuestion = "Al cerrar el torneo ya no podras modificar ningun dato.\r\n"
                                   "Estas seguro de querer cerrar el torneo?";
const std::string kRebuilt = "Procedimiento de reordenacion\r\nTERMINADO";

// The five pictures of the display as text: "00:59 V".
QString display(QWidget *w)
{
    QString digits;
    for (int i = 0; i < 5; ++i)
        digits += ctl<ui::Image>(w, 80 + i)->resourceName().mid(1, 1);
    return digits.replace('_', ':') + " " + ctl<ui::Image>(w, 80)->resourceName().mid(2);
}

// The warnings sent to the program's own player, each command noted on its way.
class NotedSound : public tournament::TimerSound
{
public:
    void stop() override
    {
        note("STOP", [] { tournament::mediaTimerSound().stop(); });
    }
    void close() override
    {
        note("CLOSE", [] { tournament::mediaTimerSound().close(); });
    }
    void open(const std::string &path) override
    {
        const std::string name = std::filesystem::path(path).filename().string();
        note("OPEN " + name, [path] { tournament::mediaTimerSound().open(path); });
    }
    void play() override
    {
        note("PLAY", [] { tournament::mediaTimerSound().play(); });
    }

    QStringList commands;

private:
    void note(const std::string &command, const std::function<void()> &send)
    {
        commands << QString::fromStdString(command);
        send();
    }
};

// The title pdfinfo reads in a PDF file.
std::string pdfTitle(const std::string &file)
{
    const ProcessResult r = runProcess({"/usr/bin/pdfinfo", file});
    const std::size_t at = r.out.find("Title:");
    if (r.exitCode != 0 || at == std::string::npos)
        return {};
    const std::size_t from = r.out.find_first_not_of(' ', at + 6);
    return r.out.substr(from, r.out.find('\n', from) - from);
}

} // namespace

class TestControlTopRow : public QObject
{
    Q_OBJECT

    TempDir *m_dir = nullptr;
    shell::MainWindow *m_window = nullptr;

private slots:
    void init()
    {
        m_dir = new TempDir;
        QVERIFY(startClub(m_dir->path(), kToday));
        for (const char *initials : {"ANA", "BETO", "CARL", "DORA"})
            QVERIFY(addPlayer(initials, std::string("Jugador ") + initials, 500));
        QVERIFY(generateTournament(kToday, 4));
        shell::installModules();
        m_window = new shell::MainWindow;
        m_window->setStartupOnShow(false);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup()
    {
        delete m_window;
        store::CIERRA();
        shell::modules() = {};
        tournament::controlCalls() = {};
        tournament::GameTimer::instance().setSound(nullptr);
        delete m_dir;
    }

    // A minute counted down: 00:59 in green with the start warning, the thirds in yellow and
    // red with theirs, 00:00 in blue with the end warning and the overtime counting up, ticks
    // skipped meanwhile; the warnings laid down in "RECURSOS" and opened from there. The
    // window closed: the countdown goes on, silent. Opened again: the display follows it from
    // the next tick, and its button offers to stop it.
    void aMinuteCountedDownAndStoppedFromTheWindowOpenedAgain()
    {
        FakeClock clock(36000); // 10:00:00
        NotedSound sound;
        tournament::GameTimer::instance().setSound(&sound);
        ScriptedMessages messages;
        messages.expectQuestion(kMinutes, 1.0);
        const std::string resources = core::Session::instance().DIRIMAGENES;
        QVERIFY(!std::filesystem::exists(resources + "AvisoTorneo0.MP3"));

        // The elapsed seconds of the ticks to watch: the clock moves a second with each
        // tick, and jumps between them (the ticks skipped are not seen).
        const std::vector<int> elapsedAt = {1, 19, 20, 39, 40, 59, 60, 61, 62};
        QStringList seen;
        QTimer *tick = nullptr;
        bool stoppedWhenClosed = false;
        onNextModal([&](QWidget *w) {
            QCOMPARE(display(w), QString("00:00 B"));
            QVERIFY(ctl(w, 249)->isEnabled());
            clickCentre(ctl(w, 249));
            QVERIFY(messages.done());
            const core::Session &session = core::Session::instance();
            QCOMPARE(session.TIS, 36000);
            QCOMPARE(session.TFS, 36060);
            tick = session.OTMRCRO;
            QVERIFY(tick && tick->isActive());
            QCOMPARE(tick->interval(), 1000);
            QCOMPARE(tick->parent(), m_window);
            QVERIFY(std::filesystem::exists(resources + "AvisoTorneoFin.MP3"));
            // Faster ticks for the test; the clock tells the time.
            tick->setInterval(20);
            std::size_t next = 0;
            clock.advance(elapsedAt[0]);
            auto *watch = new QObject(w);
            QObject::connect(tick, &QTimer::timeout, watch, [&, w, next]() mutable {
                if (next >= elapsedAt.size())
                    return;
                seen << QString::number(elapsedAt[next]) + " " + display(w) + " "
                            + sound.commands.join(',');
                sound.commands.clear();
                if (++next < elapsedAt.size())
                    clock.advance(elapsedAt[next] - elapsedAt[next - 1]);
            });
            QTRY_COMPARE_WITH_TIMEOUT(seen.size(), int(elapsedAt.size()), 5000);
            // The last warning opened went to Qt Multimedia, which read it.
            QVERIFY(tournament::timerSoundPlayer().file().endsWith("RECURSOS/AvisoTorneoFin.MP3"));
            QTRY_VERIFY_WITH_TIMEOUT(tournament::timerSoundPlayer().loaded(), 5000);
            clickCentre(ctl(w, 240));
        });
        tournament::TORNEOLS("0001");
        const QString fin = "STOP,CLOSE,OPEN AvisoTorneoFin.MP3,PLAY";
        QCOMPARE(seen,
                 QStringList({"1 00:59 V STOP,CLOSE,OPEN AvisoTorneo0.MP3,PLAY",
                              "19 00:41 V ",
                              "20 00:40 A STOP,CLOSE,OPEN AvisoTorneo1.MP3,PLAY",
                              "39 00:21 A ",
                              "40 00:20 R STOP,CLOSE,OPEN AvisoTorneo2.MP3,PLAY",
                              "59 00:01 R ",
                              "60 00:00 B " + fin,
                              "61 00:01 B ",
                              "62 00:02 B "}));
        // Leaving the window cut the warning; the countdown goes on without sounds.
        QCOMPARE(sound.commands, QStringList({"STOP", "CLOSE"}));
        QVERIFY(tick->isActive());
        QVERIFY(!core::Session::instance().CROVIS);
        clock.advance(28); // 10:01:30
        QTest::qWait(100);
        QCOMPARE(sound.commands, QStringList({"STOP", "CLOSE"}));

        messages.expect("NY", kStop, false).expect("NY", kStop, true);
        onNextModal([&](QWidget *w) {
            QTRY_COMPARE_WITH_TIMEOUT(display(w), QString("00:30 B"), 2000);
            clickCentre(ctl(w, 249)); // No: it goes on
            QVERIFY(tick->isActive());
            clickCentre(ctl(w, 249)); // Yes: stopped, back to 00:00 in blue
            stoppedWhenClosed = !tick->isActive();
            QCOMPARE(display(w), QString("00:00 B"));
            clickCentre(ctl(w, 240));
        });
        tournament::TORNEOLS("0001");
        QVERIFY(messages.done());
        QVERIFY(stoppedWhenClosed);
        QCOMPARE(core::Session::instance().TIS, 0);
        QCOMPARE(core::Session::instance().TFS, 0);
    }

    // The sheets of the tournament go to the printer (a PDF file on a machine without one).
    void theSheetsButtonPrintsTheTournamentsForms()
    {
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a printer");
        const std::string fronts = (m_dir->path() / "frentes.pdf").string();
        ScriptedMessages messages;
        messages
            .expect("YN",
                    "Deseas una pausa despues de imprimir cada pagina de la 1ra parte?",
                    false,
                    [&] { nameTheFile(fronts); })
            .expect("IN", "Se guardo el archivo PDF en:\r\n" + fronts)
            .expect("YN",
                    "Para imprimir la 2da parte deberas acomodar las hojas para que se impriman "
                    "en el reverso\r\nDa clic en \"Si\" para iniciar la 2da parte de la "
                    "impresion o clic en \"No\" para darla por terminada.",
                    false)
            .expect("IN", "Se cancela la impresion de la 2da parte");
        onNextModal([&](QWidget *w) {
            clickCentre(ctl(w, 211));
            QVERIFY(messages.done());
            QVERIFY(reactivate(w)); // after the file dialog, as a window manager does
            QCOMPARE(focused(), ctl(w, 60));
            clickCentre(ctl(w, 240));
        });
        tournament::TORNEOLS("0001");
        QVERIFY(messages.done());
        QVERIFY2(std::filesystem::exists(fronts), fronts.c_str());
        QCOMPARE(pdfTitle(fronts), std::string("Hojas del torneo No. 1 - parte 1"));
    }

    // "No" to the first question: nothing changes and the games list has the focus again.
    // Then, one game played by another copy, the closing kept as a meeting: a backup first,
    // the rebuild in its window, and the control window ends.
    void theClosingAsksThenEndsTheWindow()
    {
        const auto before = folderSnapshot(m_dir->path());
        ScriptedMessages messages;
        messages.expect("NY", kFirstQuestion, false);
        ShownCounter<shell::RestauraDialog> rebuildWindows;
        const auto other = [&] {
            const auto r = runProcess(
                {ZARVENDO_ADMIN, "tournament-result", m_dir->path().string(), "1", "120", "50"});
            QCOMPARE(r.exitCode, 0);
        };
        onNextModal([&](QWidget *w) {
            clickCentre(ctl(w, 241));
            QVERIFY(messages.done());
            QCOMPARE(focused(), ctl(w, 60));
            QVERIFY(w->isVisible());
            QVERIFY(club::backups().empty());

            other();
            messages.expect("NY", kFirstQuestion, true)
                .expect("NY",
                        "Aun hay 2 partidos NO jugados y si lo cierras no los podras registrar "
                        "en el torneo.\r\nAun asi deseas cerrar el torneo?",
                        true)
                .expect("YN",
                        "Como se trata de un torneo inconcluso, deseas que lo elimine?\r\n(SI = "
                        "Se elimina TODA la informacion relacionada con el torneo y queda como "
                        "si no hubiera existido.)\r\n(NO = Se eliminan SOLO los partidos no "
                        "jugados y queda como una reunion normal.)",
                        false)
                .expect("IN", kRebuilt);
            clickCentre(ctl(w, 241));
        });
        tournament::TORNEOLS("0001");
        QVERIFY(messages.done());
        QCOMPARE(rebuildWindows.shown, 1);
        QVERIFY(!tournament::tournamentIsOpen());
        QCOMPARE(tableRows("Juegos", {"FECH", "JSDT"}), std::vector<std::string>{"20240315|2"});
        QVERIFY(tableRows("TorneosR", {"TORN"}).empty());
        const auto listed = club::backups();
        QCOMPARE(listed.size(), std::size_t(1));
        QCOMPARE(listed[0].reason, std::string("Cierre del torneo No. 1"));
        // The backup holds the tournament as it stood, the other copy's result in.
        const auto backedUp = folderSnapshot(std::filesystem::path(listed[0].folder));
        QVERIFY(backedUp.at("Torneo.INI").find("GanJgo001=120") != std::string::npos);
        for (int n = 1; n <= store::kWorkAreas; ++n)
            QCOMPARE(store::area(n), nullptr);
    }
};

ZARVENDO_QTEST_MAIN(TestControlTopRow)
#include "tst_control_top_row.moc"
