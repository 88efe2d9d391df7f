#pragma once

// Looks things up in an element tree by what a user sees: texts, button labels, accessible
// names, placeholders. Tests assert on these rather than on the exact nesting of a view.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/app/views/tree.hpp"

namespace tidewell::view_query {

// Every element of the tree, parents before children.
inline void walk(const app::Element& element,
                 const std::function<void(const app::Element&)>& visit) {
    visit(element);
    std::visit(
        [&](const auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (requires { node.children; }) {
                for (const app::Element& child : node.children) {
                    walk(child, visit);
                }
            } else if constexpr (requires { node.layers; }) {
                for (const app::Element& layer : node.layers) {
                    walk(layer, visit);
                }
            } else if constexpr (requires { node.content; } && !std::is_same_v<T, ui::Text>) {
                walk(*node.content, visit);
            }
        },
        element.node);
}

template <class T>
std::vector<const T*> all(const app::Element& root) {
    std::vector<const T*> found;
    walk(root, [&](const app::Element& element) {
        if (const T* node = element.get_if<T>()) {
            found.push_back(node);
        }
    });
    return found;
}

// The texts of a subtree joined in order ("" for none).
inline std::string text_of(const app::Element& element) {
    std::string text;
    for (const ui::Text* t : all<ui::Text>(element)) {
        text += t->content;
    }
    return text;
}

inline std::vector<std::string> texts(const app::Element& root) {
    std::vector<std::string> found;
    for (const ui::Text* t : all<ui::Text>(root)) {
        found.push_back(t->content);
    }
    return found;
}

inline const ui::Text* find_text(const app::Element& root, const std::string& content) {
    for (const ui::Text* t : all<ui::Text>(root)) {
        if (t->content == content) {
            return t;
        }
    }
    return nullptr;
}

inline bool has_text(const app::Element& root, const std::string& content) {
    return find_text(root, content) != nullptr;
}

inline std::string label_of(const app::Button& button) {
    return text_of(*button.content);
}

inline std::vector<std::string> button_labels(const app::Element& root) {
    std::vector<std::string> labels;
    for (const app::Button* b : all<app::Button>(root)) {
        labels.push_back(label_of(*b));
    }
    return labels;
}

// A button by its shown label or, for icon buttons, its accessible name.
inline const app::Button* find_button(const app::Element& root, const std::string& name) {
    for (const app::Button* b : all<app::Button>(root)) {
        if (label_of(*b) == name || b->accessible_name == name) {
            return b;
        }
    }
    return nullptr;
}

inline const app::TextInput* find_input(const app::Element& root, const std::string& placeholder) {
    for (const app::TextInput* input : all<app::TextInput>(root)) {
        if (input->placeholder == placeholder) {
            return input;
        }
    }
    return nullptr;
}

// The same lookups for what a test goes on to use: a missing element fails the test and ends it
// (by an exception gtest reports) instead of dereferencing nothing.
[[noreturn]] inline void missing(const std::string& what) {
    ADD_FAILURE() << what;
    throw std::runtime_error(what);
}

inline const app::Button& button(const app::Element& root, const std::string& name) {
    const app::Button* found = find_button(root, name);
    if (found == nullptr) {
        missing("no button \"" + name + "\"");
    }
    return *found;
}

// What a press of the named button sends; a disabled button fails the test.
inline const auto& press_of(const app::Element& root, const std::string& name) {
    const app::Button& found = button(root, name);
    if (!found.on_press) {
        missing("the button \"" + name + "\" is disabled");
    }
    return *found.on_press;
}

inline const app::TextInput& input(const app::Element& root, const std::string& placeholder) {
    const app::TextInput* found = find_input(root, placeholder);
    if (found == nullptr) {
        missing("no input \"" + placeholder + "\"");
    }
    return *found;
}

inline const ui::Text& text(const app::Element& root, const std::string& content) {
    const ui::Text* found = find_text(root, content);
    if (found == nullptr) {
        missing("no text \"" + content + "\"");
    }
    return *found;
}

template <class T>
std::size_t count(const app::Element& root) {
    return all<T>(root).size();
}

}  // namespace tidewell::view_query
