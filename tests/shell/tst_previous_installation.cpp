// The first start of a new installation with a previous one on the machine, through the
// program's own windows and by keys: the folder "QOR_Dizuda3" found in the home folder, or
// picked in the folder picker after its cancel; the data carried over, the program ended,
// and the next start rebuilding with every game of the old installation.

#include "core/Session.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxes.h"
#include "shell/Modules.h"
#include "shell/Startup.h"
#include "store/TableAccess.h"
#include "store/engine/Table.h"
#include "support/Environment.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/Process.h"
#include "support/QtTestMain.h"
#include "support/Reader.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include <memory>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const char kRebuildAtStart[]
    = "No existe el archivo\r\nJuegos.CDX\r\nProcedere a reordenar y reconstruir archivos.";
const char kRebuilt[] = "Procedimiento de reordenacion\r\nTERMINADO";
const char kClub[] = "Club de Dominó «La Peña»";

// The rows of a table the independent reader sees, deleted ones left out.
QStringList liveRows(const fs::path &folder, const char *file)
{
    QStringList rows;
    for (const std::string &row : readerLiveRows(store::findFile(folder.string() + "/", file)))
        rows << QString::fromStdString(row);
    return rows;
}

// What a message box says, as shown.
QString boxText(QWidget *box)
{
    return qobject_cast<shell::MessageBox *>(box)->textBox()->toPlainText();
}

} // namespace

