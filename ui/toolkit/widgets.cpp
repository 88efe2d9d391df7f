/*
 * Turns bound element trees into Qt widgets and patches those widgets in place on every render.
 * realise picks a widget class for each node kind through reuse_or_create, which keeps the old
 * widget when its class matches and then calls its patch. Containers recurse into realise for
 * their content, and into reconcile for child lists, which pairs old widgets with new elements by
 * key or by position and deletes the rest. After each patch, extent_of works out the room the
 * element asks for, passing "fill" up through shrinking wrappers, and apply_extent turns that into
 * Qt size limits and policies. All widgets share one RenderContext for the palette, the icon cache
 * and the focus targets.
 */
#include "ui/toolkit/widgets.hpp"

#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/elements/icons.hpp"
#include "ui/elements/style.hpp"
#include "ui/toolkit/file_list_widget.hpp"
#include "ui/toolkit/one_line_text.hpp"

namespace tidewell::ui {

using bound::Button;
using bound::Column;
using bound::Container;
using bound::Element;
using bound::FileList;
using bound::MouseArea;
using bound::PickList;
using bound::Row;
using bound::Scrollable;
using bound::Stack;
using bound::TextInput;

namespace {

// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int round_px(float v) {
    return static_cast<int>(std::lround(v));
}

// Each side is rounded on its own, so a padding of 4.5 on the left and 4.4 on the right gives
// margins of 5 and 4.
QMargins margins_of(const Padding& p) {
    return {round_px(p.left), round_px(p.top), round_px(p.right), round_px(p.bottom)};
}

// Only Fill and Portion claim leftover space; Shrink and Fixed never do.
bool grows(const Length& length) {
    return length.kind == Length::Kind::Fill || length.kind == Length::Kind::Portion;
}

// Gives the QBoxLayout stretch factor. Fill is 1, and Portion is its value rounded with a floor of
// 1, so Portion 0.4 gives 1 and Portion 3 gives 3. Every other kind gives 0, which the box layout
// treats as no stretch.
int stretch_of(const Length& length) {
    switch (length.kind) {
        case Length::Kind::Fill:
            return 1;
        case Length::Kind::Portion:
            return std::max(1, round_px(length.value));
        default:
            return 0;
    }
}

// The room an element asks for. A shrinking container whose content fills becomes filling
// itself, so "fill" reaches through the wrappers around it.
struct Extent {
    // Only these two lengths are read by apply_extent and by the box layouts for policy, stretch
    // and alignment.
    Length width;
    Length height;
    // A width cap from a Column or a Container. While it is set, the element's filling width does
    // not make its parent fill.
    std::optional<float> max_width;
};

// Declared ahead because fluid_of_children and extent_of call each other.
Extent extent_of(const Element& element);

// Only a Shrink length is upgraded, and only when the inner length grows. A Fixed or Portion
// wrapper keeps its own length even around filling content.
Length fluid(Length own, const Length& inner) {
    if (own.kind == Length::Kind::Shrink && grows(inner)) {
        return fill();
    }
    return own;
}

// Folds every child's extent into the parent's own lengths. Once any child grows along an axis, a
// Shrink parent becomes fill on that axis, and later children cannot undo it. Example: a Row that
// is shrink by shrink, holding a shrink Text and a Space with fill width and shrink height, comes
// out as fill width and shrink height.
template <class Children>
Extent fluid_of_children(Length width, Length height, const Children& children) {
    // The result starts without a cap; only the Column branch of extent_of attaches one
    // afterwards.
    Extent out{width, height, std::nullopt};
    for (const Element& child : children) {
        Extent e = extent_of(child);
        // A child capped in width does not make its parent fill the width.
        if (!e.max_width) {
            out.width = fluid(out.width, e.width);
        }
        // Height has no cap, so a growing child always passes its height up.
        out.height = fluid(out.height, e.height);
    }
    return out;
}

// Each node kind reports the room it wants. The wrapper kinds inherit "fill" from their content
// through fluid.
Extent extent_of(const Element& element) {
    return std::visit(
        [](const auto& n) -> Extent {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Column>) {
                // The column's own cap is attached after folding its children. The column can
                // therefore still fill, while its cap keeps its parent from filling through it.
                Extent e = fluid_of_children(n.width, n.height, n.children);
                e.max_width = n.max_width;
                return e;
            } else if constexpr (std::is_same_v<T, Row>) {
                // Rows and stacks carry no cap of their own.
                return fluid_of_children(n.width, n.height, n.children);
            } else if constexpr (std::is_same_v<T, Stack>) {
                return fluid_of_children(n.width, n.height, n.layers);
            } else if constexpr (std::is_same_v<T, Container>) {
                // A capped content does not pass "fill" up in width. The container's own
                // max_width, not the content's, becomes the cap it reports.
                Extent inner = extent_of(*n.content);
                const Length width = inner.max_width ? n.width : fluid(n.width, inner.width);
                return {width, fluid(n.height, inner.height), n.max_width};
            } else if constexpr (std::is_same_v<T, MouseArea>) {
                // A mouse area takes no room of its own; it reports exactly what its content asks
                // for.
                return extent_of(*n.content);
            } else if constexpr (std::is_same_v<T, Text>) {
                // A text always shrinks in height; its height comes from its lines.
                return {n.width, shrink(), std::nullopt};
            } else if constexpr (std::is_same_v<T, Icon>) {
                // An icon is a fixed square of its size.
                return {px(n.size), px(n.size), std::nullopt};
            } else if constexpr (std::is_same_v<T, Space>) {
                return {n.width, n.height, std::nullopt};
            } else if constexpr (std::is_same_v<T, Rule>) {
                // A rule is 1 px thick and fills along its direction.
                return n.horizontal ? Extent{fill(), px(1), std::nullopt}
                                    : Extent{px(1), fill(), std::nullopt};
            } else if constexpr (std::is_same_v<T, ProgressBar>) {
                return {n.width, px(n.height), std::nullopt};
            } else if constexpr (std::is_same_v<T, TextInput> || std::is_same_v<T, PickList>) {
                // Height is left to the widget's own size hint, which accounts for font, padding
                // and frame.
                return {n.width, shrink(), std::nullopt};
            } else {
                // The remaining kinds, such as buttons, scrollables and file lists, take their own
                // width and height as given.
                return {n.width, n.height, std::nullopt};
            }
        },
        element.node);
}

