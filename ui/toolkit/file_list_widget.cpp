/*
 * Shows a bound FileList as a row of header buttons over a Qt table whose rows are fetched only
 * when the view asks for them and are painted by a custom delegate. FileListWidget::patch hands
 * each list to FileTable::set_list. That call sets the fixed row height and passes the list to
 * FileListModel::set_list, which does a full reset only when the row or column count changes and a
 * repaint otherwise. It also refits the columns after a reshape and scrolls a changed cursor row
 * into view. fit_columns splits the viewport width by the column shares and then calls back into
 * the widget, which rebuilds the header so that each button sits over its column. On every paint
 * the delegate reads the table's hovered row and the model's cached row.
 */
#include "ui/toolkit/file_list_widget.hpp"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "ui/elements/style.hpp"
#include "ui/toolkit/one_line_text.hpp"

namespace tidewell::ui {

using bound::Button;
using bound::FileList;
using bound::FileListColumn;
using bound::Row;

namespace {

// Rounds to the nearest whole pixel, with halves going away from zero: 4.5 gives 5 and -0.5 gives
// -1.
int round_px(float v) {
    return static_cast<int>(std::lround(v));
}

// Every row has this height: the larger of the icon size and 1.3 times the largest cell font size,
// plus top and bottom padding and the gap below the row, rounded up. Example: icon 16, cell sizes
// 13 and 11, padding 4 and 4, spacing 2 give max(16, 16.9) = 16.9, and ceil(4 + 16.9 + 4 + 2) =
// 27.
int row_height(const FileList& list) {
    float text = list.icon_size;
    for (const FileListColumn& column : list.columns) {
        text = std::max(text, column.cell_size * 1.3f);
    }
    return static_cast<int>(
        std::ceil(list.row_padding.top + text + list.row_padding.bottom + list.row_spacing));
}

// Paints one cell of a row: the row's background across the cell, then the cell's content.
class RowDelegate : public QStyledItemDelegate {
  public:
    // The table is the delegate's QObject parent. The context is held by reference, so it must
    // outlive the delegate.
    RowDelegate(RenderContext& context, FileTable* table)
        : QStyledItemDelegate(table), context_(context), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const FileListModel& model = *table_->list_model();
        const FileList& list = model.list();
        const auto position = static_cast<std::size_t>(index.row());
        const auto column = static_cast<std::size_t>(index.column());
        // Neighbouring cells of the same row reuse the row cached in the model instead of calling
        // the list's row function again.
        const FileListRow& row = model.row_at(position);
        const ExtendedPalette& palette = context_.palette();

        QRect area = option.rect;
        // The bottom row_spacing pixels stay unpainted, which leaves the gap between rows that
        // row_height added.
        area.setBottom(area.bottom() - round_px(list.row_spacing));
        Look look;
        // Selection takes precedence over striping.
        if (row.selected) {
            look = container_look(StyleRole::SelectedRow, palette);
        } else if (row.striped) {
            look = container_look(StyleRole::StripedRow, palette);
        }
        if (look.background) {
            painter->fillRect(area, to_qcolor(*look.background));
        }
        // The hover tint is drawn over the selection or stripe fill, so a hovered selected row
        // shows both.
        if (table_->hovered_row() == position) {
            const Look hover = button_look(ButtonStyle::Flat, {.hovered = true}, palette);
            if (hover.background) {
                painter->fillRect(area, to_qcolor(*hover.background));
            }
        }

