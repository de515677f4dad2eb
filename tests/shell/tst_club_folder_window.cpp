// The club's folder chosen by keys, on a real X server with a window manager and the real
// message boxes: the first start on a computer (the window "Carpeta del club", a new club in
// ~/Zarvendo, its first configuration), the next start reopening it, and "Utilerias",
// "Abrir otro club..." refused for a folder without a club and then laying a new one down.

#include "GuidanceTexts.h"
#include "core/Session.h"
#include "shell/ClubFolder.h"
#include "shell/InputLine.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxes.h"
#include "shell/Startup.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/TempDir.h"
#include "ui/Dialog.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

QString boxText(QWidget *box)
{
    return qobject_cast<shell::MessageBox *>(box)->textBox()->toPlainText();
}

// The text of a message as its box shows it: "\r\n" a line break.
QString shownAs(const std::string &text)
{
    return QString::fromStdString(text).replace("\r\n", "\n");
}

QString mainTitle()
{
    return core::Session::instance().OWNDPRIN ? core::Session::instance().OWNDPRIN->windowTitle()
                                              : QString();
}

// An information box of the guidance with this caption, closed with Enter.
std::function<void(QWidget *)> guidanceBox(const QString &caption)
{
    return [caption](QWidget *box) {
        QCOMPARE(box->windowTitle(), caption);
        press(Qt::Key_Return);
    };
}

// The whole first configuration of the new club in `folder`: the welcome over the main
// window on that folder, the club's name typed, then the players, stakes and closing
// guidance (the modules themselves are not part of this test), the last of which ends the
// session.
void firstConfiguration(ModalScript &script, const std::string &folder, const QString &club)
{
    script.then([folder](QWidget *box) {
        QCOMPARE(box->windowTitle(), QString("Bienvenido al Zarvendo"));
        QCOMPARE(boxText(box), shownAs(guidance::kWelcome));
        QVERIFY(mainTitle().endsWith("corriendo en: " + QString::fromStdString(folder)));
        press(Qt::Key_Return);
    });
    script.then([club](QWidget *w) {
        QCOMPARE(w->windowTitle(), QString("Definir tu nombre o el de tu club"));
        QCOMPARE(focused(), qobject_cast<shell::InputLine *>(w)->field());
        typeKeys(club);
        press(Qt::Key_Return);
    });
    script.then(guidanceBox("Definir al menos a 4 jugadores"));
    script.then(guidanceBox("Definir cuotas"));
    script.then(guidanceBox("Fin de la configuracion inicial"));
}

// Once the program has ended: `folder` holds the club named `club`, and is the folder the
// next start opens.
void checkClubOpenedLast(const std::string &folder, const std::string &club)
{
    QVERIFY(shell::holdsClub(folder));
    QCOMPARE(shell::rememberedFolder(), folder);
    QCOMPARE(core::Session::instance().DIRESTESIST, folder + "/");
    shell::CLTEDAT();
    QCOMPARE(core::Session::instance().EMPRESA[0], club);
}

// "Utilerias", "Abrir otro club...", by its keys, once the main window has the keyboard
// back.
void openOtherClubByKeys()
{
    QTimer::singleShot(0, [] {
        QWidget *main = core::Session::instance().OWNDPRIN;
        QTRY_VERIFY_WITH_TIMEOUT(
            !QApplication::activeModalWidget() && QApplication::activeWindow() == main, 10000);
        QTest::keyClick(focused() ? focused() : main, Qt::Key_U, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
    });
}

// The folder picker: the folder typed over its name field, and Enter.
std::function<void(QWidget *)> pickByKeys(const std::string &folder)
{
    return [folder](QWidget *w) {
        QVERIFY(qobject_cast<QFileDialog *>(w));
        QCOMPARE(w->windowTitle(), QString("Carpeta del club"));
        QVERIFY(qobject_cast<QLineEdit *>(focused()));
        press(Qt::Key_A, Qt::ControlModifier);
        typeKeys(QString::fromStdString(folder));
        press(Qt::Key_Return);
    };
}

} // namespace

class TestClubFolderWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<shell::MessageBoxes> m_boxes;

    // The program started outside any club, as the desktop's menu starts it, until it ends.
    void startProgram()
    {
        shell::FolderRequest request;
        request.working = (m_dir->path() / "working").string();
        shell::MAIN(std::nullopt, request);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        m_dir = std::make_unique<TempDir>();
        fs::create_directories(m_dir->path() / "home");
        fs::create_directories(m_dir->path() / "working");
        qputenv("HOME", QByteArray::fromStdString((m_dir->path() / "home").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((m_dir->path() / "config").string()));
        qunsetenv("ZARVENDO_HOME");
        m_boxes = std::make_unique<shell::MessageBoxes>();
        core::setMessages(m_boxes.get());
    }
    void cleanupTestCase()
    {
        core::setMessages(nullptr);
        m_boxes.reset();
        m_dir.reset();
    }

    void theFirstStartLaysDownANewClubByKeys()
    {
        const std::string club = (m_dir->path() / "home" / "Zarvendo").string();
        ModalScript script;
        script.then([club](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Carpeta del club"));
            auto *window = qobject_cast<ui::Dialog *>(w);
            QVERIFY(window);
            auto *create = qobject_cast<QPushButton *>(window->control(1));
            QCOMPARE(create->text(), "Crear un club &nuevo en " + QString::fromStdString(club));
            QCOMPARE(window->control<QPushButton>(2)->text(),
                     QString("&Abrir la carpeta de un club..."));
            QCOMPARE(window->control<QPushButton>(3)->text(), QString("&Salir"));
            // Enter on the first button, where the window opens.
            QCOMPARE(focused(), create);
            press(Qt::Key_Return);
        });
        firstConfiguration(script, club, "Los Primos");
        startProgram();
        QVERIFY(script.done());
        checkClubOpenedLast(club, "Los Primos");
    }

    void theNextStartReopensItAndAnotherClubIsOpenedFromTheMenu()
    {
        const std::string first = (m_dir->path() / "home" / "Zarvendo").string();
        const std::string other = (m_dir->path() / "nas" / "club").string();
        fs::create_directories(other);
        const std::string question = "La carpeta:\n" + other
                                     + "\nno tiene la informacion de un club.\nDeseas crear "
                                       "ahi un club nuevo?";
        ModalScript script;
        // Straight into the club of the last time: no window asks for the folder.
        script.then([first](QWidget *box) {
            QCOMPARE(box->windowTitle(), QString("Definir al menos a 4 jugadores"));
            QCOMPARE(mainTitle(),
                     "Zarvendo 04.00 (Dic'10) para: \"Los Primos\" corriendo en: "
                         + QString::fromStdString(first));
            press(Qt::Key_Return);
            openOtherClubByKeys();
        });
        // A folder without a club: refused with Enter on "No", the window stays on its club.
        script.then(pickByKeys(other));
        script.then([question](QWidget *box) {
            QCOMPARE(boxText(box), QString::fromStdString(question));
            QCOMPARE(qobject_cast<QPushButton *>(focused())->text(), QString("&No"));
            press(Qt::Key_Return);
            openOtherClubByKeys();
        });
        // Asked again, "Si": a new club is laid down there and the program goes on in it.
        script.then([first, other](QWidget *picker) {
            QVERIFY(fs::is_empty(other));
            QVERIFY(mainTitle().endsWith("corriendo en: " + QString::fromStdString(first)));
            pickByKeys(other)(picker);
        });
        script.then([question](QWidget *box) {
            QCOMPARE(boxText(box), QString::fromStdString(question));
            press(Qt::Key_S, Qt::AltModifier);
        });
        firstConfiguration(script, other, "Los Amigos");
        startProgram();
        QVERIFY(script.done());
        checkClubOpenedLast(other, "Los Amigos");
    }
};

ZARVENDO_QTEST_MAIN_ON_DISPLAY(TestClubFolderWindow)
#include "tst_club_folder_window.moc"