// Shrink maps to Preferred: the widget's hint is its preferred size, and it claims no extra room
// the way Expanding does.
QSizePolicy::Policy policy_of(const Length& length) {
    switch (length.kind) {
        case Length::Kind::Fill:
        case Length::Kind::Portion:
            return QSizePolicy::Expanding;
        case Length::Kind::Fixed:
            return QSizePolicy::Fixed;
        case Length::Kind::Shrink:
            break;
    }
    return QSizePolicy::Preferred;
}

// Every call resets both limits. A reused widget whose element changed from a fixed size to a
// flexible one therefore loses the fixed size, since setFixedWidth had set both the minimum and
// the maximum. Only width takes a cap.
void apply_extent(QWidget* widget, const Extent& extent) {
    if (extent.width.kind == Length::Kind::Fixed) {
        widget->setFixedWidth(round_px(extent.width.value));
    } else {
        widget->setMinimumWidth(0);
        widget->setMaximumWidth(extent.max_width ? round_px(*extent.max_width) : QWIDGETSIZE_MAX);
    }
    if (extent.height.kind == Length::Kind::Fixed) {
        widget->setFixedHeight(round_px(extent.height.value));
    } else {
        widget->setMinimumHeight(0);
        widget->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // The current policy is edited rather than replaced, so flags such as height-for-width, which
    // a word-wrapping label sets, survive.
    QSizePolicy policy = widget->sizePolicy();
    policy.setHorizontalPolicy(policy_of(extent.width));
    policy.setVerticalPolicy(policy_of(extent.height));
    widget->setSizePolicy(policy);
}

// Start, and any value not listed, falls to the left edge.
Qt::Alignment horizontal(Align a) {
    switch (a) {
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::End:
            return Qt::AlignRight;
        case Align::Start:
            break;
    }
    return Qt::AlignLeft;
}

// Start, and any value not listed, falls to the top edge.
Qt::Alignment vertical(Align a) {
    switch (a) {
        case Align::Center:
            return Qt::AlignVCenter;
        case Align::End:
            return Qt::AlignBottom;
        case Align::Start:
            break;
    }
    return Qt::AlignTop;
}

// The dynamic_cast decides whether the widget can be reused. When the old widget is of class W, it
// keeps its state and is moved under `parent` if needed. When it is not, the old widget, which may
// be null, is deleted and a fresh W is built. Either way patch runs. Column and Row share
// BoxWidget, so a Column turning into a Row keeps its widget.
template <class W, class Node>
QWidget* reuse_or_create(QWidget* old, const Node& node, RenderContext& context, QWidget* parent) {
    W* widget = dynamic_cast<W*>(old);
    if (widget == nullptr) {
        delete old;
        widget = new W(context, parent);
    } else if (widget->parentWidget() != parent) {
        widget->setParent(parent);
    }
    widget->patch(node);
    return widget;
}

// Widgets that do not derive from Realised, and realised widgets without a key, both yield the
// same empty string. It is static so the returned reference stays valid.
const std::string& key_of(QWidget* widget) {
    static const std::string none;
    auto* realised = dynamic_cast<Realised*>(widget);
    return realised != nullptr ? realised->key : none;
}

// Pairs each new element with the widget that should show it: the old widget with the same
// key, else the unkeyed old widget at the same position. Widgets left over are deleted.
std::vector<QWidget*> reconcile(std::vector<QWidget*> old, const std::vector<Element>& elements,
                                RenderContext& context, QWidget* parent) {
    // Example: old widgets [A keyed "a", B unkeyed] and new elements [unkeyed, keyed "a"]. Index 0
    // is unkeyed, but old[0] is keyed, so a new widget is made. Index 1 finds A by key. B is left
    // over and deleted.
    std::vector<QWidget*> out;
    out.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& element = elements[i];
        QWidget* match = nullptr;
        // A keyed element searches the whole old list, so a keyed widget follows its element
        // wherever it moves.
        if (!element.key.empty()) {
            auto found = std::find_if(old.begin(), old.end(), [&](QWidget* w) {
                return w != nullptr && key_of(w) == element.key;
            });
            if (found != old.end()) {
                // The slot is cleared so each old widget is claimed at most once and is not
                // deleted as a leftover.
                match = *found;
                *found = nullptr;
            }
        } else if (i < old.size() && old[i] != nullptr && key_of(old[i]).empty()) {
            match = old[i];
            old[i] = nullptr;
        }
        // With no match, realise receives null and creates a new widget.
        out.push_back(realise(match, element, context, parent));
    }
    // Claimed slots are null by now, and deleting null does nothing.
    for (QWidget* leftover : old) {
        delete leftover;
    }
    return out;
}

// Nothing is painted when the look has neither a background nor a border.
void paint_look(QWidget* widget, const Look& look) {
    if (!look.background && !look.border) {
        return;
    }
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the rect is inset by half the border width to keep the
    // stroke inside the widget. A 2 px border moves every edge in by 1 px.
    const qreal inset = look.border ? look.border_width / 2.0 : 0.0;
    QRectF rect = QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(rect, look.radius, look.radius);
    if (look.background) {
        painter.fillPath(path, to_qcolor(*look.background));
    }
    // A border with zero width is not stroked, though it still insets the rect.
    if (look.border && look.border_width > 0) {
        painter.setPen(QPen(to_qcolor(*look.border), look.border_width));
        painter.drawPath(path);
    }
}

// The ring a control draws along its edge while it has the keyboard focus.
void paint_focus_ring(QWidget* widget, Color color, float radius) {
    // Painted after the widget's own look, with no brush, so the ring lies on top without covering
    // the content. It uses the same half-width inset as paint_look.
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = FOCUS_RING_WIDTH / 2.0;
    painter.setPen(QPen(to_qcolor(color), FOCUS_RING_WIDTH));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), radius,
                            radius);
}

