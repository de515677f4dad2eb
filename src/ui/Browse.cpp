/*
 * Browse is a QTableView over a BrowseModel, with two overlays it positions itself. The first is a
 * second QTableView that shows the frozen leading columns; it shares the model and the selection
 * model, and linked scroll bars keep it in vertical step. The second is a FooterBar painted in a
 * bottom viewport margin. updateGeometries() reserves that margin, and placeOverlays() sets both
 * overlays over the viewport's edges. Header resizes, scrolling and resizes all call back into
 * them. In a browse over a table, the table's cursor moves with the current row, and refresh()
 * returns the cursor to the same key after rereading the rows.
 */
#include "ui/Browse.h"

#include "store/engine/Table.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace ui {

// The strip under the columns that shows their footers.
class FooterBar : public QWidget
{
public:
    // The bar is a child of the browse, which owns and deletes it.
    explicit FooterBar(Browse *browse)
        : QWidget(browse)
        , m_browse(browse)
    {
        setObjectName("footerBar");
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    // Scrolled columns are painted first, at their viewport positions. The frozen columns are then
    // painted from x=0 over them, matching what the frozen view covers.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const BrowseModel *model = m_browse->browseModel();
        if (!model)
            return;
        const int columns = model->columnCount();
        // Clamping keeps a frozen count larger than the model from indexing past columns().
        const int frozen = std::min(m_browse->frozenColumns(), columns);
        auto drawCell = [&](int column, int x) {
            const int w = m_browse->columnWidth(column);
            const QRect r(x, 0, w, height());
            p.fillRect(r, palette().button());
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(r.topRight(), r.bottomRight());
            p.setPen(palette().color(QPalette::ButtonText));
            const auto align = model->columns()[std::size_t(column)].alignment;
            p.drawText(r.adjusted(3, 0, -3, 0),
                       int(align | Qt::AlignVCenter),
                       m_browse->footerText(column));
        };
        for (int c = frozen; c < columns; ++c)
            if (!m_browse->isColumnHidden(c))
                drawCell(c, m_browse->columnViewportPosition(c));
        // Frozen cells are laid side by side from the left edge: widths 60 and 40 put the cells at
        // x=0 and x=60.
        int x = 0;
        for (int c = 0; c < frozen; ++c) {
            drawCell(c, x);
            x += m_browse->columnWidth(c);
        }
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
    }

private:
    Browse *m_browse;
};

Browse::Browse(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone); // a narrow column cuts its text, as the old lists did
    verticalHeader()->hide();
    // Rows are fixed at the font height plus 6 pixels; setRowHeight() changes that.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_onActivate && index.isValid())
            m_onActivate(index.row());
    });
    // A column width change must reach the frozen copy's widths and the footer cells.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        updateFrozen();
        if (m_footer)
            m_footer->update();
    });
    // The footer cells follow the columns when they scroll sideways.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_footer)
            m_footer->update();
    });
}

Browse::~Browse() = default;

RowsModel *Browse::showRows(std::vector<BrowseColumn> columns)
{
    // The model is a child of the browse; attach() schedules the previous model for deletion.
    auto *model = new RowsModel(std::move(columns), this);
    attach(model);
    return model;
}

TableModel *Browse::showTable(store::Table &table, std::vector<BrowseColumn> columns)
{
    auto *model = new TableModel(table, std::move(columns), this);
    attach(model);
    // Start on the table's current record, as an xBase browse does.
    if (!table.eof())
        goToRecno(table.recno());
    return model;
}

// setModel() gives the main view a new selection model, so the frozen view must be handed it again
// to keep one shared selection. The old model is deleted only after control returns to the event
// loop, once neither view uses it.
void Browse::attach(BrowseModel *model)
{
    BrowseModel *old = m_model;
    m_model = model;
    setModel(model);
    if (m_frozen) {
        m_frozen->setModel(model);
        m_frozen->setSelectionModel(selectionModel());
    }
    if (old)
        old->deleteLater();
    // Rows given after the browse was set up: the cursor starts on the first one.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (currentRow() < 0 && m_model && m_model->rowCount() > 0)
            setCurrentRow(0);
    });
    applyWidths();
    updateFrozen();
    // In showTable(), this first row is then replaced by the table's current record.
    if (model->rowCount() > 0)
        setCurrentRow(0);
}

