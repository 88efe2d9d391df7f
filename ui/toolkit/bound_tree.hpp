/*
 * Converts a view's element tree, whose controls carry application messages, into a tree whose
 * controls carry closures, working recursively. operator() visits the node variant and picks the
 * bind overload for its type, and each container overload calls back into operator() for its
 * children. The only state is the pointer to the posting function. Every closure and factory made
 * here copies that pointer, so the binder itself need not outlive the tree it builds. Nodes
 * without messages come back unchanged, and each element's key is carried over after binding.
 */
#pragma once

// The element tree as the widgets take it: every control carries an action, its message
// already bound to where messages go, so the widgets never learn the application's message
// type. `bind_messages` turns a view's tree into this one once per frame; that is a few
// hundred nodes at most, since a file list produces its rows only on demand.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/elements/element.hpp"

namespace tidewell::ui {

// What using a control does: posts the message it carries.
using Action = std::function<void()>;

namespace bound {
using Element = basic::Element<Action>;
using Column = basic::Column<Action>;
using Row = basic::Row<Action>;
using Button = basic::Button<Action>;
using TextInput = basic::TextInput<Action>;
using PickList = basic::PickList<Action>;
using Scrollable = basic::Scrollable<Action>;
using Container = basic::Container<Action>;
using Stack = basic::Stack<Action>;
using MouseArea = basic::MouseArea<Action>;
using FileListColumn = basic::FileListColumn<Action>;
using FileList = basic::FileList<Action>;
}  // namespace bound

// Copies a tree over `Msg` into a bound tree whose actions hand their messages to `post`,
// which must outlive the actions. Each node is taken apart whole (a structured binding names
// every field), so a field added to a node type fails to build here until it is carried over.
template <class Msg>
class MessageBinder {
  public:
    explicit MessageBinder(const std::function<void(Msg)>& post) : post_(&post) {}

    bound::Element operator()(const basic::Element<Msg>& element) const {
        const auto& [node, key] = element;
        // The generic lambda's parameter takes the node's concrete type, so overload resolution
        // picks the matching bind below.
        bound::Element out = std::visit([this](const auto& n) { return bind(n); }, node);
        // bind returns an element without a key, so the original key is copied on last.
        out.key = key;
        return out;
    }

  private:
    Action action(Msg message) const {
        // The message is stored in the closure and passed as a copy on each call. One action can
        // therefore run any number of times and post each time.
        return [post = post_, message = std::move(message)] { (*post)(message); };
    }
    std::optional<Action> action(const std::optional<Msg>& message) const {
        // An absent message gives an absent action rather than one that posts nothing.
        if (!message) {
            return std::nullopt;
        }
        return action(*message);
    }
    template <class Arg>
    std::function<Action(Arg)> actions(const std::function<Msg(Arg)>& make) const {
        // An empty factory stays empty in the bound tree.
        if (!make) {
            return {};
        }
        // The factory captures a copy of the binder, which holds only the post pointer. Given its
        // argument, it first builds the Msg through make and then wraps that Msg as an action.
        return [binder = *this, make](Arg arg) { return binder.action(make(std::move(arg))); };
    }
    // The child is dereferenced and bound like any element, and the result converts back into a
    // bound child.
    basic::Child<Action> child(const basic::Child<Msg>& content) const { return (*this)(*content); }
    // Children keep their order, and reserve avoids regrowth for the known count.
    std::vector<bound::Element> all(const std::vector<basic::Element<Msg>>& elements) const {
        std::vector<bound::Element> out;
        out.reserve(elements.size());
        for (const basic::Element<Msg>& element : elements) {
            out.push_back((*this)(element));
        }
        return out;
    }

    // Nodes without messages are the same in both trees.
    bound::Element bind(const Text& n) const { return n; }
    // Like Text above, these types are not templated on the message, so each value converts into
    // bound::Element as it stands.
    bound::Element bind(const Icon& n) const { return n; }
    bound::Element bind(const Space& n) const { return n; }
    bound::Element bind(const Rule& n) const { return n; }
    bound::Element bind(const ProgressBar& n) const { return n; }

