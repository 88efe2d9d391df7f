#include "ui/toolkit/renderer.hpp"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QStyleFactory>
#include <QVBoxLayout>

#include "ui/toolkit/accessibility.hpp"
#include "ui/toolkit/keyboard_focus.hpp"
#include "ui/toolkit/render_context.hpp"
#include "ui/toolkit/widgets.hpp"

namespace tidewell::ui {

namespace {

// Holds the realised tree and paints the window background of the theme. A window made
// smaller than its content scrolls instead of squeezing the controls into each other.
// The window's background in the theme's colour.
class Backdrop : public QWidget {
  public:
    explicit Backdrop(const RenderContext& context) : context_(context) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), to_qcolor(context_.palette().background.base.color));
    }

  private:
    const RenderContext& context_;
};

class RootWidget : public QScrollArea {
  public:
    explicit RootWidget(const RenderContext& context)
        : inner_(new Backdrop(context)), layout_(new QVBoxLayout(inner_)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        setWidget(inner_);
        inner_->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

    QSize minimumSizeHint() const override { return {320, 240}; }

    void show_tree(const bound::Element& root, RenderContext& context) {
        QWidget* content = realise(content_, root, context, inner_);
        if (content != content_) {
            layout_->addWidget(content);
            content_ = content;
        }
    }

  protected:
    // Tab visits the controls in reading order, not in the order the widgets were made.
    bool focusNextPrevChild(bool next) override { return move_focus(this, next); }

  private:
    QWidget* inner_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

}  // namespace

BoundRenderer::BoundRenderer()
    : context_(std::make_unique<RenderContext>()), host_(new RootWidget(*context_)) {
    install_accessibility();
}

BoundRenderer::~BoundRenderer() {
    delete host_.data();
}

QWidget* BoundRenderer::widget() const {
    return host_.data();
}

void BoundRenderer::render(const bound::Element& root, AppTheme theme) {
    if (host_ == nullptr) {
        return;
    }
    FocusTargets& targets = context_->focus_targets();
    const FocusBefore before = FocusBefore::of(host_->window());
    targets = {};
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
    settle_focus(host_->window(), before, targets);
}

void BoundRenderer::pressed(QWidget* target) {
    if (host_ == nullptr || takes_click_focus(target)) {
        return;
    }
    QWidget* focused = host_->window()->focusWidget();
    if (is_text_input(focused)) {
        focused->clearFocus();
        settle_focus(host_->window(), {}, context_->focus_targets());
    }
}

void use_toolkit_style() {
    // Fusion draws the same on every platform and takes all its colours from the palette,
    // which the renderer sets from the theme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
}

}  // namespace tidewell::ui
