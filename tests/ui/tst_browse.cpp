/*
 * Tests ui::Browse over rows held in memory, over a table's cursor, with frozen leading columns
 * and a footer bar, and with Enter, double-click and a key handler acting on the current row. Each
 * test describes its columns with designated initializers (heading, width, picture, alignment, a
 * data index or field name, colour and value callbacks) and gets a model back from showRows or
 * showTable. It then reads that model's data by role, while a QAbstractItemModelTester checks the
 * model's consistency as rows change. The table test depends on playersTable, which writes a small
 * players table into a temporary folder and reopens it in its INIC tag order.
 */
#include "store/engine/Table.h"
#include "support/QtTestMain.h"
#include "support/TempDir.h"
#include "ui/Browse.h"
#include "ui/Colors.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>

using core::Date;
using store::Table;

namespace {

// A players table in the system's form: rows appended in one order, the tag INIC giving
// another, and one row deleted.
std::unique_ptr<Table> playersTable(const testsupport::TempDir &dir)
{
    const std::string path = (dir / "Jugador.DBF").string();
    // Four fields: INIC and NOMB as characters of width 4 and 20, RATI numeric of width 8 with 2
    // decimals, FULS a date; a failed create returns nullptr, so the caller's QVERIFY(table) stops
    // the test.
    if (!Table::create(
            store::FileSystem::native(),
            path,
            {{"INIC", 'C', 4, 0}, {"NOMB", 'C', 20, 0}, {"RATI", 'N', 8, 2}, {"FULS", 'D', 8, 0}}))
        return nullptr;
    // Opened exclusively for the appends, the deletion and the tag; the inner block closes it
    // before the table is opened again with default options below.
    store::TableOpenOptions exclusive;
    exclusive.exclusive = true;
    {
        auto t = Table::open(store::FileSystem::native(), path, exclusive);
        if (!t)
            return nullptr;
        Table &table = **t;
        // Appended as records 1 to 4: PEPE, ANAM, ZZZZ, LUIS; the day becomes a November 2010 date
        // in FULS, so LUIS reads 07/11/2010 in the table test.
        const struct
        {
            const char *inic, *nomb;
            double rati;
            int day;
        } rows[] = {{"PEPE", "Jose Perez", 512.5, 3},
                    {"ANAM", "Ana Martinez", 480, 10},
                    {"ZZZZ", "Borrado", 500, 1},
                    {"LUIS", "Luis Gomez", 501.25, 7}};
        for (const auto &r : rows) {
            table.appendBlank();
            table.setString(0, r.inic);
            table.setString(1, r.nomb);
            table.setNumber(2, r.rati);
            table.setDate(3, Date::fromYmd(2010, 11, r.day));
        }
        // Record 3 is ZZZZ; once it is deleted, only records 1, 2 and 4 remain visible, which is
        // why goToRecno(3) fails later.
        table.goTo(3);
        table.deleteRecord();
        // The tag orders the records by initials: ANAM (record 2), LUIS (4), PEPE (1), the order
        // the table test expects.
        table.createTag("INIC", "Inic");
        table.close();
    }
    auto t = Table::open(store::FileSystem::native(), path, {});
    // Either a failed open or a failed switch to the tag gives nullptr.
    if (!t || !(*t)->setOrder("INIC"))
        return nullptr;
    return std::move(*t);
}

// Each row's display text in column c, trimmed so the padding added by a picture does not count; "
// 480.00" becomes "480.00".
QStringList column(const QAbstractItemModel &model, int c)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, c).data().toString().trimmed();
    return out;
}

} // namespace