class TestPreviousInstallation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDir> m_dir;
    fs::path m_installation, m_home, m_old;
    QByteArray m_savedHome;

    void startSession()
    {
        core::Session::instance().start(
            m_installation.string(), core::Date::fromYmd(2026, 12, 1), std::nullopt);
        shell::CLTEDAT();
    }

    // The first start, its windows worked by `script`, up to the end of the program.
    void firstStartEnds(ModalScript &script)
    {
        startSession();
        QVERIFY(utilities::isFirstStartOfVersion());
        {
            shell::MainWindow window;
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
        }
        QVERIFY(script.done());
    }

    // The start after the import: the check finds the games index missing and rebuilds;
    // then the window stays, titled with the club's name carried over.
    void nextStartRebuilds()
    {
        ScriptedMessages messages;
        messages.expect("IN", kRebuildAtStart).expect("IN", kRebuilt);
        startSession();
        shell::MainWindow window;
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(messages.done(), 30000);
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        QVERIFY2(window.windowTitle().contains(QString("para: \"") + kClub + "\""),
                 qPrintable(window.windowTitle()));
        QVERIFY(fs::exists(m_installation / "Juegos.CDX"));
        QVERIFY(window.close());
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        shell::installModules();
        m_savedHome = qgetenv("HOME");
    }
    void cleanupTestCase() { qputenv("HOME", m_savedHome); }

    void init()
    {
        m_dir = std::make_unique<TempDir>();
        m_installation = m_dir->path() / "Zarvendo";
        m_home = m_dir->path() / "casa";
        fs::create_directories(m_home);
        const auto made = runProcess({ZARVENDO_ADMIN, "init", m_installation.string()});
        QCOMPARE(made.exitCode, 0);
        // A version 3 installation: the club1 tables, the margins in record 1.
        m_old = m_dir->path() / "viejo";
        fs::create_directories(m_old);
        TempDir fixture;
        fixture.copyFrom(fixturesDir() / "club1");
        for (const auto &entry : fs::directory_iterator(fixture.path()))
            fs::copy_file(entry.path(), m_old / entry.path().filename());
        store::TableOpenOptions exclusive;
        exclusive.exclusive = true;
        auto parameters = store::Table::open(
            store::FileSystem::native(), (m_old / "PARAMETR.DBF").string(), exclusive);
        QVERIFY(parameters);
        // As version 3 kept them: the margins, the stakes, the club's name.
        const std::pair<std::uint32_t, const char *> records[]
            = {{1, " 10 15"}, {2, "   30   20   10"}, {3, "   45   25   15"}, {4, kClub}};
        for (const auto &[recno, value] : records) {
            QVERIFY((*parameters)->goTo(recno));
            QVERIFY((*parameters)->setString(0, value));
        }
        QVERIFY((*parameters)->close());
        qputenv("HOME", QByteArray::fromStdString(m_home.string()));
    }
    void cleanup()
    {
        core::setMessages(nullptr);
        m_dir.reset();
    }

    void foundInTheHomeFolderAndImported()
    {
        fs::rename(m_old, m_home / "QOR_Dizuda3");
        m_old = m_home / "QOR_Dizuda3";
        const QStringList games = liveRows(m_old, "Juegos.DBF");
        QCOMPARE(games.size(), 342);

        QStringList captions;
        {
            shell::MessageBoxes boxes;
            core::setMessages(&boxes);
            ModalScript script;
            script
                .then([&](QWidget *box) {
                    captions << box->windowTitle();
                    QVERIFY(boxText(box).contains(QString::fromStdString(m_old.string())));
                    QVERIFY(boxText(box).contains("version:  3.00"));
                    press(Qt::Key_Return); // "&Si" has the focus
                })
                .then([&](QWidget *box) {
                    captions << box->windowTitle();
                    QCOMPARE(boxText(box),
                             QString("Arranca de nuevo el sistema para concluir la importacion."));
                    press(Qt::Key_Return);
                });
            firstStartEnds(script);
            core::setMessages(nullptr);
        }
        QCOMPARE(captions,
                 QStringList({"Confirma si deseas hacerlo", "Fin de la importacion de datos"}));
        QVERIFY(!utilities::isFirstStartOfVersion());
        QCOMPARE(liveRows(m_installation, "Juegos.DBF"), games);

        nextStartRebuilds();
        QCOMPARE(liveRows(m_installation, "Juegos.DBF"), games);
        QCOMPARE(liveRows(m_installation, "Jugador.DBF").size(), 15);
    }

    // Nothing found: the question, the picker cancelled (back to the question), then the
    // old folder typed into the picker.
    void pickedInTheFolderPicker()
    {
        const QStringList games = liveRows(m_old, "Juegos.DBF");
        const QString notDetected = "MUY IMPORTANTE, CONFIRMA";
        QStringList captions;
        {
            shell::MessageBoxes boxes;
            core::setMessages(&boxes);
            auto answerYes = [&](QWidget *box) {
                captions << box->windowTitle();
                press(Qt::Key_Return);
            };
            auto picker = [&](QWidget *w) {
                captions << w->windowTitle();
                auto *dialog = qobject_cast<QFileDialog *>(w);
                QVERIFY(dialog);
                QCOMPARE(fs::path(dialog->directory().absolutePath().toStdString()), m_home);
                QVERIFY(qobject_cast<QLineEdit *>(focused()));
            };
            ModalScript script;
            script.then(answerYes)
                .then([&](QWidget *w) {
                    picker(w);
                    press(Qt::Key_Escape);
                })
                .then(answerYes)
                .then([&](QWidget *w) {
                    picker(w);
                    typeKeys(QString::fromStdString(m_old.string()));
                    press(Qt::Key_Return);
                })
                .then(answerYes)
                .then(answerYes);
            firstStartEnds(script);
            core::setMessages(nullptr);
        }
        QCOMPARE(captions,
                 QStringList({notDetected,
                              "Carpeta de la version anterior de QOR_Dizuda",
                              notDetected,
                              "Carpeta de la version anterior de QOR_Dizuda",
                              "Confirma si deseas hacerlo",
                              "Fin de la importacion de datos"}));
        QCOMPARE(liveRows(m_installation, "Juegos.DBF"), games);
        nextStartRebuilds();
    }
};

ZARVENDO_QTEST_MAIN(TestPreviousInstallation)
#include "tst_previous_installation.moc"