        // Between columns, each cell gives up half the column spacing on each side of the
        // boundary. The outer edges of the first and last cells use the row's left and right
        // padding instead. Example: column_spacing 9 gives half_gap lround(4.5) = 5.
        const int half_gap = round_px(list.column_spacing / 2);
        const bool first = column == 0;
        const bool last = column + 1 == list.columns.size();
        QRect content = area.adjusted(first ? round_px(list.row_padding.left) : half_gap,
                                      round_px(list.row_padding.top),
                                      last ? -round_px(list.row_padding.right) : -half_gap,
                                      -round_px(list.row_padding.bottom));
        // The icon and the text use the look's text colour, or the palette's base text colour when
        // the look sets none.
        const QColor text_color = to_qcolor(look.text.value_or(palette.background.base.text));
        painter->save();
        // Clipping to the cell keeps an overlong icon or text from spilling into the next cell or
        // into the row gap.
        painter->setClipRect(area);
        // Only the first column carries the icon, centred vertically. Its text then starts 4
        // pixels after the icon.
        if (first) {
            const int size = round_px(list.icon_size);
            const QPixmap icon =
                context_.icon(row.icon, size, text_color, painter->device()->devicePixelRatioF());
            painter->drawPixmap(content.left(), content.top() + (content.height() - size) / 2,
                                icon);
            content.setLeft(content.left() + size + 4);
        }
        // A row may have fewer cells than the list has columns. A missing cell draws only the
        // background and, in the first column, the icon.
        if (column < row.cells.size() && column < list.columns.size()) {
            const QFont font = font_of_size(list.columns[column].cell_size);
            painter->setFont(font);
            painter->setPen(text_color);
            // one_line followed by right-side elision keeps each cell to a single line within the
            // content width.
            const QString text =
                QFontMetrics(font).elidedText(one_line(QString::fromStdString(row.cells[column])),
                                              Qt::ElideRight, content.width());
            painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        painter->restore();
    }

    // The width is 0 because fit_columns sets column widths. The height matches the default
    // section size that FileTable::set_list keeps.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {0, row_height(table_->list_model()->list())};
    }

  private:
    RenderContext& context_;
    FileTable* table_;
};

}  // namespace

// ---- Model ----------------------------------------------------------------------------------

void FileListModel::set_list(const FileList& list) {
    const int columns = static_cast<int>(list.columns.size());
    // A change in the row or column count means a reset, so views drop their per-row state. A list
    // of the same shape only needs a repaint.
    const bool reshaped = list.row_count != list_.row_count || columns != columns_;
    if (reshaped) {
        beginResetModel();
    }
    list_ = list;
    columns_ = columns;
    // Drops the cached row, which came from the old list.
    cached_position_.reset();
    if (reshaped) {
        endResetModel();
    } else if (list_.row_count > 0 && columns_ > 0) {
        // Qt repaints only what is on screen, whatever the range.
        emit dataChanged(index(0, 0), index(static_cast<int>(list_.row_count) - 1, columns_ - 1));
    }
    // Emitted on every call because labels can change even when the shape does not. The max keeps
    // the range valid when there are no columns.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columns_ - 1));
}

// Holds one row. Asking for the same position again returns the cached copy, and any other
// position replaces it. A position at or past row_count, or a list without a row function, gives
// an empty FileListRow. The referenced row changes on the next call for another position and after
// set_list.
const FileListRow& FileListModel::row_at(std::size_t position) const {
    if (cached_position_ != position) {
        cached_row_ = list_.row && position < list_.row_count ? list_.row(position) : FileListRow{};
        cached_position_ = position;
    }
    return cached_row_;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // Children of a valid index get no rows, which keeps the model a flat table.
    return parent.isValid() ? 0 : static_cast<int>(list_.row_count);
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Painting goes through RowDelegate. This text serves only the display and accessibility
    // roles.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    const FileListRow& row = row_at(static_cast<std::size_t>(index.row()));
    const auto column = static_cast<std::size_t>(index.column());
    return column < row.cells.size() ? one_line(QString::fromStdString(row.cells[column]))
                                     : QString();
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columns_) {
        return QString::fromStdString(list_.columns[static_cast<std::size_t>(section)].label);
    }
    return {};
}

// ---- Table ----------------------------------------------------------------------------------

FileTable::FileTable(RenderContext& context, QWidget* parent)
    : QTableView(parent), context_(context), model_(new FileListModel(this)) {
    setModel(model_);
    setItemDelegate(new RowDelegate(context, this));
    // Qt's own headers stay hidden; FileListWidget builds its header from buttons instead.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Fixed row heights let the view place any row without measuring the others.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed widths leave column sizing to fit_columns alone.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets fit_columns shrink a column all the way to zero.
    horizontalHeader()->setMinimumSectionSize(0);
    setShowGrid(false);
    // Qt selection and editing are off. The selected look comes from each FileListRow, and presses
    // go to the list's callbacks.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // fit_columns always fills the viewport width exactly, so a horizontal bar is never needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    // A click gives it the keyboard, so keys act on this pane. The window's key bindings take
    // every key before the table sees one.
    setFocusPolicy(Qt::ClickFocus);
    // Mouse tracking sends move events with no button held, which drives the hover highlight.
    setMouseTracking(true);
    // Rows without a background show whatever lies behind the viewport.
    viewport()->setAutoFillBackground(false);
}

