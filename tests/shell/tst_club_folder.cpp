// The club's folder of a start: which one is taken, what is asked when none is known, what
// becomes of a folder that holds no club, "Abrir otro club", and the command line.

#include "core/Session.h"
#include "shell/ClubFolder.h"
#include "shell/Modules.h"
#include "shell/Startup.h"
#include "store/Schema.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <QDir>

#include <deque>
#include <filesystem>
#include <fstream>

using namespace testsupport;
using shell::FolderChoice;
namespace fs = std::filesystem;

namespace {

const core::Date kToday = core::Date::fromYmd(2026, 3, 14);

std::string noClubQuestion(const std::string &folder)
{
    return "La carpeta:\r\n" + folder
           + "\r\nno tiene la informacion de un club.\r\nDeseas crear ahi un club nuevo?";
}

std::string goneAlert(const std::string &folder)
{
    return "No se encontro la informacion del club en la carpeta que se abrio la ultima "
           "vez:\r\n"
           + folder
           + "\r\nSi esta en una unidad de red, revisa que este conectada y vuelve a iniciar "
             "el sistema, o escoge aqui otra carpeta.";
}

// A home folder and a configuration folder of their own for each test, and folders in it.
class World
{
public:
    World()
        : m_home(qgetenv("HOME"))
        , m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        fs::create_directories(m_dir / "home");
        qputenv("HOME", QByteArray::fromStdString((m_dir / "home").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((m_dir / "config").string()));
    }
    ~World()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }

    std::string folder(const std::string &name) const { return (m_dir / name).string(); }
    std::string club(const std::string &name) const
    {
        const std::string path = folder(name);
        if (!store::createBlankInstallation(path, {}))
            qFatal("cannot lay down %s", path.c_str());
        return path;
    }
    std::string empty(const std::string &name) const
    {
        fs::create_directories(folder(name));
        return folder(name);
    }
    std::string newClub() const { return folder("home/Zarvendo"); }
    // What the program remembers once it opened `folder`.
    void opened(const std::string &folder) const { shell::openClubFolder(folder, kToday); }

private:
    TempDir m_dir;
    QByteArray m_home, m_config;
};

// The windows a start would show, answered from lists; what they were shown is kept.
struct Windows
{
    std::deque<FolderChoice> choices;
    std::deque<std::optional<std::string>> picks;
    // What the first start's window offered each time: the new club's folder and whether a
    // club is already there.
    std::vector<std::pair<std::string, bool>> offered;
    std::vector<std::string> pickerStarts;

    shell::FolderPlatform platform()
    {
        shell::FolderPlatform p;
        p.choose = [this](const std::string &fresh, bool holdsClub) {
            offered.emplace_back(fresh, holdsClub);
            if (choices.empty()) {
                reportFailure("the first start's window shown once more than expected");
                return FolderChoice::Quit;
            }
            const FolderChoice c = choices.front();
            choices.pop_front();
            return c;
        };
        p.pickFolder = [this](const std::string &title,
                              const std::string &start) -> std::optional<std::string> {
            if (title != "Carpeta del club")
                reportFailure("picker titled " + title);
            pickerStarts.push_back(start);
            if (picks.empty()) {
                reportFailure("the folder picker shown once more than expected");
                return std::nullopt;
            }
            auto picked = picks.front();
            picks.pop_front();
            return picked;
        };
        return p;
    }
    bool done() const { return choices.empty() && picks.empty(); }
};

bool isEmptyFolder(const std::string &folder)
{
    return fs::is_directory(folder) && fs::is_empty(folder);
}

} // namespace

class TestClubFolder : public QObject
{
    Q_OBJECT
private slots:
    // Given, known and remembered folders are taken in that order, without a question, as
    // long as each holds a club; the tournament's display takes the same ones.
    void theFirstFolderThatHoldsAClubIsTaken_data()
    {
        QTest::addColumn<bool>("carpeta");
        QTest::addColumn<bool>("variable");
        QTest::addColumn<bool>("workingHoldsClub");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--carpeta before all") << true << true << true << "A";
        QTest::newRow("ZARVENDO_HOME next") << false << true << true << "B";
        QTest::newRow("the working folder next") << false << false << true << "C";
        QTest::newRow("the one opened last") << false << false << false << "D";
    }
    void theFirstFolderThatHoldsAClubIsTaken()
    {
        QFETCH(bool, carpeta);
        QFETCH(bool, variable);
        QFETCH(bool, workingHoldsClub);
        QFETCH(QString, expected);
        World world;
        shell::FolderRequest request;
        if (carpeta)
            request.carpeta = world.club("A");
        if (variable)
            request.home = world.club("B");
        request.working = workingHoldsClub ? world.club("C") : world.empty("C");
        world.opened(world.club("D"));

        ScriptedMessages none;
        Windows windows;
        const auto folder = shell::startFolder(request, windows.platform());
        QCOMPARE(QString::fromStdString(folder.value_or("")),
                 QString::fromStdString(world.folder(expected.toStdString())));
        QVERIFY(windows.offered.empty());
        QCOMPARE(QString::fromStdString(shell::givenFolder(request)),
                 QString::fromStdString(*folder));
    }

