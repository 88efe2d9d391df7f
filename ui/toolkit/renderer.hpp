#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/app/model/messages.hpp"
#include "ui/app/persist/settings_file.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::ui {

class RenderContext;

// Realises element trees as Qt widgets. The first render builds the widgets; every later one
// patches them in place: an element of the same kind at the same place (or with the same key)
// keeps its widget, so focus, cursor, scroll positions and drop-down search text survive.
// Controls hand their messages to `post`.
class Renderer {
  public:
    explicit Renderer(std::function<void(Message)> post);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The widget that holds the realised tree; place it in a window.
    QWidget* widget() const;

    void render(const Element& root, AppTheme theme);

  private:
    std::unique_ptr<RenderContext> context_;
    QPointer<QWidget> host_;
    bool themed_ = false;
};

}  // namespace tidewell::ui
