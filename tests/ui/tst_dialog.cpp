/*
 * Tests ui::Dialog: controls found by number through objects named "ctl_" plus the number, which
 * button ended a run and whether the focused field was validated, the message line showing the
 * focused control's status text, F1 help and the links between help pages, the pointer placement,
 * when-callbacks and text callbacks read again on refresh, and the named bitmaps. Sample builds
 * the dialog most tests share. Tests that run it modally act on it through onNextModal, whose
 * callback clicks or types once the dialog is up and must end it so that run() returns.
 */
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "ui/Bitmaps.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "ui/Help.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// A dialog with a field that refuses to be left, an accept and a cancel-type button.
struct Sample
{
    // The second argument is the help topic that F1 opens, checked as "Actu_CDC" in the F1 test.
    ui::Dialog dialog{"Actualizar/Agregar datos del concepto", "Actu_CDC"};
    ui::EditField *key = nullptr;
    ui::EditField *description = nullptr;
    int validations = 0;

    Sample()
    {
        // The text given to addEdit becomes the field's status text, shown on the message line
        // while the field has focus.
        key = dialog.addEdit(1, "Clave del nuevo concepto");
        key->setTextValue("REF", "!!!");
        // The check always refuses and counts its calls, so the tests can see which ways of ending
        // a run validate the focused field.
        key->setValid([this] {
            ++validations;
            return false;
        });
        description = dialog.addEdit(2);
        description->setTextValue("Refrescos", "XXXXXXXXXXXXXXX");
        auto *accept = dialog.addBitmapButton(
            151, "BACEPTAR", "Actualizar los cambios y Salir", [this] { dialog.end(); });
        // Passing ui::Dialog::Cancel makes this button cancel-type, which isCancelType reports and
        // which makes run() return false.
        auto *cancel = dialog.addBitmapButton(
            161,
            "BCANCELAR",
            "Salir sin actualizar los cambios efectuados",
            [this] { dialog.end(); },
            ui::Dialog::Cancel);
        auto *layout = new QVBoxLayout(dialog.body());
        for (QWidget *w : {static_cast<QWidget *>(key),
                           static_cast<QWidget *>(description),
                           static_cast<QWidget *>(accept),
                           static_cast<QWidget *>(cancel)})
            layout->addWidget(w);
        // The start callback sets "Conceptos" as the message line's initial text, shown for
        // controls without a status text of their own.
        dialog.onStart([this] { ui::MSGINDLG(&dialog, "Conceptos"); });
    }
};

} // namespace

class TestDialog : public QObject
{
    Q_OBJECT
private slots:
    void controlsAreFoundByTheirNumbers()
    {
        Sample s;
        QCOMPARE(s.dialog.control(1), s.key);
        QCOMPARE(s.key->objectName(), QString("ctl_1"));
        auto *cancel = s.dialog.findChild<ui::BitmapButton *>("ctl_161");
        QVERIFY(cancel);
        QCOMPARE(cancel->toolTip(), QString("Salir sin actualizar los cambios efectuados"));
        QCOMPARE(cancel->bitmapName(), QString("BCANCELAR"));
        QVERIFY(ui::isCancelType(cancel));
        QVERIFY(!ui::isCancelType(s.dialog.control(151)));
        // An unused number gives nullptr rather than some other control.
        QCOMPARE(s.dialog.control(99), nullptr);
    }