// Records the text colour a widget hands to the texts and icons inside it. Qt's palette
// inheritance stops at widgets polished by a style sheet, so texts look it up themselves.
void set_text_color(QWidget* widget, std::optional<QColor>& current, std::optional<QColor> next) {
    if (current != next) {
        current = next;
        widget->update();
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->update();
        }
    }
}

// The visible words of an element, for the accessible name of a button that has no own.
void collect_text(const Element& element, std::string& out) {
    // Contents are joined with single spaces in depth-first order. Example: a Row of an Icon, a
    // Text "Save" and a Text "all" gives "Save all". Kinds other than Text, Column, Row, Container
    // and MouseArea add nothing.
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Text>) {
                if (!out.empty()) {
                    out += ' ';
                }
                out += n.content;
            } else if constexpr (std::is_same_v<T, Column> || std::is_same_v<T, Row>) {
                for (const Element& child : n.children) {
                    collect_text(child, out);
                }
            } else if constexpr (std::is_same_v<T, Container> || std::is_same_v<T, MouseArea>) {
                collect_text(*n.content, out);
            }
        },
        element.node);
}

// Searches depth first through the same kinds as collect_text and returns the first icon found, or
// none.
std::optional<IconKind> first_icon(const Element& element) {
    return std::visit(
        [&](const auto& n) -> std::optional<IconKind> {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Icon>) {
                return n.kind;
            } else if constexpr (std::is_same_v<T, Column> || std::is_same_v<T, Row>) {
                for (const Element& child : n.children) {
                    if (auto kind = first_icon(child)) {
                        return kind;
                    }
                }
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, Container> || std::is_same_v<T, MouseArea>) {
                return first_icon(*n.content);
            } else {
                return std::nullopt;
            }
        },
        element.node);
}

// Whitespace-only text trims to empty, so it counts as no name.
QString trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed();
}

// A text field is named by its own name, else by its placeholder.
void name_field(QWidget* field, const std::string& name, const std::string& placeholder) {
    // A name of only spaces falls back to the placeholder. When both are blank, the field's name
    // becomes empty.
    QString chosen = trimmed(name);
    if (chosen.isEmpty()) {
        chosen = trimmed(placeholder);
    }
    if (field->accessibleName() != chosen) {
        field->setAccessibleName(chosen);
    }
}

}  // namespace

// The search starts at the parent, not at the widget itself. The nearest button or container that
// recorded a colour wins; one that recorded none is skipped and the search goes on. Without any,
// the theme's base text colour is used, at half alpha for a disabled widget.
QColor inherited_text_color(const QWidget* widget, const RenderContext& context) {
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* button = qobject_cast<const ButtonWidget*>(w); button && button->text_color()) {
            return *button->text_color();
        }
        if (auto* box = qobject_cast<const ContainerWidget*>(w); box && box->text_color()) {
            return *box->text_color();
        }
    }
    Color text = context.palette().background.base.text;
    return to_qcolor(widget->isEnabled() ? text : text.with_alpha(0.5f));
}

// `generation` is a counter the caller keeps per widget. The palette is set only when the
// context's generation has moved, so a theme change reaches standard Qt widgets at their next
// patch.
void keep_theme_palette(QWidget* widget, int& generation, const RenderContext& context) {
    if (generation != context.theme_generation()) {
        generation = context.theme_generation();
        widget->setPalette(context.qt_palette());
    }
}

// After the widget is patched, its key is recorded and apply_extent runs. Because apply_extent
// comes last, its size limits override any that the patch set.
QWidget* realise(QWidget* old, const Element& element, RenderContext& context, QWidget* parent) {
    QWidget* widget = std::visit(
        [&](const auto& n) -> QWidget* {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Column> || std::is_same_v<T, Row>) {
                return reuse_or_create<BoxWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, Text>) {
                return reuse_or_create<TextWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, Icon>) {
                return reuse_or_create<IconWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, Space>) {
                return reuse_or_create<SpaceWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, Rule>) {
                return reuse_or_create<RuleWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, ProgressBar>) {
                return reuse_or_create<ProgressWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, Button>) {
                return reuse_or_create<ButtonWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, TextInput>) {
                return reuse_or_create<InputWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, PickList>) {
                return reuse_or_create<PickWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, Scrollable>) {
                return reuse_or_create<ScrollWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, Container>) {
                return reuse_or_create<ContainerWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, Stack>) {
                return reuse_or_create<StackWidget>(old, n, context, parent);
            } else if constexpr (std::is_same_v<T, MouseArea>) {
                return reuse_or_create<MouseAreaWidget>(old, n, context, parent);
            } else {
                // The static_assert leaves FileList as the only kind for the final branch, so a
                // node kind added without a branch fails to compile.
                static_assert(std::is_same_v<T, FileList>);
                return reuse_or_create<FileListWidget>(old, n, context, parent);
            }
        },
        element.node);
    if (auto* realised = dynamic_cast<Realised*>(widget)) {
        realised->key = element.key;
    }
    // extent_of is computed from the element, so the same rules apply whether the widget is new or
    // reused.
    apply_extent(widget, extent_of(element));
    // Children added to a window that is already shown stay hidden until told otherwise.
    if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        // The attribute is set once show or hide has been called on the widget. A widget hidden on
        // purpose elsewhere is left hidden, and a new child gets shown once.
        widget->show();
    }
    return widget;
}

// ---- Text ---------------------------------------------------------------------------------

TextWidget::TextWidget(RenderContext& context, QWidget* parent)
    : QLabel(parent), context_(context) {
    // Clicks pass through a text to whatever lies beneath it, such as a button or a mouse area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Content is always shown as plain text and never read as markup.
    setTextFormat(Qt::PlainText);
}