void Browse::applyWidths()
{
    if (!m_model)
        return;
    const auto &columns = m_model->columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // A width of 0 or less means the column is fitted to its contents.
        if (columns[c].width > 0)
            setColumnWidth(int(c), columns[c].width);
        else
            resizeColumnToContents(int(c));
    }
}

int Browse::widthFor(const QString &heading, const QString &sample) const
{
    const QFontMetrics fm = fontMetrics();
    // For a heading of 50 pixels and a sample of 80, the result is 80 + 14 = 94.
    return std::max(fm.horizontalAdvance(heading), fm.horizontalAdvance(sample)) + 14;
}

void Browse::refresh()
{
    if (!m_model)
        return;
    const int row = currentRow();
    const int column = std::max(0, currentIndex().column());
    // A negative row key is treated as no key, so the row position is used instead.
    const int key = row >= 0 ? m_model->rowKey(row) : -1;
    m_model->refresh();
    const int count = m_model->rowCount();
    int again = key >= 0 ? m_model->rowOfKey(key) : -1;
    // When the old key is gone, the same row index is reused, clamped to the new count. For
    // example, row 7 of 8 is deleted, leaving 7 rows, so clamp(7,0,6) picks row 6. With no rows,
    // nothing is made current.
    if (again < 0 && count > 0)
        again = std::clamp(row, 0, count - 1);
    if (again >= 0)
        setCurrentIndex(m_model->index(again, column));
    if (m_footer)
        m_footer->update();
    viewport()->update();
}

int Browse::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void Browse::setCurrentRow(int row)
{
    // An out-of-range row is ignored. The current column is kept, so a cell cursor stays in its
    // column.
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    setCurrentIndex(m_model->index(row, std::max(0, currentIndex().column())));
}

std::uint32_t Browse::currentRecno() const
{
    auto *table = qobject_cast<TableModel *>(m_model);
    // A browse that is not over a table answers 0.
    return table ? table->recnoAt(currentRow()) : 0;
}

bool Browse::goToRecno(std::uint32_t recno)
{
    auto *table = qobject_cast<TableModel *>(m_model);
    const int row = table ? table->rowOfRecno(recno) : -1;
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

void Browse::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // This is where the table's cursor follows the browse: every change of the current cell moves
    // the table to that row's record.
    if (auto *table = qobject_cast<TableModel *>(m_model); table && current.isValid())
        table->table().goTo(table->recnoAt(current.row()));
    if (m_onCurrentChanged && current.isValid())
        m_onCurrentChanged(current.row(), current.column());
}