    // Opening a folder starts the session on it and makes it the one a later start takes;
    // a relative or untidy name is taken as the folder it names.
    void anOpenedFolderIsRememberedAndStartedOn()
    {
        World world;
        const std::string club = world.club("club");
        world.opened(club + "/./");
        QCOMPARE(core::Session::instance().DIRESTESIST, club + "/");
        QCOMPARE(core::Session::instance().FHOY, kToday);
        QCOMPARE(shell::rememberedFolder(), club);

        shell::FolderRequest request;
        request.working = world.empty("elsewhere");
        const std::string parent = fs::path(club).parent_path().string();
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(parent)));
        request.carpeta = "club/../club";
        ScriptedMessages none;
        Windows windows;
        const auto folder = shell::startFolder(request, windows.platform());
        QDir::setCurrent(before);
        QCOMPARE(folder.value_or(""), club);
    }

    // A folder given on the command line or in ZARVENDO_HOME that holds no club is opened
    // only when the organiser asks for a new club there; otherwise nothing is made.
    void aGivenFolderWithoutAClubIsRefusedUnlessANewOneIsAskedFor_data()
    {
        QTest::addColumn<bool>("viaVariable");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("answer");
        QTest::newRow("--carpeta, refused") << false << true << false;
        QTest::newRow("--carpeta, a new club") << false << true << true;
        QTest::newRow("ZARVENDO_HOME not there, refused") << true << false << false;
        QTest::newRow("ZARVENDO_HOME not there, a new club") << true << false << true;
    }
    void aGivenFolderWithoutAClubIsRefusedUnlessANewOneIsAskedFor()
    {
        QFETCH(bool, viaVariable);
        QFETCH(bool, folderExists);
        QFETCH(bool, answer);
        World world;
        const std::string folder = folderExists ? world.empty("given") : world.folder("given");
        shell::FolderRequest request;
        (viaVariable ? request.home : request.carpeta) = folder;
        // A club in the working folder and a remembered one do not stand in for it.
        request.working = world.club("working");
        world.opened(world.club("last"));

        ScriptedMessages messages;
        messages.expect("NY", noClubQuestion(folder), answer);
        Windows windows;
        const auto taken = shell::startFolder(request, windows.platform());
        QVERIFY(messages.done());
        QVERIFY(windows.offered.empty());
        if (answer) {
            QCOMPARE(taken.value_or(""), folder);
            QVERIFY(shell::holdsClub(folder));
            // Laid down as `zarvendo-admin init` does: the pictures and the timer's sounds.
            QVERIFY(fs::exists(folder + "/RECURSOS/LogoSis.BMP"));
            QVERIFY(fs::exists(folder + "/RECURSOS/AvisoTorneoFin.MP3"));
        } else {
            QVERIFY(!taken);
            QCOMPARE(fs::exists(folder), folderExists);
            QVERIFY(!folderExists || isEmptyFolder(folder));
        }
    }

    // With no folder known, the first start's window: a new club in ~/Zarvendo, an
    // existing club's folder through the picker, or leaving; each refusal comes back to it.
    void theFirstStartAsksForTheFolder()
    {
        struct Case
        {
            const char *name;
            std::vector<FolderChoice> choices;
            // Folders picked by name in the test's world ("" cancels).
            std::vector<std::string> picks;
            // The answers to the question about a folder without a club, in order.
            std::vector<bool> newClubThere;
            // The folder taken ("" none), by name in the world.
            std::string expected;
            int windowsShown;
        };
        using enum FolderChoice;
        const std::vector<Case> cases = {
            {"a new club", {NewClub}, {}, {}, "home/Zarvendo", 1},
            {"an existing club's folder", {OpenFolder}, {"club"}, {}, "club", 1},
            {"the picker cancelled, then leaving", {OpenFolder, Quit}, {""}, {}, "", 2},
            {"a folder without a club refused, then leaving",
             {OpenFolder, Quit},
             {"empty"},
             {false},
             "",
             2},
            {"a new club in a folder picked", {OpenFolder}, {"empty"}, {true}, "empty", 1},
            {"a refusal, then a club",
             {OpenFolder, OpenFolder},
             {"empty", "club"},
             {false},
             "club",
             2},
        };
        for (const Case &c : cases) {
            World world;
            world.club("club");
            world.empty("empty");
            ScriptedMessages messages;
            for (bool answer : c.newClubThere)
                messages.expect("NY", noClubQuestion(world.folder("empty")), answer);
            Windows windows;
            windows.choices.assign(c.choices.begin(), c.choices.end());
            for (const std::string &name : c.picks)
                windows.picks.push_back(name.empty() ? std::nullopt
                                                     : std::optional(world.folder(name)));
            shell::FolderRequest request;
            request.working = world.empty("working");

            const auto taken = shell::startFolder(request, windows.platform());
            const char *name = c.name;
            QVERIFY2(windows.done() && messages.done(), name);
            QVERIFY2(int(windows.offered.size()) == c.windowsShown, name);
            for (const auto &[fresh, holds] : windows.offered)
                QVERIFY2(fresh == world.newClub() && !holds, name);
            for (const std::string &start : windows.pickerStarts)
                QVERIFY2(start == world.folder("home"), name);
            QVERIFY2(taken.value_or("") == (c.expected.empty() ? "" : world.folder(c.expected)),
                     name);
            if (taken)
                QVERIFY2(shell::holdsClub(*taken), name);
            // Nothing is laid down without being asked for.
            QVERIFY2(fs::exists(world.newClub()) == (c.expected == "home/Zarvendo"), name);
            QVERIFY2(shell::holdsClub(world.folder("empty")) == (c.expected == "empty"), name);
        }
    }

    // The club already in ~/Zarvendo is offered and opened as it is.
    void aClubAlreadyInTheNewClubsFolderIsOpened()
    {
        World world;
        world.club("home/Zarvendo");
        const std::string marker = world.newClub() + "/Torneo.INI";
        std::ofstream(marker) << "[TORNEO]\n";
        ScriptedMessages none;
        Windows windows;
        windows.choices = {FolderChoice::NewClub};
        shell::FolderRequest request;
        request.working = world.empty("working");
        QCOMPARE(shell::startFolder(request, windows.platform()).value_or(""), world.newClub());
        QCOMPARE(windows.offered.size(), std::size_t(1));
        QVERIFY(windows.offered[0].second);
        QVERIFY(fs::exists(marker));
    }

    // The folder opened last no longer holds the club (a network drive not connected): the
    // organiser is told, and chooses again.
    void aRememberedFolderWithoutItsClubIsReportedBeforeTheChoice()
    {
        World world;
        const std::string last = world.club("nas/club");
        world.opened(last);
        fs::remove_all(world.folder("nas"));
        fs::create_directories(world.folder("nas"));
        ScriptedMessages messages;
        messages.expect("AL", goneAlert(last));
        Windows windows;
        windows.choices = {FolderChoice::Quit};
        shell::FolderRequest request;
        request.working = world.empty("working");
        QVERIFY(!shell::startFolder(request, windows.platform()));
        QVERIFY(messages.done());
        QVERIFY(!fs::exists(last));
        // The display asks nothing: it stays on the working folder.
        QCOMPARE(shell::givenFolder(request), request.working);
    }

    // A new club that cannot be laid down is reported, and the choice comes back.
    void aNewClubThatCannotBeMadeIsReported()
    {
        World world;
        // A file where the new club's folder would go.
        std::ofstream(world.newClub()) << "x";
        const core::Status why = store::createBlankInstallation(world.newClub(), {});
        QVERIFY(!why);
        ScriptedMessages messages;
        messages.expect("ERROR",
                        "No fue posible crear el club en la carpeta:\r\n" + world.newClub()
                            + "\r\n(" + why.toString() + ")");
        Windows windows;
        windows.choices = {FolderChoice::NewClub, FolderChoice::Quit};
        shell::FolderRequest request;
        request.working = world.empty("working");
        QVERIFY(!shell::startFolder(request, windows.platform()));
        QVERIFY(windows.done());
        QVERIFY(messages.done());
        QVERIFY(fs::is_regular_file(world.newClub()));
    }

    // A club the session had to end on at start (a table missing) is not the one the next
    // start opens: the one opened before it is, or, when it was that one, the next start
    // asks.
    void aClubTheStartHadToEndOnIsLeftOut_data()
    {
        QTest::addColumn<bool>("givenOnTheCommandLine");
        QTest::newRow("another club opened before") << true;
        QTest::newRow("the club opened last itself") << false;
    }
    void aClubTheStartHadToEndOnIsLeftOut()
    {
        QFETCH(bool, givenOnTheCommandLine);
        World world;
        const std::string good = world.club("good");
        const std::string damaged = world.club("damaged");
        fs::remove(damaged + "/Juegos.DBF");
        world.opened(givenOnTheCommandLine ? good : damaged);
        shell::installModules();
        shell::FolderRequest request;
        if (givenOnTheCommandLine)
            request.carpeta = damaged;
        request.working = world.empty("working");
        {
            ScriptedMessages messages;
            messages.expect("ERROR",
                            "No existe el archivo:\r\nJuegos.DBF\r\nSe abandona el sistema");
            Windows none;
            shell::MAIN(std::nullopt, request, none.platform());
            QVERIFY(messages.done());
        }
        shell::modules() = {};
        core::Session::instance().FINORM = true;
        QCOMPARE(shell::rememberedFolder(), givenOnTheCommandLine ? good : std::string());
    }

    // "Abrir otro club": the picker opens beside the club open now; the same folder, a
    // cancel or a refusal change nothing.
    void anotherClubIsPickedBesideTheOpenOne()
    {
        World world;
        const std::string open = world.club("clubs/primos");
        const std::string other = world.club("clubs/amigos");
        const std::string empty = world.empty("clubs/nuevo");
        world.opened(open);
        struct Case
        {
            std::optional<std::string> pick;
            std::optional<bool> newClubThere;
            std::optional<std::string> expected;
        };
        const Case cases[] = {
            {std::nullopt, {}, std::nullopt},
            {open, {}, std::nullopt},
            {empty, false, std::nullopt},
            {other, {}, other},
            {empty, true, empty},
        };
        for (const Case &c : cases) {
            ScriptedMessages messages;
            if (c.newClubThere)
                messages.expect("NY", noClubQuestion(empty), *c.newClubThere);
            Windows windows;
            windows.picks = {c.pick};
            QCOMPARE(shell::otherClubFolder(windows.platform()), c.expected);
            QVERIFY(messages.done());
            QCOMPARE(windows.pickerStarts, std::vector<std::string>{world.folder("clubs")});
        }
        // Only opening moves what a start takes.
        QCOMPARE(shell::rememberedFolder(), open);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("status");
        const QString none = "<none>";
        QTest::newRow("nothing") << QStringList{} << none << none << none << 0;
        QTest::newRow("--carpeta DIR")
            << QStringList{"--carpeta", "/c/d"} << "/c/d" << none << none << 0;
        QTest::newRow("--carpeta=DIR after the display")
            << QStringList{"--display=2", "--carpeta=/c"} << "/c"
            << "--display=2" << none << 0;
        QTest::newRow("the query kept") << QStringList{"/ver", "--carpeta", "/c"} << "/c"
                                        << "/ver" << none << 0;
        QTest::newRow("--version, without a window")
            << QStringList{"--version"} << none << "--version"
            << "04.00 (Dic'10)" << 0;
        QTest::newRow("--carpeta without a folder") << QStringList{"--carpeta"} << none << none
                                                    << "zarvendo: --carpeta necesita la "
                                                       "carpeta del club (ver --help)"
                                                    << 2;
        QTest::newRow("--carpeta= empty") << QStringList{"--carpeta=", "VER"} << none << none
                                          << "zarvendo: --carpeta necesita la carpeta del "
                                             "club (ver --help)"
                                          << 2;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, carpeta);
        QFETCH(QString, argument);
        QFETCH(QString, output);
        QFETCH(int, status);
        std::vector<std::string> args;
        for (const QString &a : arguments)
            args.push_back(a.toStdString());
        const shell::CommandLine line = shell::parseCommandLine(args);
        auto text = [](const std::optional<std::string> &s) {
            return s ? QString::fromStdString(*s) : QString("<none>");
        };
        QCOMPARE(text(line.carpeta), carpeta);
        QCOMPARE(text(line.argument), argument);
        QCOMPARE(text(line.output), output);
        QCOMPARE(line.status, status);
    }
};

ZARVENDO_QTEST_MAIN(TestClubFolder)
#include "tst_club_folder.moc"