// Each setter is guarded by a comparison, so an unchanged text triggers no relayout or repaint.
void TextWidget::patch(const Text& text) {
    status_ = text.status;
    const QString content = one_line(QString::fromStdString(text.content), text.wrap);
    if (QLabel::text() != content) {
        // Raises NameChanged while no accessible name is set, which is how a screen reader
        // learns that a status (a status bar, accessibility.hpp) now says something else.
        setText(content);
    }
    // The font is rebuilt only when the size or the monospace flag changed.
    if (size_ != text.size || monospace_ != text.monospace) {
        size_ = text.size;
        monospace_ = text.monospace;
        setFont(font_of_size(text.size, text.monospace));
    }
    if (wordWrap() != text.wrap) {
        setWordWrap(text.wrap);
    }
    const Qt::Alignment align = horizontal(text.align_x) | Qt::AlignVCenter;
    if (alignment() != align) {
        setAlignment(align);
    }
    // An explicit colour wins, then a tone colour from the palette. A Normal tone with no colour
    // leaves it unset, so paintEvent falls back to the inherited colour.
    std::optional<QColor> color;
    if (text.color) {
        color = to_qcolor(*text.color);
    } else if (text.tone != TextTone::Normal) {
        color = to_qcolor(text_color(text.tone, context_.palette()));
    }
    if (color_ != color) {
        color_ = color;
        update();
    }
}

int TextWidget::wrap_into(QTextLayout& layout, int width) const {
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    // A name too long for a line of its own is broken inside, so it is shown whole.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    const int line_step = line_height(size_);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of zero or less is raised to 1 px, so the layout still ends.
        line.setLineWidth(std::max(1, width));
        // Every line is 1.3 times the text size high, the glyphs centred in it.
        line.setPosition(QPointF(0, lines * line_step + (line_step - line.height()) / 2));
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

// Without word wrap, QLabel's own answer is used. With it, the height is the line count at the
// width left after the horizontal margins, times the pitch, plus the vertical margins.
int TextWidget::heightForWidth(int width) const {
    if (!wordWrap()) {
        return QLabel::heightForWidth(width);
    }
    const QMargins m = contentsMargins();
    // QTextLayout breaks lines only at QChar::LineSeparator, not at '\n', so each newline is
    // swapped first.
    QTextLayout layout(QString(text()).replace(QLatin1Char('\n'), QChar::LineSeparator));
    return wrap_into(layout, width - m.left() - m.right()) * line_height(size_) + m.top() +
           m.bottom();
}

QSize TextWidget::sizeHint() const {
    if (wordWrap()) {
        // As wide as the text on one line; narrower only when the layout asks.
        const QMargins m = contentsMargins();
        // With no wrap flag, a huge rect gives the width of the text's widest line.
        const int width =
            fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, text()).width() + m.left() +
            m.right();
        return {width, heightForWidth(width)};
    }
    QSize hint = QLabel::sizeHint();
    hint.setHeight(std::max(hint.height(), line_height(size_)));
    return hint;
}

// Both branches keep the hint's height for the chosen width and only narrow the width.
QSize TextWidget::minimumSizeHint() const {
    if (wordWrap()) {
        // Any width will do: the text takes more lines.
        const QSize hint = sizeHint();
        // "Mmmm" sets the narrowest width, or the whole text's width when that is narrower. The
        // height then follows from the extra lines needed at that width.
        const int narrow =
            std::min(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("Mmmm")));
        return {narrow, heightForWidth(narrow)};
    }
    // Long single-line texts may be elided rather than push the window wider.
    const QSize hint = sizeHint();
    // Enough width for a few characters and an ellipsis, so an elided text still shows something.
    return {std::min(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("Mmmm…"))),
            hint.height()};
}

// value_or evaluates its argument, so the inherited colour is looked up on every paint, even when
// an own colour is set.
void TextWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_.value_or(inherited_text_color(this, context_)));
    const QRect area = contentsRect();
    // The wrapped path uses the same wrap_into as heightForWidth, so painted lines match the
    // height asked for.
    if (wordWrap()) {
        QTextLayout layout(QString(text()).replace(QLatin1Char('\n'), QChar::LineSeparator));
        wrap_into(layout, area.width());
        layout.draw(&painter, area.topLeft());
        return;
    }
    // A single line that does not fit is cut at the right with an ellipsis.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, static_cast<int>(alignment()), shown);
}

// ---- Icon, space, rule, progress ------------------------------------------------------------

IconWidget::IconWidget(RenderContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    // Icons, like texts, let clicks pass through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconWidget::patch(const Icon& icon) {
    // The size is rounded and kept at 1 px or more.
    const int size = std::max(1, round_px(icon.size));
    if (kind_ != icon.kind || size_ != size) {
        kind_ = icon.kind;
        size_ = size;
        // The accessible name is the icon's word and changes only when the kind or size does.
        setAccessibleName(
            QString::fromUtf8(icon_word(kind_).data(), static_cast<int>(icon_word(kind_).size())));
        update();
    }
}

void IconWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = inherited_text_color(this, context_);
    // The pixmap comes from the context's cache, keyed by kind, size, colour and device pixel
    // ratio, so each combination is rendered once. It is centred in the widget.
    const QPixmap pixmap = context_.icon(kind_, size_, color, devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - size_) / 2, (height() - size_) / 2), pixmap);
}

SpaceWidget::SpaceWidget(RenderContext&, QWidget* parent) : QWidget(parent) {
    // A space only takes room; the room it takes comes from apply_extent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

RuleWidget::RuleWidget(RenderContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The orientation is stored, but paintEvent fills the whole rect either way; the 1 px thickness
// comes from the extent.
void RuleWidget::patch(const Rule& rule) {
    horizontal_ = rule.horizontal;
    update();
}

void RuleWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), to_qcolor(context_.palette().background.strong.color));
}

ProgressWidget::ProgressWidget(RenderContext& context, QWidget* parent)
    : QProgressBar(parent), context_(context) {
    // A range of 0 to 1000 maps the fraction to thousandths.
    setRange(0, 1000);
    setTextVisible(false);
}