    // The outcome is "accept" unless a cancel-type button ended the dialog; Escape and the
    // close box close without validating the focused field.
    void onlyCancelTypeButtonsDiscard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("validations");
        // Validations expected: 1 for the accept button, which checks the focused key field, and 0
        // for the others.
        QTest::newRow("accept button") << "151" << true << 1;
        QTest::newRow("cancel button") << "161" << false << 0;
        QTest::newRow("escape") << "esc" << true << 0;
        QTest::newRow("close box") << "close" << true << 0;
    }
    void onlyCancelTypeButtonsDiscard()
    {
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        QFETCH(int, validations);
        Sample s;
        bool wasOnKey = false;
        testsupport::onNextModal([&](QWidget *w) {
            wasOnKey = QApplication::focusWidget() == s.key;
            if (how == "esc")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (how == "close")
                w->close();
            else
                QTest::mouseClick(s.dialog.control(how.toInt()), Qt::LeftButton);
            // The accept button waits for the refusing field: cancel it then.
            if (s.dialog.isVisible())
                QTest::mouseClick(s.dialog.control(161), Qt::LeftButton);
        });
        const bool result = s.dialog.run();
        QVERIFY(wasOnKey);
        QCOMPARE(s.validations, validations);
        // The accept button's field refuses, so the callback falls back to the cancel button and
        // the result is false: "151" expects false although accepted is true.
        QCOMPARE(result, accepted && how != "151");
    }

    void messageLineShowsTheFocusedControlsStatusText()
    {
        Sample s;
        s.dialog.show();
        QApplication::setActiveWindow(&s.dialog);
        QVERIFY(QTest::qWaitForWindowActive(&s.dialog));
        // QTRY because the message line is tested only after the dialog becomes active, not at
        // once.
        QTRY_VERIFY(s.dialog.messageLine());
        QLabel *line = s.dialog.messageLine();
        QCOMPARE(line->objectName(), QString("messageLine"));
        // The line's text is drawn in navy, RGB (0, 0, 128), centred horizontally.
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QVERIFY(line->alignment() & Qt::AlignHCenter);
        s.key->setFocus();
        QTRY_COMPARE(line->text(), QString("Clave del nuevo concepto"));
        s.description->setFocus(); // no status text of its own: the initial text
        QTRY_COMPARE(line->text(), QString("Conceptos"));
        s.dialog.end();
    }

    void f1OpensTheDialogsHelpTopic()
    {
        Sample s;
        QString shown;
        testsupport::onNextModal([&](QWidget *) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            // QTRY because the help window is checked only once F1 has been handled.
            QTRY_VERIFY(ui::HelpWindow::current());
            shown = ui::HelpWindow::current()->topic();
            QVERIFY(ui::HelpWindow::current()->browser()->toPlainText().contains("Conceptos"));
            // The help window belongs to the dialog, so the dialog's modality lets it be read.
            QCOMPARE(ui::HelpWindow::current()->parentWidget(), &s.dialog);
            QTest::mouseClick(s.dialog.control(161), Qt::LeftButton);
        });
        s.dialog.run();
        QCOMPARE(shown, QString("Actu_CDC"));

        // An empty topic and an unknown one both fall back to the index page "IX1V".
        ui::showHelp({});
        QCOMPARE(ui::HelpWindow::current()->topic(), QString("IX1V"));
        ui::showHelp("NoExiste");
        QCOMPARE(ui::HelpWindow::current()->topic(), QString("IX1V"));
        ui::HelpWindow::current()->close();
    }

    // Every topic named by the windows of the program has its own page.
    void everyNamedTopicHasAPage()
    {
        // Each topic must exist and its page must have exactly one <h1> and be longer than 600
        // characters.
        const QStringList topics{"IX1V",           "Defi_NDC",        "Actu_Jug",
                                 "Actu_Jug_AE",    "Actu_CDJ",        "Actu_CEJ",
                                 "Actu_CEJ_CJ",    "Actu_CEJ_CPD",    "Actu_CEJ_CCD",
                                 "Actu_CDC",       "Util_Reo",        "Torn_Lar_De",
                                 "Torn_Lar_Ca_CT", "Torn_Lar_Ca_CJT", "Torn_Lar_Ca_CC",
                                 "Torn_Lar_Ca_CP", "Torn_Lar_Ca_Cro", "Repo_RXJ",
                                 "Repo_GDR",       "Repo_IHC",        "Repo_JXJ",
                                 "Util_Cac",       "Util_CaE",        "Defi_Imp",
                                 "Acer_NoH",       "Expl_Des",        "Repo_FAF",
                                 "Util_Res",       "Torn_Lar_Pan",    "Util_Car"};
        for (const QString &topic : topics) {
            QVERIFY2(ui::hasHelpTopic(topic), qPrintable(topic));
            const QString page = ui::helpPage(topic);
            QVERIFY2(page.count("<h1>") == 1 && page.size() > 600, qPrintable(topic));
        }
        // Every link between pages leads to a page.
        for (const QString &topic : ui::helpTopics()) {
            const QString page = ui::helpPage(topic);
            for (qsizetype at = page.indexOf("href=\""); at >= 0;
                 at = page.indexOf("href=\"", at + 1)) {
                // The target is the text between href=" (6 characters, hence at + 6) and the next
                // quote; chopped(5) drops its last five characters before the lookup.
                const QString target = page.mid(at + 6, page.indexOf('"', at + 6) - at - 6);
                QVERIFY2(ui::hasHelpTopic(target.chopped(5)), qPrintable(topic + " -> " + target));
            }
        }
    }

    void colocambRestsThePointerOnTheControl()
    {
        Sample s;
        s.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.dialog));
        QWidget *button = s.dialog.control(151);
        // COLOCAMB puts the pointer on the centre of the control, mapped to screen coordinates.
        ui::COLOCAMB(&s.dialog, button);
        QCOMPARE(QCursor::pos(), button->mapToGlobal(button->rect().center()));
        s.dialog.end();
    }

    void whenCallbacksAndTextsFollowRefresh()
    {
        ui::Dialog dialog("Prueba");
        bool editable = false;
        int games = 3;
        auto *field = dialog.addEdit(18);
        // Both when-callbacks read the same flag: false when shown, so field and check box start
        // disabled and are enabled only after refresh.
        field->setWhen([&] { return editable; });
        auto *check = dialog.addCheckBox(19, "Justina:");
        dialog.setWhen(check, [&] { return editable; });
        // The text callback is read again on refresh, so changing games from 3 to 4 shows "4".
        auto *number = dialog.addText(5, [&] { return QString::number(games); });
        dialog.show();
        QVERIFY(!field->isEnabled());
        QVERIFY(!check->isEnabled());
        QCOMPARE(number->text(), QString("3"));
        editable = true;
        games = 4;
        dialog.refresh();
        QVERIFY(field->isEnabled());
        QVERIFY(check->isEnabled());
        QCOMPARE(number->text(), QString("4"));
        dialog.end();
    }

    // The pictures of the buttons, the toolbar, the timer and the rebuild all exist, at
    // the sizes they are used.
    void namedBitmapsAreDrawnAtTheirSizes()
    {
        const QStringList buttons{
            "BSALIR",    "BACEPTAR",   "BCANCELAR",   "BAGREGAR",   "BEDITAR",
            "BCERRAR",   "BCPAR",      "BCRONO",      "BIMPRIMIR",  "BIMP_CTOR",
            "BIMP_HTOR", "BLOCALIZAR", "F_ATRAS",     "F_ADELANTE", "SALIR_SIS",
            "RESTAURA",  "DIZUDA",     "BTORNEO",     "RESXJUG",    "GRF_DES",
            "CTAS_CLUB", "DEF_IMP",    "CALCULADORA", "CALENDARIO", "AYUDA"};
        for (const QString &name : buttons) {
            // Each button picture must come out at both 24×24 and 40×40; only the larger one is
            // searched for an opaque pixel.
            const QImage small = ui::bitmap(name, QSize(24, 24)).toImage();
            const QImage large = ui::bitmap(name, QSize(40, 40)).toImage();
            QVERIFY2(small.size() == QSize(24, 24) && large.size() == QSize(40, 40),
                     qPrintable(name));
            // Drawn, not blank: some pixel is opaque.
            bool inked = false;
            for (int y = 0; y < large.height() && !inked; ++y)
                for (int x = 0; x < large.width() && !inked; ++x)
                    inked = qAlpha(large.pixel(x, y)) > 200;
            QVERIFY2(inked, qPrintable(name));
        }
        // For each of the four letters, digits 0 to 9 are 68×100 and the separator drawn by "R_"
        // plus the letter is 19×100.
        for (QChar colour : QString("BVAR")) {
            for (int digit = 0; digit <= 9; ++digit)
                QCOMPARE(ui::bitmap(QString("R%1%2").arg(digit).arg(colour)).size(),
                         QSize(68, 100));
            QCOMPARE(ui::bitmap(QString("R_") + colour).size(), QSize(19, 100));
        }
        // An 8 lights the middle segment in its colour; a 0 leaves it dark.
        const QColor green = ui::bitmap("R8V").toImage().pixelColor(34, 50);
        QVERIFY(green.green() > 200 && green.red() < 50);
        QVERIFY(ui::bitmap("R0V").toImage().pixelColor(34, 50).green() < 100);
        QVERIFY(ui::bitmap("R8R").toImage().pixelColor(34, 50).red() > 200);
        // Frames 2 to 9 are 36×39; frame 0 and unknown names give a null pixmap.
        for (int frame = 2; frame <= 9; ++frame)
            QCOMPARE(ui::bitmap(QString("INDEXA%1").arg(frame)).size(), QSize(36, 39));
        QVERIFY(ui::bitmap("INDEXA0").isNull()); // frames 0 and 1 show nothing
        QVERIFY(ui::bitmap("NOEXISTE").isNull());
    }
};

ZARVENDO_QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"