void FileTable::set_list(const FileList& list) {
    // Read before the model changes because a reset can move the scroll bar. The value is restored
    // after a reshape.
    const int scroll = verticalScrollBar()->value();
    // Compared with the model's old counts, before model_->set_list replaces them.
    const bool reshaped = static_cast<int>(list.row_count) != model_->rowCount() ||
                          static_cast<int>(list.columns.size()) != model_->columnCount();
    const int height = row_height(list);
    // The height is set only when it differs, which avoids a relayout on every render.
    if (verticalHeader()->defaultSectionSize() != height) {
        verticalHeader()->setDefaultSectionSize(height);
    }
    model_->set_list(list);
    if (reshaped) {
        fit_columns();
        verticalScrollBar()->setValue(scroll);
        // A hover at or past the new row count would point at no row.
        if (hovered_ && *hovered_ >= list.row_count) {
            hovered_.reset();
        }
    }
    // Scrolls only when the cursor changes, so a render with the same cursor leaves the user's own
    // scrolling alone.
    if (list.cursor != cursor_) {
        cursor_ = list.cursor;
        if (cursor_ && *cursor_ < list.row_count) {
            scrollTo(model_->index(static_cast<int>(*cursor_), 0),
                     QAbstractItemView::EnsureVisible);
        }
    }
}

// Example: width 800 and shares 2, 1, 1 give 400 and 200, and the last column takes the remaining
// 200. A negative share counts as zero. When the total share is zero or less, no width is set and
// on_fitted_ is not called.
void FileTable::fit_columns() {
    const FileList& list = model_->list();
    float total = 0;
    for (const FileListColumn& column : list.columns) {
        total += std::max(0.0f, column.portion);
    }
    if (total <= 0) {
        return;
    }
    const int width = viewport()->width();
    const std::size_t count = list.columns.size();
    std::vector<int> widths(count);
    int used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The last column takes whatever integer truncation left from the others, so the widths
        // add up to the viewport width exactly.
        widths[i] = i + 1 == count
                        ? width - used
                        : static_cast<int>(width * std::max(0.0f, list.columns[i].portion) / total);
        used += widths[i];
    }
    // The first column (the name) keeps at least a quarter of the width.
    const int half_gap = round_px(list.column_spacing / 2);
    for (std::size_t i = 1; i < count; ++i) {
        const FileListColumn& column = list.columns[i];
        if (column.min_text.empty()) {
            continue;
        }
        // A column with min_text needs that text's width plus its half gap on the left and its
        // trailing gap, which is the row's right padding for the last column.
        const QFontMetrics metrics(font_of_size(column.cell_size));
        const int trailing = i + 1 == count ? round_px(list.row_padding.right) : half_gap;
        const int needed = metrics.horizontalAdvance(QString::fromStdString(column.min_text)) +
                           half_gap + trailing;
        // A column takes only what it lacks, and only as much as the first column has above a
        // quarter of the width. Example: width 800, first column 400, needed 150 against 100 gives
        // taken = min(50, 200) = 50. Earlier columns are served first.
        const int taken = std::min(needed - widths[i], widths[0] - width / 4);
        if (taken > 0) {
            widths[0] -= taken;
            widths[i] += taken;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        setColumnWidth(static_cast<int>(i), widths[i]);
    }
    // FileListWidget sets this callback to rebuild its header.
    if (on_fitted_) {
        on_fitted_();
    }
}

void FileTable::mousePressEvent(QMouseEvent* event) {
    // rowAt gives -1 below the last row.
    const int row = rowAt(event->position().toPoint().y());
    const FileList& list = model_->list();
    // Recorded even when no row was hit, so a double click that follows is compared against -1 and
    // ignored.
    pressed_row_ = row;
    if (row < 0) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    const auto position = static_cast<std::size_t>(row);
    if (event->button() == Qt::LeftButton && list.on_press) {
        // on_press builds the action for that row, and the trailing () runs it.
        list.on_press(position)();
    } else if (event->button() == Qt::RightButton && list.on_right_press) {
        list.on_right_press(position)();
    }
    // QTableView's own press handling is skipped, so these callbacks are the only effect.
    event->accept();
}