class TestBrowse : public QObject
{
    Q_OBJECT
private slots:
    void browseOverRowsShowsPicturesColoursAndTooltips()
    {
        ui::Browse browse;
        std::vector<QVariantList> rows{{1, "PEPE", 20.0}, {2, "ANAM", -30.0}};
        // The last column has no data index: its value callback builds the text from the row
        // number, so row 1 shows "Si" and row 0 blanks.
        auto *model = browse.showRows({
            {.heading = "NJ",
             .width = 20,
             .picture = "##",
             .alignment = Qt::AlignRight,
             .tooltip = "No. de juego",
             .data = 0},
            {.heading = "Gan1",
             .width = 36,
             .data = 1,
             .foreground = [](const QVariant &, int) { return ui::kDarkGreen; }},
            {.heading = "Impo",
             .width = 50,
             .picture = "##,###",
             .alignment = Qt::AlignRight,
             .data = 2,
             .foreground
             = [](const QVariant &v, int) { return ui::signedColors(v.toDouble()).text; },
             .background
             = [](const QVariant &v, int) { return ui::signedColors(v.toDouble()).background; }},
            {.heading = "Just", .value = [&](int row) { return row == 1 ? "Si" : "  "; }},
        });
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setRows(rows);

        QCOMPARE(column(*model, 0), (QStringList{"1", "2"}));
        // The picture "##,###" is six characters wide and the number is right-aligned in it: -30
        // becomes three spaces and "-30".
        QCOMPARE(model->index(1, 2).data().toString(), QString("   -30"));
        // signedColors picks by sign: 20 gets a dark green background, -30 a dark red background
        // with yellow text.
        QCOMPARE(model->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), ui::kDarkGreen);
        QCOMPARE(model->index(1, 2).data(Qt::BackgroundRole).value<QColor>(), ui::kDarkRed);
        QCOMPARE(model->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), ui::kYellow);
        QCOMPARE(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), ui::kDarkGreen);
        // A column without a foreground callback gives an invalid value for that role, so the view
        // keeps its own colour.
        QVERIFY(!model->index(0, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(model->index(1, 3).data().toString(), QString("Si"));
        QVERIFY(model->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
                & Qt::AlignRight);
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QString("No. de juego"));
        QCOMPARE(browse.columnWidth(1), 36);

        // Rows held by the caller, read again at each refresh.
        std::vector<int> held{5, 6, 7};
        ui::Browse list;
        auto *byCall = list.showRows(
            {{.heading = "N", .value = [&](int r) { return held[std::size_t(r)]; }}});
        QAbstractItemModelTester tester2(byCall,
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The row count comes from the callback at every refresh; after pop_back it is 2, so
        // current row 2 is out of range and is clamped to 1.
        byCall->setRowCount([&] { return int(held.size()); });
        list.setCurrentRow(2);
        held.pop_back();
        list.refresh();
        QCOMPARE(column(*byCall, 0), (QStringList{"5", "6"}));
        QCOMPARE(list.currentRow(), 1); // the cursor stays within the rows
    }

    // Straight over a table's cursor: the tag's order, deleted rows hidden, the cursor
    // following the browse, repainted after changes.
    void browseOverATableCursorHidesDeletedRows()
    {
        testsupport::TempDir dir;
        auto table = playersTable(dir);
        QVERIFY(table);
        ui::Browse browse;
        // Columns name table fields instead of list indices; the model reads each row from the
        // table at its record, in the active tag's order.
        auto *model = browse.showTable(
            *table,
            {
                {.heading = "Iniciales", .field = "INIC"},
                {.heading = "Nombre del jugador", .field = "NOMB"},
                {.heading = "Desempeño",
                 .picture = "####.##",
                 .alignment = Qt::AlignRight,
                 .field = "RATI",
                 .foreground
                 = [](const QVariant &v,
                      int) { return v.toDouble() < 500 ? ui::kDarkRed : ui::kDarkGreen; }},
                {.heading = "Ultima asistencia", .field = "FULS"},
                // A callback reads the table, positioned on the row's record.
                {.heading = "Rec",
                 .value =
                     [&](int recno) {
                         // The callback is handed the record number, not the row, and the table is
                         // on that record, so getTrimmed(0) reads its initials: record 2 gives
                         // "2:ANAM".
                         return QString("%1:%2").arg(recno).arg(
                             QString::fromStdString(table->getTrimmed(0)));
                     }},
            });
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model->status().isOk());
        QCOMPARE(column(*model, 0), (QStringList{"ANAM", "LUIS", "PEPE"}));
        QCOMPARE(column(*model, 4), (QStringList{"2:ANAM", "4:LUIS", "1:PEPE"}));
        // "####.##" gives seven characters, so 480 becomes " 480.00"; below 500 it is dark red,
        // LUIS's 501.25 dark green.
        QCOMPARE(model->index(0, 2).data().toString(), QString(" 480.00"));
        QCOMPARE(model->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), ui::kDarkRed);
        QCOMPARE(model->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), ui::kDarkGreen);
        QCOMPARE(model->index(1, 3).data().toString(), QString("07/11/2010"));

        // The table's cursor follows the browse, and the browse goes to a record.
        browse.setCurrentRow(2);
        // Row 2 in tag order is PEPE, record 1: moving the browse moves the table's cursor with
        // it.
        QCOMPARE(table->recno(), 1u);
        QVERIFY(browse.goToRecno(4));
        QCOMPARE(browse.currentRow(), 1);
        QCOMPARE(table->recno(), 4u);
        QVERIFY(!browse.goToRecno(3)); // the deleted row is not shown

        // Another row deleted and one added: the browse shows them after a refresh.
        QVERIFY(table->lockRecord(1));
        QVERIFY(table->goTo(1));
        QVERIFY(table->deleteRecord());
        QVERIFY(table->unlockAll());
        QVERIFY(table->appendBlank());
        QVERIFY(table->setString(0, "BETO"));
        QVERIFY(table->unlockAll());
        // The table is left on LUIS's record before the refresh, and the browse's current record
        // is still 4 afterwards.
        QVERIFY(table->goTo(4));
        browse.refresh();
        QCOMPARE(column(*model, 0), (QStringList{"ANAM", "BETO", "LUIS"}));
        QCOMPARE(browse.currentRecno(), 4u); // still on LUIS
    }

    // Twenty columns of width 80; freezing two makes a frozen view 2 × 80 = 160 wide, and only
    // column 1 has footer text.
    void frozenColumnsStayWhileTheOthersScroll()
    {
        ui::Browse browse;
        std::vector<ui::BrowseColumn> columns;
        for (int c = 0; c < 20; ++c)
            columns.push_back(
                {.heading = QString("C%1").arg(c), .width = 80, .data = c, .footer = [c] {
                     return c == 1 ? QString("Total:") : QString();
                 }});
        auto *model = browse.showRows(columns);
        std::vector<QVariantList> rows(30);
        for (auto &row : rows)
            for (int c = 0; c < 20; ++c)
                row << c;
        model->setRows(rows);
        browse.setFrozenColumns(2);
        browse.setFootersVisible(true);
        browse.resize(400, 300);
        browse.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browse));

        QTableView *frozen = browse.frozenView();
        QVERIFY(frozen && frozen->isVisible());
        QCOMPARE(frozen->width(), 160);
        QVERIFY(!frozen->isColumnHidden(1));
        QVERIFY(frozen->isColumnHidden(2));
        // Scrolled fully to the right, the frozen view keeps the viewport's x and shares the
        // selection model with the main view.
        browse.horizontalScrollBar()->setValue(browse.horizontalScrollBar()->maximum());
        QApplication::processEvents();
        QCOMPARE(frozen->x(), browse.viewport()->x()); // did not move
        QCOMPARE(frozen->selectionModel(), browse.selectionModel());
        browse.setCurrentRow(20);
        // QTRY because the frozen view's vertical scroll is checked only once it matches the main
        // view's value.
        QTRY_COMPARE(frozen->verticalScrollBar()->value(), browse.verticalScrollBar()->value());

        QVERIFY(browse.footerBar()->isVisible());
        QCOMPARE(browse.footerText(1), QString("Total:"));
        // QRect's bottom is top + height - 1, so a footer directly below the viewport starts at
        // bottom + 1.
        QCOMPARE(browse.footerBar()->geometry().top(), browse.viewport()->geometry().bottom() + 1);
    }

    void enterAndDoubleClickActOnTheCurrentRow()
    {
        ui::Browse browse;
        auto *model = browse.showRows({{.heading = "A", .data = 0}, {.heading = "B", .data = 1}});
        model->setRows({{1, 2}, {3, 4}, {5, 6}});
        QList<int> acted;
        // Rows are acted on through the callback: Return acts on row 1, and the single click only
        // moves to row 2, where the double-click acts, giving {1, 2}.
        browse.onActivate([&](int row) { acted << row; });
        // With the cell cursor on, selection goes by cells, and the click leaves the current
        // column at 0.
        browse.setCellCursor(true);
        browse.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browse));
        browse.setFocus();
        browse.setCurrentIndex(model->index(1, 1));
        QTest::keyClick(&browse, Qt::Key_Return);
        const QRect cell = browse.visualRect(model->index(2, 0));
        QTest::mouseClick(browse.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(browse.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(acted, (QList<int>{1, 2}));
        QCOMPARE(browse.selectionBehavior(), QAbstractItemView::SelectItems);
        QCOMPARE(browse.currentIndex().column(), 0);
        // Keys go to the handler first.
        browse.onKey([](QKeyEvent *e) { return e->key() == Qt::Key_Plus; });
        QTest::keyClick(&browse, Qt::Key_Plus);
        QCOMPARE(acted.size(), 2);
    }
};

ZARVENDO_QTEST_MAIN(TestBrowse)
#include "tst_browse.moc"