void ProgressWidget::patch(const ProgressBar& bar) {
    // A theme change reaches this standard widget through its palette.
    keep_theme_palette(this, palette_generation_, context_);
    // NaN becomes 0, and other values are clamped to [0, 1]. Example: 0.4567 becomes 456.7, which
    // rounds to 457.
    const float clamped = std::isnan(bar.value) ? 0.0f : std::clamp(bar.value, 0.0f, 1.0f);
    const int value = round_px(clamped * 1000);
    if (QProgressBar::value() != value) {
        setValue(value);
    }
    setAccessibleName(QStringLiteral("Transfer progress"));
}

// ---- Column and Row -------------------------------------------------------------------------

BoxWidget::BoxWidget(RenderContext& context, QWidget* parent)
    : QWidget(parent), context_(context), layout_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
    // Margins and spacing start at zero; patch_children sets the real values.
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

// The cap is also set by apply_extent afterwards. preferred_width_ is set only when the column is
// capped and its contents fill, so the hint asks for the full cap rather than the content's
// natural width. Example: max_width 480 around a filling input gives a hint of at least 480.
void BoxWidget::patch(const Column& column) {
    setMaximumWidth(column.max_width ? round_px(*column.max_width) : QWIDGETSIZE_MAX);
    preferred_width_.reset();
    if (column.max_width &&
        grows(fluid_of_children(column.width, column.height, column.children).width)) {
        preferred_width_ = round_px(*column.max_width);
    }
    patch_children(column.children, true, column.spacing, column.padding, column.align_x);
}

// Raises only the width of Qt's hint, never lowers it.
QSize BoxWidget::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (preferred_width_) {
        hint.setWidth(std::max(hint.width(), *preferred_width_));
    }
    return hint;
}

// A Row has no cap. A cap left from an earlier Column on this widget is cleared by apply_extent,
// since a Row's extent has none.
void BoxWidget::patch(const Row& row) {
    preferred_width_.reset();
    patch_children(row.children, false, row.spacing, row.padding, row.align_y);
}

void BoxWidget::patch_children(const std::vector<Element>& elements, bool vertical_box,
                               float spacing, const Padding& padding, Align cross_align) {
    // The direction is switched in place, since one BoxWidget serves both Column and Row.
    const auto direction = vertical_box ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (layout_->direction() != direction) {
        layout_->setDirection(direction);
    }
    if (layout_->spacing() != round_px(spacing)) {
        layout_->setSpacing(round_px(spacing));
    }
    if (layout_->contentsMargins() != margins_of(padding)) {
        layout_->setContentsMargins(margins_of(padding));
    }
    // Children are reconciled with this widget as parent, so a reused child moves in here.
    children_ = reconcile(std::move(children_), elements, context_, this);

    std::vector<std::tuple<QWidget*, int, int>> placed;
    bool any_stretch = false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The main-axis length of each child decides its stretch, and the cross-axis length its
        // alignment. A child that grows across gets no alignment flag, so the layout stretches it
        // across. Any other child is aligned to the start, centre or end.
        const Extent extent = extent_of(elements[i]);
        const Length& main = vertical_box ? extent.height : extent.width;
        const Length& cross = vertical_box ? extent.width : extent.height;
        const int stretch = stretch_of(main);
        any_stretch = any_stretch || stretch > 0;
        Qt::Alignment align;
        if (!grows(cross)) {
            align = vertical_box ? horizontal(cross_align) : vertical(cross_align);
        }
        // Alignment is stored as an int so the tuple compares plainly.
        placed.emplace_back(children_[i], stretch, static_cast<int>(align));
    }
    // Without a filling child the children pack at the start, the rest stays empty.
    const bool trailing = !any_stretch;
    // Compared with the layout itself, not with pointers kept from the last patch: a replaced
    // child is deleted (which takes it out of the layout) and its successor may be allocated
    // at the same address.
    const bool same = [&] {
        // The trailing stretch, when wanted, counts as one extra layout item.
        if (layout_->count() != static_cast<int>(placed.size()) + (trailing ? 1 : 0)) {
            return false;
        }
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto& [widget, stretch, align] = placed[i];
            const QLayoutItem* item = layout_->itemAt(static_cast<int>(i));
            // Each position must hold the same widget with the same stretch and alignment, or the
            // layout is rebuilt.
            if (item->widget() != widget || layout_->stretch(static_cast<int>(i)) != stretch ||
                item->alignment() != Qt::Alignment(align)) {
                return false;
            }
        }
        // With a trailing stretch expected, the last item must be a spacer.
        return !trailing || layout_->itemAt(layout_->count() - 1)->spacerItem() != nullptr;
    }();
    if (same) {
        return;
    }
    // takeAt removes layout items only; deleting the item does not delete its widget.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item;
    }
    for (const auto& [widget, stretch, align] : placed) {
        layout_->addWidget(widget, stretch, Qt::Alignment(align));
    }
    if (trailing) {
        // The stretch soaks up the free space behind the children.
        layout_->addStretch(1);
    }
}

// ---- Button ---------------------------------------------------------------------------------

ButtonWidget::ButtonWidget(RenderContext& context, QWidget* parent)
    : QAbstractButton(parent), context_(context), layout_(new QHBoxLayout(this)) {
    // Margins come from the button's padding in patch.
    layout_->setSpacing(0);
    // Hover events are needed for HoverEnter and HoverLeave, which event() uses to recolour the
    // content.
    setAttribute(Qt::WA_Hover);
    // Tab reaches buttons through the renderer's own focus order (keyboard_focus.hpp). Qt's
    // focus handling never picks one: a click, or the window becoming active, leaves the
    // keyboard where it was instead of handing Space and Enter to some button.
    setFocusPolicy(Qt::NoFocus);
    // A click does nothing when the button has no action, though patch disables such buttons
    // anyway.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (on_press_) {
            (*on_press_)();
        }
    });
}

