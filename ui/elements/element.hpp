#pragma once

// The element tree: what a view returns and the renderer realises as widgets.
//
// Everything here is a plain value and free of Qt, so views and their tests build and inspect
// trees without a display. Every control carries the message it raises: a message value for
// presses, a function from the new value to a message for edits and choices. A control
// without its message is shown disabled.
//
// The node types are templates over the message type (namespace `basic`); the application
// names them for its own `Message` (ui::Element, ui::Column, ui::Button, ...). Views write:
//
//     ui::Column{.children = {ui::Text{.content = "Tidewell", .size = 22},
//                             ui::Button{.content = ui::Text{.content = "Connect"},
//                                        .on_press = Message{...}}},
//                .spacing = 14}
//
// Sizes are logical pixels; text sizes are pixel sizes with a line height of 1.3 times the size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/elements/color.hpp"

namespace tidewell::ui {

// How much of its parent's room an element takes along one axis.
struct Length {
    enum class Kind { Shrink, Fill, Portion, Fixed };
    Kind kind = Kind::Shrink;
    float value = 0;  // share for Portion, pixels for Fixed

    bool operator==(const Length&) const = default;
};
inline constexpr Length shrink() {
    return {Length::Kind::Shrink, 0};
}
inline constexpr Length fill() {
    return {Length::Kind::Fill, 1};
}
inline constexpr Length portion(float share) {
    return {Length::Kind::Portion, share};
}
inline constexpr Length px(float pixels) {
    return {Length::Kind::Fixed, pixels};
}

struct Padding {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;

    constexpr Padding() = default;
    constexpr Padding(float all) : top(all), right(all), bottom(all), left(all) {}
    constexpr Padding(float vertical, float horizontal)
        : top(vertical), right(horizontal), bottom(vertical), left(horizontal) {}
    constexpr Padding(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}

    bool operator==(const Padding&) const = default;
};

enum class Align { Start, Center, End };

// Container looks, one per row of the theme's style table; None draws nothing.
enum class StyleRole {
    None,
    FocusedPane,
    PlainPane,
    SelectedRow,
    StripedRow,
    ContextMenu,
    DropOverlay,  // tinted with the container's `tint`
    HeaderBar,
    TabBar,
    StatusLine,
    FunctionKeyBar,
    LogPanel,
    TerminalPanel,
    ConnectionForm,
    SavedConnectionRow,
    Card,
    CardBackdrop,
};

enum class ButtonStyle {
    Standard,             // the theme's ordinary button
    TabActive,            // tab bar: the shown tab
    TabInactive,          // tab bar: the other tabs
    Flat,                 // transparent until hovered (file rows, icon buttons in lists)
    ContextMenuBackdrop,  // full-size click catcher behind the context menu
};

// Colour of a text by meaning, resolved against the current theme. An explicit `color` on the
// text wins over this.
enum class TextTone { Normal, Muted, Danger, Success };

enum class IconKind {
    ArrowLeft,
    Star,
    StarFilled,
    Close,
    Key,
    File,
    House,
    Lock,
    User,
    Check,
    Folder,
    Paperclip,
    Refresh,
    Download,
    Gear,
    Terminal,
};
inline constexpr int ICON_KIND_COUNT = 16;

struct Text {
    std::string content{};
    float size = 12;
    TextTone tone = TextTone::Normal;
    std::optional<Color> color{};
    Length width = shrink();
    Align align_x = Align::Start;
    bool wrap = false;  // false: one line, elided when too narrow
    bool monospace = false;
    bool status = false;  // a status message: screen readers announce each change
};

// One of the embedded icons, `size` pixels square, drawn in the theme's text colour.
struct Icon {
    IconKind kind = IconKind::File;
    float size = 12;
};

// Empty room; `fill()` along an axis pushes the following siblings to the far end.
struct Space {
    Length width = shrink();
    Length height = shrink();
};

struct Rule {
    bool horizontal = true;
};

struct ProgressBar {
    float value = 0;  // 0..1, clamped
    float height = 12;
    Length width = fill();
};

// One row of a FileList as the renderer shows it.
struct FileListRow {
    IconKind icon = IconKind::File;    // drawn before the first cell
    std::vector<std::string> cells{};  // one per column
    bool selected = false;
    bool striped = false;

    bool operator==(const FileListRow&) const = default;
};

namespace basic {

template <class Msg>
struct Element;

template <class T, class Variant>
struct is_alternative;
template <class T, class... Ts>
struct is_alternative<T, std::variant<Ts...>> : std::disjunction<std::is_same<T, Ts>...> {};

// One node type, or an Element, of the tree over `Msg`. Checked by name rather than by
// constructibility so the recursive types never ask about themselves.
template <class T, class Msg>
concept ElementLike =
    std::is_same_v<T, Element<Msg>> || is_alternative<T, typename Element<Msg>::NodeVariant>::value;

// An owned, immutable child element. Copies share the child, which is safe because trees are
// never changed after they are built.
template <class Msg>
class Child {
  public:
    template <class U>
    requires ElementLike<std::remove_cvref_t<U>, Msg> Child(U&& value)
        : ptr_(std::make_shared<const Element<Msg>>(std::forward<U>(value))) {}

    const Element<Msg>& operator*() const { return *ptr_; }
    const Element<Msg>* operator->() const { return ptr_.get(); }