void Browse::setCellCursor(bool cell)
{
    // The frozen view must select the same way, because both views share one selection model.
    setSelectionBehavior(cell ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    if (m_frozen)
        m_frozen->setSelectionBehavior(selectionBehavior());
}

void Browse::setRowHeight(int pixels)
{
    // The minimum section size is lowered to at most 4, so a height below the style's minimum is
    // accepted.
    verticalHeader()->setMinimumSectionSize(std::min(pixels, 4));
    verticalHeader()->setDefaultSectionSize(pixels);
    if (m_frozen)
        m_frozen->verticalHeader()->setDefaultSectionSize(pixels);
}

void Browse::setHeaderHeight(int pixels)
{
    horizontalHeader()->setFixedHeight(pixels);
    if (m_frozen)
        m_frozen->horizontalHeader()->setFixedHeight(pixels);
    // Laying out again moves the viewport under the new header height and repositions the
    // overlays.
    updateGeometries();
}

// ---- footers -------------------------------------------------------------------------

void Browse::setFootersVisible(bool visible)
{
    m_footersVisible = visible;
    // The bar is created on first use; hiding it later keeps the widget.
    if (visible && !m_footer)
        m_footer = new FooterBar(this);
    if (m_footer)
        m_footer->setVisible(visible);
    updateGeometries();
}

QWidget *Browse::footerBar() const
{
    return m_footer;
}

QString Browse::footerText(int column) const
{
    // An out-of-range column, or one without a footer callback, gives empty text.
    if (!m_model || column < 0 || column >= int(m_model->columns().size()))
        return {};
    const auto &footer = m_model->columns()[std::size_t(column)].footer;
    return footer ? footer() : QString();
}

// ---- frozen columns ------------------------------------------------------------------

void Browse::setFrozenColumns(int count)
{
    // Negative counts become 0. The frozen view is created once; a later count of 0 hides it.
    m_frozenCount = std::max(0, count);
    if (m_frozenCount > 0 && !m_frozen) {
        m_frozen = new QTableView(this);
        m_frozen->setObjectName("frozenColumns");
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->horizontalHeader()->setHighlightSections(false);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozen->setSelectionBehavior(selectionBehavior());
        m_frozen->setSelectionMode(QAbstractItemView::SingleSelection);
        m_frozen->setWordWrap(false);
        m_frozen->setTextElideMode(Qt::ElideNone);
        m_frozen->setStyleSheet("QTableView { border: none; }");
        // Stacking the viewport under the frozen view makes the frozen view paint over the
        // viewport's left side.
        viewport()->stackUnder(m_frozen);
        if (m_model) {
            m_frozen->setModel(m_model);
            m_frozen->setSelectionModel(selectionModel());
        }
        // The two scroll bars drive each other. setValue() with an unchanged value emits nothing,
        // so the pair settles after one round.
        connect(m_frozen->verticalScrollBar(),
                &QAbstractSlider::valueChanged,
                verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(),
                &QAbstractSlider::valueChanged,
                m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(m_frozen, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
            if (m_onActivate && index.isValid())
                m_onActivate(index.row());
        });
        // A click in the frozen part makes the browse itself the focused control.
        connect(m_frozen, &QTableView::pressed, this, [this] { setFocus(Qt::MouseFocusReason); });
    }
    if (m_frozen)
        m_frozen->setVisible(m_frozenCount > 0);
    updateFrozen();
}

int Browse::frozenWidth() const
{
    int width = 0;
    // Without a model, the width is 0. Frozen widths of 60 and 40 give 100.
    for (int c = 0; c < m_frozenCount && m_model && c < m_model->columnCount(); ++c)
        width += columnWidth(c);
    return width;
}

void Browse::updateFrozen()
{
    if (!m_frozen || !m_model)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The frozen view shows only the leading columns, at the main view's widths.
        m_frozen->setColumnHidden(c, c >= m_frozenCount);
        if (c < m_frozenCount)
            m_frozen->setColumnWidth(c, columnWidth(c));
    }
    // Equal header heights keep the rows of both views aligned.
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    placeOverlays();
}

void Browse::placeOverlays()
{
    const QMargins margins = viewportMargins();
    const QRect view = viewport()->geometry();
    // The frozen view starts inside the frame, so it also covers the header in the top margin. The
    // footer sits in the bottom margin, just below the viewport.
    if (m_frozen && m_frozenCount > 0)
        m_frozen->setGeometry(
            view.left(), frameWidth(), frozenWidth(), view.height() + margins.top());
    if (m_footer && m_footersVisible)
        m_footer->setGeometry(view.left(), view.bottom() + 1, view.width(), margins.bottom());
}

void Browse::updateGeometries()
{
    QTableView::updateGeometries();
    // setViewportMargins() can lead back into this method; the flag stops a nested call after the
    // base layout.
    if (m_placing)
        return;
    m_placing = true;
    if (m_footersVisible) {
        const QMargins m = viewportMargins();
        // The footer is the font height plus 8 pixels tall. The margin is set only when it
        // differs, which avoids another layout pass.
        const int footer = fontMetrics().height() + 8;
        if (m.bottom() != footer)
            setViewportMargins(m.left(), m.top(), m.right(), footer);
    }
    if (m_frozen)
        m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    placeOverlays();
    m_placing = false;
}

void Browse::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeOverlays();
}

QModelIndex Browse::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // Moving left must not hide the cell under the frozen columns.
    if (m_frozen && action == MoveLeft && current.column() >= m_frozenCount
        && visualRect(current).topLeft().x() < frozenWidth()) {
        // For example, with scroll 200, a cell at x=40 and a frozen width of 100, the value
        // becomes 140, so the cell starts at x=100, just right of the frozen part.
        const int value
            = horizontalScrollBar()->value() + visualRect(current).topLeft().x() - frozenWidth();
        horizontalScrollBar()->setValue(value);
    }
    return current;
}

void Browse::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!m_frozen || index.column() >= m_frozenCount) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // A frozen cell is always in view sideways; only the row may need scrolling.
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}

void Browse::keyPressEvent(QKeyEvent *event)
{
    // The onKey handler gets every key first. Enter with no action or no row is ignored, so it
    // goes on to the parent widget.
    if (m_onKey && m_onKey(event))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_onActivate && currentRow() >= 0) {
            m_onActivate(currentRow());
            return;
        }
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace ui
