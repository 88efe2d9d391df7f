#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/elements/element.hpp"
#include "ui/elements/theme_id.hpp"
#include "ui/toolkit/bound_tree.hpp"

namespace tidewell::ui {

class RenderContext;

// Realises bound element trees as Qt widgets. The first render builds the widgets; every
// later one patches them in place: an element of the same kind at the same place (or with the
// same key) keeps its widget, so focus, cursor, scroll positions and drop-down search text
// survive. Controls run their actions.
class BoundRenderer {
  public:
    BoundRenderer();
    ~BoundRenderer();
    BoundRenderer(const BoundRenderer&) = delete;
    BoundRenderer& operator=(const BoundRenderer&) = delete;

    // The widget that holds the realised tree; place it in a window.
    QWidget* widget() const;

    void render(const bound::Element& root, AppTheme theme);

    // A mouse press on `target`: when nothing there takes the keyboard, it leaves a text
    // input for where it belongs (the dialog's input, else the active list).
    void pressed(QWidget* target);

  private:
    std::unique_ptr<RenderContext> context_;
    QPointer<QWidget> host_;
    bool themed_ = false;
};

// Realises the element trees of views whose controls raise `Msg`, as BoundRenderer does;
// controls hand their messages to `post`.
template <class Msg>
class Renderer {
  public:
    explicit Renderer(std::function<void(Msg)> post) : post_(std::move(post)) {}
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    QWidget* widget() const { return widgets_.widget(); }

    void render(const basic::Element<Msg>& root, AppTheme theme) {
        widgets_.render(bind_messages(root, post_), theme);
    }
    void pressed(QWidget* target) { widgets_.pressed(target); }

  private:
    // Declared first so it outlives the widgets, whose actions call it.
    std::function<void(Msg)> post_;
    BoundRenderer widgets_;
};

// The application-wide look the renderer's styles are drawn against; call once after the
// QApplication exists.
void use_toolkit_style();

}  // namespace tidewell::ui