  private:
    std::shared_ptr<const Element<Msg>> ptr_{};
};

template <class Msg>
struct Column {
    std::vector<Element<Msg>> children{};
    float spacing = 0;
    Padding padding{};
    Length width = shrink();
    Length height = shrink();
    std::optional<float> max_width{};
    Align align_x = Align::Start;  // of the children
};

template <class Msg>
struct Row {
    std::vector<Element<Msg>> children{};
    float spacing = 0;
    Padding padding{};
    Length width = shrink();
    Length height = shrink();
    Align align_y = Align::Start;  // of the children
};

// A clickable area; `content` is usually a Text, or a Row of an Icon and a Text.
template <class Msg>
struct Button {
    Child<Msg> content{};
    std::optional<Msg> on_press{};  // none: disabled
    ButtonStyle style = ButtonStyle::Standard;
    Padding padding{5, 10};
    Length width = shrink();
    Length height = shrink();
    // Read by screen readers; empty takes the text of the content. Icon-only buttons need one.
    std::string accessible_name{};
    std::string tooltip{};
};

template <class Msg>
struct TextInput {
    std::string value{};
    std::string placeholder{};
    std::function<Msg(std::string)> on_change{};  // the whole new text; empty: read-only
    std::optional<Msg> on_submit{};               // Enter
    bool masked = false;                          // passwords and passphrases
    float size = 12;
    Padding padding{5};
    Length width = fill();
    std::string accessible_name{};  // empty: the placeholder
    // Takes the keyboard when it appears, and gets it back while shown whenever the keyboard
    // would otherwise be lost (the input of a dialog).
    bool focus_on_open = false;
};

// A drop-down. A searchable one can be typed into to narrow the options.
template <class Msg>
struct PickList {
    std::vector<std::string> options{};
    std::optional<std::size_t> selected{};  // index into options
    std::function<Msg(std::size_t)> on_select{};
    std::string placeholder{};
    bool searchable = false;
    float size = 12;
    Padding padding{5, 10};
    Length width = shrink();
    std::string accessible_name{};  // empty: the placeholder
};

template <class Msg>
struct Scrollable {
    Child<Msg> content{};
    bool horizontal = false;  // scrolls along x instead of y
    Length width = fill();
    Length height = fill();
    bool stick_to_end = false;  // follows new content at the end while scrolled there
};

template <class Msg>
struct Container {
    Child<Msg> content{};
    StyleRole style = StyleRole::None;
    std::optional<Color> tint{};  // the colour of tinted roles (drop overlay)
    Padding padding{};
    Length width = shrink();
    Length height = shrink();
    std::optional<float> max_width{};
    Align align_x = Align::Start;  // of the content
    Align align_y = Align::Start;
    // The keyboard starts at the first control inside when it appears and whenever it would
    // otherwise be lost (the connection form of a tab that is not connected).
    bool keyboard_start = false;
};

// Layers drawn over each other, the first at the bottom; every layer fills the stack.
template <class Msg>
struct Stack {
    std::vector<Element<Msg>> layers{};
    Length width = fill();
    Length height = fill();
};

template <class Msg>
struct MouseArea {
    Child<Msg> content{};
    std::optional<Msg> on_press{};
    std::optional<Msg> on_right_press{};
};

template <class Msg>
struct FileListColumn {
    std::string label{};  // header text, sort mark included
    float portion = 1;    // share of the width
    float cell_size = 12;
    // The column is never narrower than this text in its cell font (the first column gives up
    // the width), so short, fixed-shape values such as sizes are not cut off.
    std::string min_text{};
    std::optional<Msg> on_press{};
};

// A virtualised list of rows with a header of sortable columns. Rows are produced on demand,
// only for the rows on screen, so a list of any length costs the same to describe and draw.
// `row`, `on_press` and `on_right_press` take a row position among the rows shown (0 is the
// first); they are called until the next tree replaces this one and must not refer to
// anything that changes before that.
template <class Msg>
struct FileList {
    std::vector<FileListColumn<Msg>> columns{};
    std::size_t row_count = 0;
    std::function<FileListRow(std::size_t)> row{};
    std::function<Msg(std::size_t)> on_press{};
    std::function<Msg(std::size_t)> on_right_press{};
    std::optional<std::size_t> cursor{};  // kept in view whenever it changes
    float header_size = 12;
    Padding header_padding{2};
    float header_gap = 0;  // between the header and the rows
    float column_spacing = 4;
    Padding row_padding{3, 6};
    float row_spacing = 1;
    float icon_size = 12;
    Length width = fill();
    Length height = fill();
    std::string accessible_name{};
    // The list the keys act on (the active pane): it holds the keyboard whenever no text input
    // or dialog does.
    bool active = false;
};

template <class Msg>
using NodeOf = std::variant<Column<Msg>, Row<Msg>, Text, Icon, Space, Rule, ProgressBar,
                            Button<Msg>, TextInput<Msg>, PickList<Msg>, Scrollable<Msg>,
                            Container<Msg>, Stack<Msg>, MouseArea<Msg>, FileList<Msg>>;

template <class Msg>
struct Element {
    using NodeVariant = NodeOf<Msg>;
    NodeVariant node;
    // Stable identity among siblings: a keyed element keeps its widget when siblings come and
    // go before it. Unkeyed elements are matched by position and kind.
    std::string key{};

    template <class T>
    requires is_alternative<std::remove_cvref_t<T>, NodeVariant>::value Element(T&& value)
        : node(std::forward<T>(value)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(node);
    }
    template <class T>
    const T& as() const {
        return std::get<T>(node);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&node);
    }
};

template <class Msg>
Element<Msg> keyed(std::string key, Element<Msg> element) {
    element.key = std::move(key);
    return element;
}

}  // namespace basic

}  // namespace tidewell::ui
