#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/toolkit/bound_tree.hpp"
#include "ui/toolkit/render_context.hpp"
#include "ui/toolkit/widgets.hpp"

namespace tidewell::ui {

// The rows of a FileList as a table model. Rows are fetched from the element's row function
// only when the view asks for them, that is for the rows on screen.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

    void set_list(const bound::FileList& list);
    const bound::FileList& list() const { return list_; }
    // The row at a position, fetched once per position until the list changes.
    const FileListRow& row_at(std::size_t position) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    bound::FileList list_;
    int columns_ = 0;
    mutable std::optional<std::size_t> cached_position_;
    mutable FileListRow cached_row_;
};

class FileTable : public QTableView {
    Q_OBJECT

  public:
    FileTable(RenderContext& context, QWidget* parent);
    FileListModel* list_model() const { return model_; }
    std::optional<std::size_t> hovered_row() const { return hovered_; }
    void set_list(const bound::FileList& list);
    // Spreads the width over the columns by their shares, then widens columns that would be
    // narrower than their `min_text` at the first column's expense.
    void fit_columns();
    // Called after every fit, so the header can follow the columns.
    void set_on_fitted(std::function<void()> on_fitted) { on_fitted_ = std::move(on_fitted); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    RenderContext& context_;
    FileListModel* model_;
    std::optional<std::size_t> hovered_;
    std::optional<std::size_t> cursor_;
    int pressed_row_ = -1;  // of the latest press here, for the double click that follows
    std::function<void()> on_fitted_;
};

class FileListWidget : public QWidget, public Realised {
    Q_OBJECT

  public:
    FileListWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::FileList& list);
    FileTable* table() const { return table_; }
    QWidget* header() const { return header_; }

  private:
    // Header buttons as wide as the table's columns below them.
    void patch_header();

    RenderContext& context_;
    bound::FileList list_;
    QWidget* header_;
    BoxWidget* header_row_;
    FileTable* table_;
};

}  // namespace tidewell::ui