// Qt delivers the second press of a double click as this event. It is an ordinary press (the
// update logic times the pair) when the first press hit the same row of this very list. A
// first press that opened a folder ("..") left another list under the pointer, and this
// press belongs to none of its rows.
void FileTable::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (row < 0 || row != pressed_row_) {
        // Cleared so a later double click needs a fresh press on its row first.
        pressed_row_ = -1;
        event->ignore();
        return;
    }
    // Reuses the press path, which records pressed_row_ again and also serves the right button.
    mousePressEvent(event);
}

void FileTable::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    std::optional<std::size_t> hovered;
    if (row >= 0) {
        hovered = static_cast<std::size_t>(row);
    }
    // Repaints only when the hovered row changes. The whole viewport is updated because the
    // delegate checks the hovered row in every cell.
    if (hovered != hovered_) {
        hovered_ = hovered;
        viewport()->update();
    }
    QTableView::mouseMoveEvent(event);
}

void FileTable::leaveEvent(QEvent* event) {
    // Clears the hover when the pointer leaves, since no further move event would do it.
    if (hovered_) {
        hovered_.reset();
        viewport()->update();
    }
    QTableView::leaveEvent(event);
}

void FileTable::resizeEvent(QResizeEvent* event) {
    // The base call runs first so the viewport has its new width before fit_columns reads it.
    QTableView::resizeEvent(event);
    fit_columns();
}

// ---- List -----------------------------------------------------------------------------------

FileListWidget::FileListWidget(RenderContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      header_(new QWidget(this)),
      header_row_(new BoxWidget(context, header_)),
      table_(new FileTable(context, this)) {
    // header_ wraps header_row_ in a layout with no margins.
    auto* header_layout = new QVBoxLayout(header_);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->addWidget(header_row_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    // Stretch factor 1 gives all spare height to the table.
    layout->addWidget(table_, 1);
    // Each column fit rebuilds the header, so resizing keeps the buttons over their columns.
    table_->set_on_fitted([this] { patch_header(); });
}

void FileListWidget::patch(const FileList& list) {
    // Must be stored before table_->set_list, which can fit the columns and so call patch_header,
    // and patch_header reads list_.
    list_ = list;
    if (layout()->spacing() != round_px(list.header_gap)) {
        layout()->setSpacing(round_px(list.header_gap));
    }
    table_->set_list(list);
    // Called again because set_list refits only after a reshape, while labels, sizes or callbacks
    // may still have changed.
    patch_header();
    setAccessibleName(QString::fromStdString(list.accessible_name));
    table_->setAccessibleName(QString::fromStdString(list.accessible_name));
    // Only an active list registers its table as the focus target.
    if (list.active) {
        context_.focus_targets().active_list = table_;
    }
}

void FileListWidget::patch_header() {
    const std::size_t count = list_.columns.size();
    // Until the table has a width, the shares stand in for the column widths.
    const bool fitted = table_->viewport()->width() > 0 &&
                        table_->horizontalHeader()->count() == static_cast<int>(count);
    // The header fills the widget's width and uses the same column spacing as the table.
    Row header{.spacing = list_.column_spacing, .width = fill()};
    for (std::size_t i = 0; i < count; ++i) {
        const FileListColumn& column = list_.columns[i];
        // The spacing after a button belongs to the column on its left.
        const float spacing = i + 1 < count ? list_.column_spacing : 0.0f;
        // Example: a fitted column 200 px wide with spacing 8 gives a 192 px button, and the row's
        // 8 px spacing after it puts the next button at 200.
        header.children.push_back(Button{
            .content = Text{.content = column.label, .size = list_.header_size},
            .on_press = column.on_press,
            .padding = list_.header_padding,
            .width = fitted ? px(std::max(0.0f, static_cast<float>(
                                                    table_->columnWidth(static_cast<int>(i))) -
                                                    spacing))
                            : portion(column.portion),
        });
    }
    // Keeps the header over its columns while the list shows a scroll bar.
    const QScrollBar* bar = table_->verticalScrollBar();
    header.padding.right = bar->isVisible() ? static_cast<float>(bar->width()) : 0.0f;
    header_row_->patch(header);
}

}  // namespace tidewell::ui