// The button is enabled exactly when it has an action.
void ButtonWidget::patch(const Button& button) {
    on_press_ = button.on_press;
    if (style_ != button.style) {
        style_ = button.style;
        update();
    }
    setEnabled(on_press_.has_value());
    if (layout_->contentsMargins() != margins_of(button.padding)) {
        layout_->setContentsMargins(margins_of(button.padding));
    }
    // The content is realised as a child of the button and painted on top of the look that
    // paintEvent draws.
    QWidget* content = realise(content_, *button.content, context_, this);
    const Extent inner = extent_of(*button.content);
    // Content that does not grow is pinned left and centred vertically. Growing content gets no
    // flag, so it fills.
    const Qt::Alignment align = (grows(inner.width) ? Qt::Alignment() : Qt::AlignLeft) |
                                (grows(inner.height) ? Qt::Alignment() : Qt::AlignVCenter);
    // The layout is rebuilt when the content widget changed, the layout is empty, or the alignment
    // changed.
    if (content != content_ || layout_->itemAt(0) == nullptr ||
        layout_->itemAt(0)->alignment() != align) {
        while (QLayoutItem* item = layout_->takeAt(0)) {
            delete item;
        }
        layout_->addWidget(content, 1, align);
        content_ = content;
    }
    // The name comes from the explicit accessible name, else the visible words, else the first
    // icon's word. A button showing only an icon is therefore named by that icon.
    QString name = trimmed(button.accessible_name);
    if (name.isEmpty()) {
        std::string words;
        collect_text(*button.content, words);
        name = trimmed(words);
    }
    if (name.isEmpty()) {
        if (auto icon = first_icon(*button.content)) {
            name = QString::fromUtf8(icon_word(*icon).data(),
                                     static_cast<int>(icon_word(*icon).size()));
        }
    }
    if (accessibleName() != name) {
        setAccessibleName(name);
    }
    // The button's text mirrors the name; paintEvent draws only the look and the ring, and the
    // content widget shows the words.
    if (text() != name) {
        setText(name);
    }
    const QString tip = QString::fromStdString(button.tooltip);
    if (toolTip() != tip) {
        setToolTip(tip);
    }
    refresh_text_color();
}

// Both hints come from the layout, so padding and content decide the button's size.
QSize ButtonWidget::sizeHint() const {
    return layout_->totalSizeHint();
}
QSize ButtonWidget::minimumSizeHint() const {
    return layout_->totalMinimumSize();
}

// The state reads hover, pressed and enabled, and the look chooses the text colour for that state.
// Descendants repaint only if the colour changed.
void ButtonWidget::refresh_text_color() {
    const ButtonState state{underMouse(), isDown(), isEnabled()};
    const Look look = button_look(style_, state, context_.palette());
    set_text_color(this, text_color_,
                   look.text ? std::optional(to_qcolor(*look.text)) : std::nullopt);
}

// The base class handles the event first, so underMouse, isDown and isEnabled already hold the new
// state when the colour is recomputed.
bool ButtonWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::EnabledChange:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const bool handled = QAbstractButton::event(event);
            refresh_text_color();
            update();
            return handled;
        }
        default:
            return QAbstractButton::event(event);
    }
}

// The look is recomputed from the current state on every paint, so hover and press show at once.
void ButtonWidget::paintEvent(QPaintEvent*) {
    const ButtonState state{underMouse(), isDown(), isEnabled()};
    const Look look = button_look(style_, state, context_.palette());
    paint_look(this, look);
    // The ring follows the look's text colour and corner radius.
    if (hasFocus()) {
        paint_focus_ring(this, focus_ring(look.text, context_.palette()), look.radius);
    }
}

void ButtonWidget::keyPressEvent(QKeyEvent* event) {
    // Space presses a button as Qt's buttons do (down on press, clicked on release); Enter
    // presses it at once, as it does dialog buttons.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- Text input -----------------------------------------------------------------------------

InputWidget::InputWidget(RenderContext& context, QWidget* parent)
    : QLineEdit(parent), context_(context) {
    setAcceptDrops(false);  // dropped files belong to the window
    // textEdited fires only for user edits, not for setText, so the value written by patch is not
    // sent back as a change. on_change_ builds an action from the text, and that action is then
    // run.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (on_change_) {
            on_change_(text.toStdString())();
        }
    });
    // Enter runs the submit action when one is set.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (on_submit_) {
            (*on_submit_)();
        }
    });
}

// Handlers are replaced on every patch, so a field always runs the actions of its latest element.
void InputWidget::patch(const TextInput& input) {
    keep_theme_palette(this, palette_generation_, context_);
    on_change_ = input.on_change;
    on_submit_ = input.on_submit;
    // A field without a change handler is read-only.
    setReadOnly(!on_change_);
    const auto mode = input.masked ? QLineEdit::Password : QLineEdit::Normal;
    if (echoMode() != mode) {
        setEchoMode(mode);
    }
    const QString value = QString::fromStdString(input.value);
    // The cursor position is kept and clamped to the new length. A cursor at 10 with a new
    // 4-character text ends at 4.
    if (text() != value) {
        // A change that did not come from typing here (a loaded profile, a rejected edit).
        const int cursor = cursorPosition();
        setText(value);
        setCursorPosition(std::min(cursor, static_cast<int>(value.size())));
    }
    const QString placeholder = QString::fromStdString(input.placeholder);
    if (placeholderText() != placeholder) {
        setPlaceholderText(placeholder);
    }
    // The font is compared by pixel size only, and rebuilt when it differs.
    if (font().pixelSize() != round_px(input.size)) {
        setFont(font_of_size(input.size));
    }
    // Kept for sizeHint.
    line_ = line_height(input.size);
    if (textMargins() != margins_of(input.padding)) {
        setTextMargins(margins_of(input.padding));
    }
    name_field(this, input.accessible_name, input.placeholder);
    // While its element asks for focus on open, the field is recorded on every patch as the
    // dialog's input. It becomes opened_input only on the patch where the flag turns on, so a
    // newly opened dialog can be told apart from one that was already open.
    if (input.focus_on_open) {
        context_.focus_targets().dialog_input = this;
        if (!focus_on_open_) {
            context_.focus_targets().opened_input = this;
        }
    }
    focus_on_open_ = input.focus_on_open;
}

// Qt paints the field first, and the ring with radius 2 goes on top.
void InputWidget::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (hasFocus()) {
        paint_focus_ring(this, focus_ring(std::nullopt, context_.palette()), 2);
    }
}