    bound::Element bind(const basic::Column<Msg>& n) const {
        // The braces below rebuild the node by position, so these bindings must follow the
        // declaration order of the node's fields.
        const auto& [children, spacing, padding, width, height, max_width, align_x] = n;
        return bound::Column{all(children), spacing, padding, width, height, max_width, align_x};
    }
    bound::Element bind(const basic::Row<Msg>& n) const {
        const auto& [children, spacing, padding, width, height, align_y] = n;
        return bound::Row{all(children), spacing, padding, width, height, align_y};
    }
    bound::Element bind(const basic::Button<Msg>& n) const {
        const auto& [content, on_press, style, padding, width, height, accessible_name, tooltip] =
            n;
        // Only on_press changes: the content is bound recursively and the remaining fields are
        // copied.
        return bound::Button{child(content), action(on_press), style,           padding,
                             width,          height,           accessible_name, tooltip};
    }
    bound::Element bind(const basic::TextInput<Msg>& n) const {
        const auto& [value, placeholder, on_change, on_submit, masked, size, padding, width,
                     accessible_name, focus_on_open] = n;
        // on_change becomes a factory of actions because its message depends on an argument, while
        // on_submit is a single fixed action.
        return bound::TextInput{
            value,   placeholder, actions(on_change), action(on_submit), masked, size,
            padding, width,       accessible_name,    focus_on_open};
    }
    bound::Element bind(const basic::PickList<Msg>& n) const {
        const auto& [options, selected, on_select, placeholder, searchable, size, padding, width,
                     accessible_name] = n;
        return bound::PickList{options, selected, actions(on_select), placeholder, searchable, size,
                               padding, width,    accessible_name};
    }
    bound::Element bind(const basic::Scrollable<Msg>& n) const {
        const auto& [content, horizontal, width, height, stick_to_end] = n;
        return bound::Scrollable{child(content), horizontal, width, height, stick_to_end};
    }
    bound::Element bind(const basic::Container<Msg>& n) const {
        const auto& [content, style, tint, padding, width, height, max_width, align_x, align_y,
                     keyboard_start] = n;
        return bound::Container{child(content), style,     tint,    padding, width,
                                height,         max_width, align_x, align_y, keyboard_start};
    }
    bound::Element bind(const basic::Stack<Msg>& n) const {
        const auto& [layers, width, height] = n;
        // Every layer is bound, keeping the layer order.
        return bound::Stack{all(layers), width, height};
    }
    bound::Element bind(const basic::MouseArea<Msg>& n) const {
        const auto& [content, on_press, on_right_press] = n;
        // Both presses are optional and bound separately.
        return bound::MouseArea{child(content), action(on_press), action(on_right_press)};
    }
    bound::Element bind(const basic::FileList<Msg>& n) const {
        const auto& [columns, row_count, row, on_press, on_right_press, cursor, header_size,
                     header_padding, header_gap, column_spacing, row_padding, row_spacing,
                     icon_size, width, height, accessible_name, active] = n;
        std::vector<bound::FileListColumn> bound_columns;
        bound_columns.reserve(columns.size());
        for (const basic::FileListColumn<Msg>& column : columns) {
            const auto& [label, portion, cell_size, min_text, on_column_press] = column;
            // Each column's header press becomes its own optional action, and the other column
            // fields are copied.
            bound_columns.push_back({label, portion, cell_size, min_text, action(on_column_press)});
        }
        // row is copied as it stands, while the two row press handlers become factories taking
        // their argument.
        return bound::FileList{std::move(bound_columns),
                               row_count,
                               row,
                               actions(on_press),
                               actions(on_right_press),
                               cursor,
                               header_size,
                               header_padding,
                               header_gap,
                               column_spacing,
                               row_padding,
                               row_spacing,
                               icon_size,
                               width,
                               height,
                               accessible_name,
                               active};
    }

    // This pointer is non-owning and is copied into every action and factory made here.
    const std::function<void(Msg)>* post_;
};

template <class Msg>
bound::Element bind_messages(const basic::Element<Msg>& root,
                             const std::function<void(Msg)>& post) {
    // A temporary binder is enough, because the actions it makes copy the pointer, not the binder.
    return MessageBinder<Msg>(post)(root);
}

}  // namespace tidewell::ui
