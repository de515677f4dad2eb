/*
 * Formats and serves browse cells for Qt item views. BrowseModel answers data and header requests
 * from its column list: it asks the derived model's cell() for a value and colours, and passes the
 * value through formatCell for display text. RowsModel works out each cell on demand, either from
 * rows it holds or from column callbacks, with the row count fixed at each refresh. TableModel
 * walks the table once per refresh, caches the record numbers and a row-major grid of cells, and
 * then puts the table's cursor back. Views see new rows only through the reset signals that each
 * refresh emits.
 */
#include "ui/BrowseModels.h"

#include "store/engine/Table.h"
#include "ui/Picture.h"

#include <QDate>

#include <cmath>

namespace ui {

// Checks types in a fixed order. An invalid value gives empty text, then dates and logical values
// are handled, then numeric types go through the picture. Anything else is converted to text,
// through a text picture when one is given.
QString formatCell(const QVariant &value, const QString &picture)
{
    if (!value.isValid())
        return {};
    if (value.metaType() == QMetaType::fromType<core::Date>())
        return QString::fromStdString(value.value<core::Date>().display());
    // An invalid QDate shows an empty date mask of slashes and blanks rather than an empty string.
    if (value.metaType() == QMetaType::fromType<QDate>())
        return value.toDate().isValid() ? value.toDate().toString("dd/MM/yyyy") : "  /  /    ";
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? "T" : "F";
    const Picture pic(picture);
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const double v = value.toDouble();
        if (!pic.isEmpty())
            return pic.formatNumber(v);
        // Without a picture, whole numbers below 1e15 print with no decimal point, so 3.0 gives
        // "3". Other numbers print with up to 15 significant digits, so 2.5 gives "2.5". The bound
        // keeps the qint64 cast in range.
        return v == std::floor(v) && std::fabs(v) < 1e15 ? QString::number(qint64(v))
                                                         : QString::number(v, 'g', 15);
    }
    default:
        return pic.isEmpty() ? value.toString() : pic.transformText(value.toString());
    }
}

// ---- BrowseModel ---------------------------------------------------------------------