// The height is at least one line plus the text margins plus 2 px.
QSize InputWidget::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    const QMargins m = textMargins();
    hint.setHeight(std::max(hint.height(), line_ + m.top() + m.bottom() + 2));
    return hint;
}

// ---- Pick list ------------------------------------------------------------------------------

PickWidget::PickWidget(RenderContext& context, QWidget* parent)
    : QComboBox(parent), context_(context) {
    // activated fires on a user's choice. The index is checked against options_ before the action
    // is built.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (on_select_ && index >= 0 && static_cast<std::size_t>(index) < options_.size()) {
            on_select_(static_cast<std::size_t>(index))();
        }
    });
}

void PickWidget::patch(const PickList& pick) {
    // A theme change reaches this standard widget through its palette.
    keep_theme_palette(this, palette_generation_, context_);
    on_select_ = pick.on_select;
    // A pick list without a selection handler is disabled.
    setEnabled(static_cast<bool>(on_select_));
    // A searchable list is an editable combo. NoInsert keeps typed text from becoming a new
    // option, and the completer matches any part of an option, ignoring case, in a popup.
    if (isEditable() != pick.searchable) {
        setEditable(pick.searchable);
        if (pick.searchable) {
            setInsertPolicy(QComboBox::NoInsert);
            lineEdit()->setAcceptDrops(false);
            auto* completer = new QCompleter(model(), this);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setFilterMode(Qt::MatchContains);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            setCompleter(completer);
        }
    }
    // Items are rebuilt only when the option list changed. Signals are blocked while the list is
    // refilled, and typed search text is put back afterwards.
    if (options_ != pick.options) {
        const QString typed = isEditable() ? currentText() : QString();
        const QSignalBlocker block(this);
        clear();
        for (const std::string& option : pick.options) {
            addItem(QString::fromStdString(option));
        }
        options_ = pick.options;
        setCurrentIndex(-1);
        if (isEditable()) {
            setEditText(typed);
        }
    }
    // A selection outside the options counts as none.
    const int selected =
        pick.selected && *pick.selected < options_.size() ? static_cast<int>(*pick.selected) : -1;
    // In an editable list, a missing selection does not reset the index, since setting -1 would
    // clear what the user typed.
    if (currentIndex() != selected && (selected >= 0 || !isEditable())) {
        const QSignalBlocker block(this);
        setCurrentIndex(selected);
    }
    const QString placeholder = QString::fromStdString(pick.placeholder);
    // An editable list shows its line edit's placeholder; a fixed list shows the combo's own.
    if (isEditable()) {
        if (lineEdit()->placeholderText() != placeholder) {
            lineEdit()->setPlaceholderText(placeholder);
        }
    } else if (placeholderText() != placeholder) {
        setPlaceholderText(placeholder);
    }
    if (font().pixelSize() != round_px(pick.size)) {
        setFont(font_of_size(pick.size));
    }
    // The minimum height is one line plus the vertical padding plus 2 px; both size hints use it.
    min_height_ = line_height(pick.size) + round_px(pick.padding.top + pick.padding.bottom) + 2;
    name_field(this, pick.accessible_name, pick.placeholder);
    // The inner line edit gets the same accessible name as the combo.
    if (isEditable() && lineEdit()->accessibleName() != accessibleName()) {
        lineEdit()->setAccessibleName(accessibleName());
    }
}

void PickWidget::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    if (hasFocus()) {
        paint_focus_ring(this, focus_ring(std::nullopt, context_.palette()), 2);
    }
}

void PickWidget::keyPressEvent(QKeyEvent* event) {
    // Left and Right step through the options like Up and Down, unless there is text to move
    // the cursor through.
    if (!isEditable() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        // A synthetic Up or Down event is passed to the combo, and whether it was accepted is
        // copied back to the original event.
        QKeyEvent step(event->type(), event->key() == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down,
                       event->modifiers());
        QComboBox::keyPressEvent(&step);
        event->setAccepted(step.isAccepted());
        return;
    }
    QComboBox::keyPressEvent(event);
}

// Only the height of Qt's hint is raised to the minimum.
QSize PickWidget::sizeHint() const {
    QSize hint = QComboBox::sizeHint();
    hint.setHeight(std::max(hint.height(), min_height_));
    return hint;
}

QSize PickWidget::minimumSizeHint() const {
    QSize hint = QComboBox::minimumSizeHint();
    hint.setHeight(std::max(hint.height(), min_height_));
    return hint;
}

// ---- Scrollable -----------------------------------------------------------------------------

ScrollWidget::ScrollWidget(RenderContext& context, QWidget* parent)
    : QScrollArea(parent), context_(context) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The area itself never takes keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    // at_end_ records whether the view sits at the bottom after each scroll.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { at_end_ = value >= verticalScrollBar()->maximum(); });
    // When the range changes while the view was at the bottom and the element asks to stick to the
    // end, the view jumps to the new maximum and follows content growing below.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (stick_to_end_ && at_end_) {
            verticalScrollBar()->setValue(max);
        }
    });
}

