#pragma once

// The widgets that realise each kind of element. Internal to the toolkit: views never see
// them; tests and the renderer do.

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/bound_tree.hpp"
#include "ui/toolkit/render_context.hpp"

class QTextLayout;

namespace tidewell::ui {

// The colour texts and icons draw in when they have none of their own: that of the nearest
// enclosing button or container that sets one, else the theme's text colour.
QColor inherited_text_color(const QWidget* widget, const RenderContext& context);

// Gives a standard widget the theme's palette when the theme changed since it last got one.
// Widgets under a style sheet do not inherit palette changes from their parents.
void keep_theme_palette(QWidget* widget, int& generation, const RenderContext& context);

// Realises `element`, reusing `old` when it is a widget of the same kind. The returned widget
// is a child of `parent`; `old` is deleted when it was not reused.
QWidget* realise(QWidget* old, const bound::Element& element, RenderContext& context,
                 QWidget* parent);

// The identity of a realised widget among its siblings.
struct Realised {
    std::string key;
};

class TextWidget : public QLabel, public Realised {
    Q_OBJECT

  public:
    TextWidget(RenderContext& context, QWidget* parent);
    void patch(const Text& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    // A status message, which screen readers announce whenever it changes.
    bool is_status() const { return status_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Lays out a wrapping text in lines no wider than `width`, one line height apart; gives
    // the number of lines.
    int wrap_into(QTextLayout& layout, int width) const;

  private:
    RenderContext& context_;
    float size_ = 0;
    bool monospace_ = false;
    bool status_ = false;
    std::optional<QColor> color_;
};

class IconWidget : public QWidget, public Realised {
    Q_OBJECT

  public:
    IconWidget(RenderContext& context, QWidget* parent);
    void patch(const Icon& icon);
    IconKind kind() const { return kind_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    RenderContext& context_;
    IconKind kind_ = IconKind::File;
    int size_ = 0;
};

class SpaceWidget : public QWidget, public Realised {
    Q_OBJECT

  public:
    SpaceWidget(RenderContext& context, QWidget* parent);
    void patch(const Space&) {}
};

class RuleWidget : public QWidget, public Realised {
    Q_OBJECT

  public:
    RuleWidget(RenderContext& context, QWidget* parent);
    void patch(const Rule& rule);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    RenderContext& context_;
    bool horizontal_ = true;
};

class ProgressWidget : public QProgressBar, public Realised {
    Q_OBJECT

  public:
    ProgressWidget(RenderContext& context, QWidget* parent);
    void patch(const ProgressBar& bar);

  private:
    RenderContext& context_;
    int palette_generation_ = -1;
};

// Column and Row.
class BoxWidget : public QWidget, public Realised {
    Q_OBJECT

  public:
    BoxWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::Column& column);
    void patch(const bound::Row& row);
    const std::vector<QWidget*>& children_widgets() const { return children_; }
    QSize sizeHint() const override;

  private:
    void patch_children(const std::vector<bound::Element>& elements, bool vertical, float spacing,
                        const Padding& padding, Align cross_align);
    RenderContext& context_;
    QBoxLayout* layout_;
    std::vector<QWidget*> children_;
    std::optional<int> preferred_width_;  // a filling column with a maximum width
};

class ButtonWidget : public QAbstractButton, public Realised {
    Q_OBJECT

  public:
    ButtonWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::Button& button);
    ButtonStyle style() const { return style_; }
    std::optional<QColor> text_color() const { return text_color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void refresh_text_color();
    RenderContext& context_;
    QHBoxLayout* layout_;
    QWidget* content_ = nullptr;
    std::optional<Action> on_press_;
    ButtonStyle style_ = ButtonStyle::Standard;
    std::optional<QColor> text_color_;
};

class InputWidget : public QLineEdit, public Realised {
    Q_OBJECT

  public:
    InputWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::TextInput& input);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int palette_generation_ = -1;
    RenderContext& context_;
    std::function<Action(std::string)> on_change_;
    std::optional<Action> on_submit_;
    int line_ = 0;
    bool focus_on_open_ = false;
};

class PickWidget : public QComboBox, public Realised {
    Q_OBJECT

  public:
    PickWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::PickList& pick);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int palette_generation_ = -1;
    RenderContext& context_;
    std::vector<std::string> options_;
    std::function<Action(std::size_t)> on_select_;
    int min_height_ = 0;
};

class ScrollWidget : public QScrollArea, public Realised {
    Q_OBJECT

  public:
    ScrollWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::Scrollable& scrollable);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    RenderContext& context_;
    bool horizontal_ = false;
    bool stick_to_end_ = false;
    bool at_end_ = true;
};

class ContainerWidget : public QWidget, public Realised {
    Q_OBJECT

  public:
    ContainerWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::Container& container);
    StyleRole role() const { return role_; }
    std::optional<QColor> text_color() const { return text_color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    RenderContext& context_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    StyleRole role_ = StyleRole::None;
    std::optional<Color> tint_;
    std::optional<QColor> text_color_;
    bool keyboard_start_ = false;
};

// Lays every item over the whole rectangle.
class StackLayout : public QLayout {
  public:
    explicit StackLayout(QWidget* parent) : QLayout(parent) {}
    ~StackLayout() override;
    // Both invalidate, as Qt's own layouts do: a layer added to a shown stack is placed
    // at once rather than at the next resize.
    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

  private:
    std::vector<QLayoutItem*> items_;
};

class StackWidget : public QWidget, public Realised {
    Q_OBJECT

  public:
    StackWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::Stack& stack);
    const std::vector<QWidget*>& layers() const { return layers_; }

  private:
    RenderContext& context_;
    StackLayout* layout_;
    std::vector<QWidget*> layers_;
};

class MouseAreaWidget : public QWidget, public Realised {
    Q_OBJECT

  public:
    MouseAreaWidget(RenderContext& context, QWidget* parent);
    void patch(const bound::MouseArea& area);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    RenderContext& context_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    std::optional<Action> on_press_;
    std::optional<Action> on_right_press_;
};

}  // namespace tidewell::ui
