#include "ui/toolkit/renderer.hpp"

#include <QApplication>
#include <QVBoxLayout>

#include "ui/toolkit/render_context.hpp"
#include "ui/toolkit/widgets.hpp"

namespace tidewell::ui {

namespace {

// Holds the realised tree and paints the window background of the theme.
class RootWidget : public QWidget {
  public:
    RootWidget() : layout_(new QVBoxLayout(this)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        setAutoFillBackground(true);
    }

    void show_tree(const Element& root, RenderContext& context) {
        QWidget* content = realise(content_, root, context, this);
        if (content != content_) {
            layout_->addWidget(content);
            content_ = content;
        }
    }

  private:
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

}  // namespace

Renderer::Renderer(std::function<void(Message)> post)
    : context_(std::make_unique<RenderContext>(std::move(post))), host_(new RootWidget) {}

Renderer::~Renderer() {
    delete host_.data();
}

QWidget* Renderer::widget() const {
    return host_.data();
}

void Renderer::render(const Element& root, AppTheme theme) {
    if (host_ == nullptr) {
        return;
    }
    if (!themed_ || theme != context_->theme()) {
        context_->set_theme(theme);
        themed_ = true;
        host_->setPalette(context_->qt_palette());
        host_->setStyleSheet(context_->style_sheet());
        if (qApp != nullptr) {
            // Drop-down popups, tool tips and dialogs are windows of their own.
            QApplication::setPalette(context_->qt_palette());
        }
        host_->update();
    }
    static_cast<RootWidget*>(host_.data())->show_tree(root, *context_);
}

}  // namespace tidewell::ui