void ScrollWidget::patch(const Scrollable& scrollable) {
    horizontal_ = scrollable.horizontal;
    stick_to_end_ = scrollable.stick_to_end;
    // Only one axis scrolls; the other's scroll bar is always off.
    setHorizontalScrollBarPolicy(horizontal_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(horizontal_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The current content is passed as the old widget, so it is reused when its class still
    // matches, and it is realised under the viewport.
    QWidget* content = realise(widget(), *scrollable.content, context_, viewport());
    // The area forgets a content that realise deleted, so asking it again is reliable even
    // when the new content was allocated at the old one's address.
    if (widget() != content) {
        setWidget(content);
        content->setAutoFillBackground(false);
    }
}

// A horizontal strip asks for its content's full height, plus the scroll bar when that is visible,
// so the bar does not cover the content.
QSize ScrollWidget::sizeHint() const {
    QSize hint = QScrollArea::sizeHint();
    if (horizontal_ && widget() != nullptr) {
        const int bar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
        hint.setHeight(widget()->sizeHint().height() + bar);
    }
    return hint;
}

// The area can shrink to nothing, except that a horizontal strip keeps its full height.
QSize ScrollWidget::minimumSizeHint() const {
    if (horizontal_ && widget() != nullptr) {
        return {0, sizeHint().height()};
    }
    return {0, 0};
}

// ---- Container ------------------------------------------------------------------------------

ContainerWidget::ContainerWidget(RenderContext& context, QWidget* parent)
    : QWidget(parent), context_(context), layout_(new QVBoxLayout(this)) {
    // Margins come from the container's padding in patch.
    layout_->setSpacing(0);
}

// Role and tint decide the look; a change to either repaints it.
void ContainerWidget::patch(const Container& container) {
    if (role_ != container.style || tint_ != container.tint) {
        role_ = container.style;
        tint_ = container.tint;
        update();
    }
    // Backdrops, overlays and menus take the clicks that would reach what lies under them.
    setAttribute(Qt::WA_NoMousePropagation, role_ == StyleRole::CardBackdrop ||
                                                role_ == StyleRole::DropOverlay ||
                                                role_ == StyleRole::ContextMenu);
    if (layout_->contentsMargins() != margins_of(container.padding)) {
        layout_->setContentsMargins(margins_of(container.padding));
    }
    // The content is realised under this container and placed in a one-item layout.
    QWidget* content = realise(content_, *container.content, context_, this);
    const Extent inner = extent_of(*container.content);
    // Content that does not grow is placed by align_x and align_y. Growing content gets no flag
    // and fills that axis.
    const Qt::Alignment align =
        (grows(inner.width) ? Qt::Alignment() : horizontal(container.align_x)) |
        (grows(inner.height) ? Qt::Alignment() : vertical(container.align_y));
    if (content != content_ || layout_->itemAt(0) == nullptr ||
        layout_->itemAt(0)->alignment() != align) {
        while (QLayoutItem* item = layout_->takeAt(0)) {
            delete item;
        }
        layout_->addWidget(content, 1, align);
        content_ = content;
    }
    // The container is recorded as the keyboard's starting point. start_opened is true only on the
    // first patch where the flag is set.
    if (container.keyboard_start) {
        context_.focus_targets().keyboard_start = this;
        context_.focus_targets().start_opened = !keyboard_start_;
    }
    keyboard_start_ = container.keyboard_start;
    // The look's text colour is recorded for inherited_text_color, so texts inside follow the
    // container's role.
    const Look look = container_look(role_, context_.palette(), tint_);
    set_text_color(this, text_color_,
                   look.text ? std::optional(to_qcolor(*look.text)) : std::nullopt);
}

// The look is recomputed from role, palette and tint on every paint, so a theme change shows
// without a patch.
void ContainerWidget::paintEvent(QPaintEvent*) {
    paint_look(this, container_look(role_, context_.palette(), tint_));
}

// ---- Stack ----------------------------------------------------------------------------------

StackLayout::~StackLayout() {
    // The layout owns its items; their widgets stay with the parent widget.
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

// An index out of range gives null, which is how Qt's take loops know to stop.
QLayoutItem* StackLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

void StackLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

QLayoutItem* StackLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

// The hint is the largest width and the largest height over all layers. With no layers it stays
// the default QSize(), which is invalid.
QSize StackLayout::sizeHint() const {
    QSize size;
    for (QLayoutItem* item : items_) {
        size = size.expandedTo(item->sizeHint());
    }
    return size;
}

QSize StackLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    return size;
}

// Every layer gets the whole rect, so layers lie on top of each other.
void StackLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (QLayoutItem* item : items_) {
        item->setGeometry(rect);
    }
}

// The stack always grows in both directions.
Qt::Orientations StackLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}

StackWidget::StackWidget(RenderContext& context, QWidget* parent)
    : QWidget(parent), context_(context), layout_(new StackLayout(this)) {
    // Layers cover the widget edge to edge.
    layout_->setContentsMargins(0, 0, 0, 0);
}

void StackWidget::patch(const Stack& stack) {
    // Layers are reconciled as children of the stack, and the layout is compared with the result.
    std::vector<QWidget*> layers = reconcile(std::move(layers_), stack.layers, context_, this);
    const bool same = [&] {
        if (layout_->count() != static_cast<int>(layers.size())) {
            return false;
        }
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (layout_->itemAt(static_cast<int>(i))->widget() != layers[i]) {
                return false;
            }
        }
        return true;
    }();
    // layers_ is updated before any rebuild, so it always matches the realised layers.
    layers_ = std::move(layers);
    if (!same) {
        while (QLayoutItem* item = layout_->takeAt(0)) {
            delete item;
        }
        for (QWidget* layer : layers_) {
            layout_->addWidget(layer);
            // Raising each layer in order puts later layers above earlier ones, so the last layer
            // is on top.
            layer->raise();
        }
    }
}

// ---- Mouse area -----------------------------------------------------------------------------

MouseAreaWidget::MouseAreaWidget(RenderContext& context, QWidget* parent)
    : QWidget(parent), context_(context), layout_(new QVBoxLayout(this)) {
    // The content covers the whole area.
    layout_->setContentsMargins(0, 0, 0, 0);
}

// Both handlers are replaced on every patch; an absent one lets that button's presses pass on.
void MouseAreaWidget::patch(const MouseArea& area) {
    on_press_ = area.on_press;
    on_right_press_ = area.on_right_press;
    QWidget* content = realise(content_, *area.content, context_, this);
    // A deleted content leaves the layout; its successor may reuse its address.
    if (content != content_ || layout_->itemAt(0) == nullptr ||
        layout_->itemAt(0)->widget() != content) {
        while (QLayoutItem* item = layout_->takeAt(0)) {
            delete item;
        }
        // The single layout item always holds the current content.
        layout_->addWidget(content);
        content_ = content;
    }
}

// A left or right press with a handler runs it and is accepted. Any other press is ignored, so it
// reaches the parent widget.
void MouseAreaWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_press_) {
        (*on_press_)();
    } else if (event->button() == Qt::RightButton && on_right_press_) {
        (*on_right_press_)();
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace tidewell::ui
