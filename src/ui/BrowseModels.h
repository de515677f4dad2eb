#pragma once

#include "core/Date.h"
#include "core/Status.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

Q_DECLARE_METATYPE(core::Date)

namespace store {
class Table;
}

namespace ui {

// One column of a browse.
struct BrowseColumn
{
    QString heading; // "\n" breaks a heading into lines
    int width = 0;   // pixels; 0 fits the heading and the cells
    QString picture; // numbers and texts go through it (Picture.h)
    Qt::Alignment alignment = Qt::AlignLeft;
    QString tooltip;
    // What the cell holds: item `data` of the row (browses over rows), field `field` of the
    // record (browses over a table), or what `value` returns for the row.
    int data = -1;
    QString field;
    std::function<QVariant(int row)> value;
    // Colours of the cell, from its value and its row: the row's index in a browse over
    // rows, the record number in a browse over a table (then positioned on that record).
    // An invalid colour keeps the browse's own.
    std::function<QColor(const QVariant &value, int row)> foreground;
    std::function<QColor(const QVariant &value, int row)> background;
    // The text under the column when the browse shows footers.
    std::function<QString()> footer;
};

// How a browse cell shows a value: numbers through the picture, dates dd/mm/yyyy, logical
// values "T"/"F", texts as they are (through a text picture when there is one).
QString formatCell(const QVariant &value, const QString &picture);

// The common part of the browse models: columns, headings, tooltips, alignment, colours.
// The value of a cell is also given under Qt::UserRole.
class BrowseModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit BrowseModel(std::vector<BrowseColumn> columns, QObject *parent = nullptr);

    const std::vector<BrowseColumn> &columns() const { return m_columns; }
    // What a row is to the callbacks: its index, or its record number.
    virtual int rowKey(int row) const = 0;
    // The row whose key is `key`, or -1.
    virtual int rowOfKey(int key) const = 0;
    // Reads the rows again and repaints.
    virtual void refresh() = 0;

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    struct Cell
    {
        QVariant value;
        QColor foreground, background;
    };
    virtual Cell cell(int row, int column) const = 0;

    std::vector<BrowseColumn> m_columns;
};

// A browse over rows: either rows held here (setRows; a column shows item `data` of the
// row) or rows the caller holds (setRowCount; columns read them through `value`).
class RowsModel : public BrowseModel
{
    Q_OBJECT
public:
    explicit RowsModel(std::vector<BrowseColumn> columns, QObject *parent = nullptr);

    void setRows(std::vector<QVariantList> rows);
    const std::vector<QVariantList> &rows() const { return m_rows; }
    void setRowCount(std::function<int()> count);

    int rowKey(int row) const override { return row; }
    int rowOfKey(int key) const override { return key >= 0 && key < m_count ? key : -1; }
    void refresh() override;
    int rowCount(const QModelIndex &parent = {}) const override;

protected:
    Cell cell(int row, int column) const override;

private:
    std::vector<QVariantList> m_rows;
    std::function<int()> m_countFn;
    int m_count = 0;
};

// A browse straight over a table's cursor: the visible rows (deleted and filtered rows
// hidden) in the current tag's order, read at each refresh. Fields show as text (C),
// numbers (N, F), dates (D) and logical values (L).
// REQUIRES: the table outlives the model. Threading: the user-interface thread.
class TableModel : public BrowseModel
{
    Q_OBJECT
public:
    TableModel(store::Table &table, std::vector<BrowseColumn> columns, QObject *parent = nullptr);

    store::Table &table() const { return m_table; }
    std::uint32_t recnoAt(int row) const;
    int rowOfRecno(std::uint32_t recno) const;
    // What the last refresh met when reading the table (Ok when it read everything).
    const core::Status &status() const { return m_status; }

    int rowKey(int row) const override { return int(recnoAt(row)); }
    int rowOfKey(int key) const override { return rowOfRecno(std::uint32_t(key)); }
    void refresh() override;
    int rowCount(const QModelIndex &parent = {}) const override;

protected:
    Cell cell(int row, int column) const override;

private:
    QVariant fieldValue(int field) const;

    store::Table &m_table;
    std::vector<std::uint32_t> m_recnos;
    std::vector<Cell> m_cells; // row-major cache, filled by refresh()
    core::Status m_status;
};

} // namespace ui
