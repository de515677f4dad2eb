#pragma once

#include "ui/BrowseModels.h"

#include <QTableView>

#include <functional>
#include <memory>

namespace ui {

class FooterBar;

// The column browse of every list: columns with heading, width, picture, alignment,
// tooltip and colour callbacks; frozen leading columns; optional footers; a row or a cell
// cursor; double click and Enter as its action. It shows rows (showRows) or a table's
// cursor directly (showTable); refresh() reads them again after a change.
//
//     auto *list = dlg.addBrowse(10);
//     list->showTable(*store::area(alias), {
//         {.heading = "CveCorta", .width = 60, .field = "STAT", ...},
//         {.heading = "Asistencias", .alignment = Qt::AlignRight, .field = "SEAS"}});
//     list->setFrozenColumns(1);
//     list->onActivate([&](int) { edit(list->currentRecno()); });
//
// In a browse over a table the table's cursor follows the browse's current row.
class Browse : public QTableView
{
    Q_OBJECT
public:
    explicit Browse(QWidget *parent = nullptr);
    ~Browse() override;

    RowsModel *showRows(std::vector<BrowseColumn> columns);
    TableModel *showTable(store::Table &table, std::vector<BrowseColumn> columns);
    BrowseModel *browseModel() const { return m_model; }

    // Reads the rows again and repaints; the cursor stays on its row (by record number in
    // a browse over a table) while that row still exists.
    void refresh();

    int currentRow() const;
    void setCurrentRow(int row);
    // Browses over a table: the record of the current row (0 when there is none), and
    // moving the cursor to a record (false when that record is not shown).
    std::uint32_t currentRecno() const;
    bool goToRecno(std::uint32_t recno);

    // Leading columns that stay in place while the others scroll sideways.
    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozenCount; }
    // One cell is current instead of a whole row.
    void setCellCursor(bool cell);
    void setFootersVisible(bool visible);
    bool footersVisible() const { return m_footersVisible; }
    void setRowHeight(int pixels);
    void setHeaderHeight(int pixels);
    // A column width that shows `heading` and cells as wide as `sample`.
    int widthFor(const QString &heading, const QString &sample) const;

    // Double click or Enter on a row.
    void onActivate(std::function<void(int row)> action) { m_onActivate = std::move(action); }
    // Keys go here first; true means handled.
    void onKey(std::function<bool(QKeyEvent *)> handler) { m_onKey = std::move(handler); }
    // The current row or cell moved.
    void onCurrentChanged(std::function<void(int row, int column)> changed)
    {
        m_onCurrentChanged = std::move(changed);
    }

    QTableView *frozenView() const { return m_frozen; }
    QWidget *footerBar() const;
    // The footer text of a column, as shown.
    QString footerText(int column) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void attach(BrowseModel *model);
    void applyWidths();
    void updateFrozen();
    void placeOverlays();
    int frozenWidth() const;

    BrowseModel *m_model = nullptr;
    QTableView *m_frozen = nullptr;
    FooterBar *m_footer = nullptr;
    int m_frozenCount = 0;
    bool m_footersVisible = false;
    bool m_placing = false;
    std::function<void(int)> m_onActivate;
    std::function<bool(QKeyEvent *)> m_onKey;
    std::function<void(int, int)> m_onCurrentChanged;
};

} // namespace ui