BrowseModel::BrowseModel(std::vector<BrowseColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
{}

int BrowseModel::columnCount(const QModelIndex &parent) const
{
    // The model is a flat table, so child indexes have no columns.
    return parent.isValid() ? 0 : int(m_columns.size());
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant BrowseModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are out of range or belong to another model before the column vector is
    // indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BrowseColumn &column = m_columns[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        // Each role calls cell() afresh, so a RowsModel runs its value and colour callbacks once
        // for every role a view asks for.
        return formatCell(cell(index.row(), index.column()).value, column.picture);
    }
    case Qt::UserRole:
        return cell(index.row(), index.column()).value;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    case Qt::ForegroundRole: {
        const QColor c = cell(index.row(), index.column()).foreground;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::BackgroundRole: {
        const QColor c = cell(index.row(), index.column()).background;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::ToolTipRole:
        return column.tooltip.isEmpty() ? QVariant() : QVariant(column.tooltip);
    default:
        return {};
    }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return {};
    const BrowseColumn &column = m_columns[std::size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return column.heading;
    case Qt::ToolTipRole:
        return column.tooltip.isEmpty() ? QVariant() : QVariant(column.tooltip);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

// ---- RowsModel -----------------------------------------------------------------------

RowsModel::RowsModel(std::vector<BrowseColumn> columns, QObject *parent)
    : BrowseModel(std::move(columns), parent)
{}

void RowsModel::setRows(std::vector<QVariantList> rows)
{
    m_rows = std::move(rows);
    // Clearing the count callback switches cell() back to reading the held rows.
    m_countFn = nullptr;
    refresh();
}

void RowsModel::setRowCount(std::function<int()> count)
{
    // The held rows are kept, but cell() no longer reads them, so the columns must supply their
    // values through `value`.
    m_countFn = std::move(count);
    refresh();
}

void RowsModel::refresh()
{
    beginResetModel();
    // The count is read once here, and a negative answer is clamped to zero. Rows the caller adds
    // later stay hidden until the next refresh.
    m_count = m_countFn ? std::max(0, m_countFn()) : int(m_rows.size());
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

BrowseModel::Cell RowsModel::cell(int row, int column) const
{
    const BrowseColumn &c = m_columns[std::size_t(column)];
    Cell out;
    // A value callback takes priority over the data item. A data item is read only from held rows,
    // and only when both the row and the item exist; otherwise the value stays invalid.
    if (c.value)
        out.value = c.value(row);
    else if (c.data >= 0 && !m_countFn && row < int(m_rows.size())
             && c.data < m_rows[std::size_t(row)].size())
        out.value = m_rows[std::size_t(row)][c.data];
    // Colours are computed from the final value, with the row index as the key.
    if (c.foreground)
        out.foreground = c.foreground(out.value, row);
    if (c.background)
        out.background = c.background(out.value, row);
    return out;
}

// ---- TableModel ----------------------------------------------------------------------

TableModel::TableModel(store::Table &table, std::vector<BrowseColumn> columns, QObject *parent)
    : BrowseModel(std::move(columns), parent)
    , m_table(table)
{
    // Reads the table straight away, so the model already has rows when a view first asks.
    refresh();
}

std::uint32_t TableModel::recnoAt(int row) const
{
    // An out-of-range row gives record number 0, the same value refresh() uses for "no record".
    return row >= 0 && row < int(m_recnos.size()) ? m_recnos[std::size_t(row)] : 0;
}

int TableModel::rowOfRecno(std::uint32_t recno) const
{
    // Linear search over the cached record numbers, so the cost grows with the number of rows.
    for (std::size_t i = 0; i < m_recnos.size(); ++i)
        if (m_recnos[i] == recno)
            return int(i);
    return -1;
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_recnos.size());
}

BrowseModel::Cell TableModel::cell(int row, int column) const
{
    // The cache is row-major: with 3 columns, row 2 column 1 is cell 7. There is no bounds check
    // here; data() validates the index before calling this.
    return m_cells[std::size_t(row) * m_columns.size() + std::size_t(column)];
}

QVariant TableModel::fieldValue(int field) const
{
    // refresh() gives -1 to columns with no field name, and those columns show nothing.
    if (field < 0)
        return {};
    switch (m_table.fields()[std::size_t(field)].type) {
    case 'N':
    case 'F':
        return m_table.getNumber(field);
    case 'D':
        // A missing date becomes a default core::Date, so the cell still takes the date branch of
        // formatCell.
        return QVariant::fromValue(m_table.getDate(field).value_or(core::Date()));
    case 'L': {
        const auto v = m_table.getLogical(field);
        // An unset logical value gives an invalid variant, which displays as empty.
        return v ? QVariant(*v) : QVariant();
    }
    default:
        // Type C and any other type are read as text.
        return QString::fromStdString(m_table.getString(field));
    }
}

void TableModel::refresh()
{
    beginResetModel();
    m_recnos.clear();
    m_cells.clear();
    m_status = core::Status::ok();
    // Record 0 stands for "no record" when the cursor is at end of file, so no position is
    // restored in that case.
    const std::uint32_t keep = m_table.eof() ? 0 : m_table.recno();
    std::vector<int> fields;
    for (const BrowseColumn &c : m_columns)
        fields.push_back(c.field.isEmpty() ? -1 : m_table.fieldIndex(c.field.toStdString()));
    {
        store::Table::ReadBatch batch(m_table);
        // A damaged index could lead the walk round in a circle: never read more rows
        // than the table holds.
        const auto total = m_table.recordCount();
        // When the record count is unknown the limit is 0 and no rows are read. With 500 records,
        // at most 500 rows are taken.
        const std::uint64_t limit = total ? std::uint64_t(*total) : 0;
        // If the batch failed, the walk is skipped and the batch's status becomes the model's
        // status.
        core::Status st = batch.status().isOk() ? m_table.goTop() : batch.status();
        while (st.isOk() && !m_table.eof() && m_recnos.size() < limit) {
            const int key = int(m_table.recno());
            m_recnos.push_back(m_table.recno());
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                const BrowseColumn &col = m_columns[c];
                Cell cell;
                // The cursor sits on this record while the callbacks run, so they can read its
                // fields. The key passed to them is the record number.
                cell.value = col.value ? col.value(key) : fieldValue(fields[c]);
                if (col.foreground)
                    cell.foreground = col.foreground(cell.value, key);
                if (col.background)
                    cell.background = col.background(cell.value, key);
                m_cells.push_back(cell);
            }
            st = m_table.skip(1);
        }
        // This is the status of the last step. It is ok when the walk reached end of file or the
        // limit, and otherwise holds the error that stopped it.
        m_status = st;
    }
    // Back where the cursor was, or on the first row when that one is gone.
    if (keep != 0 && rowOfRecno(keep) >= 0)
        m_table.goTo(keep);
    else
        m_table.goTop();
    // The reset ends only after the cursor has moved back, so views re-query with the table
    // positioned where it was.
    endResetModel();
}

} // namespace ui
