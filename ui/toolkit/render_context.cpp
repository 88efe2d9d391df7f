/*
 * Holds the theme-derived state that rendering draws on: the extended palette, a cache of icon
 * pixmaps, and the Qt palette and style sheet made from that palette. set_theme swaps the palette
 * and advances a generation counter. qt_palette and style_sheet read palette_ again on each call.
 * The free helpers at the end turn a size into a font and a line height.
 */
#include "ui/toolkit/render_context.hpp"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

#include "ui/toolkit/icon_drawing.hpp"

namespace tidewell::ui {

QColor to_qcolor(Color c) {
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

void RenderContext::set_theme(AppTheme theme) {
    theme_ = theme;
    palette_ = extended_palette(theme);
    // Each theme change yields a new generation value.
    ++generation_;
}

QPixmap RenderContext::icon(IconKind kind, int size, QColor color, qreal device_pixel_ratio) {
    // The pixmap is sized in device pixels: size 16 at ratio 1.5 gives 24, and 17 at 1.25 gives
    // ceil(21.25) = 22.
    const int physical = static_cast<int>(std::ceil(size * device_pixel_ratio));
    // The key holds the logical size as well as the physical one, because the same physical size
    // can come from different size and ratio pairs whose pixmaps carry different ratios; rgba()
    // keeps the colour's alpha in the key.
    const auto key = std::make_tuple(static_cast<int>(kind), physical, color.rgba(), size);
    if (auto found = icons_.find(key); found != icons_.end()) {
        return found->second;
    }
    QPixmap pixmap(physical, physical);
    pixmap.fill(Qt::transparent);
    // The embedded documents are read by tests, which fail on anything the reader refuses;
    // here a refused one would stay blank.
    if (const auto drawing = icon_drawing(kind)) {
        QPainter painter(&pixmap);
        // The colour's alpha is applied as painter opacity, while the shapes themselves are
        // painted in the opaque colour.
        painter.setOpacity(color.alphaF());
        paint_icon(painter, *drawing, QRectF(0, 0, physical, physical), QColor(color.rgb()));
    }
    // Setting the ratio after painting makes the pixmap draw at size logical pixels.
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    icons_.emplace(key, pixmap);
    return pixmap;
}

QPalette RenderContext::qt_palette() const {
    const ExtendedPalette& p = palette_;
    const QColor bg = to_qcolor(p.background.base.color);
    const QColor text = to_qcolor(p.background.base.text);
    QPalette pal;
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, bg);
    pal.setColor(QPalette::AlternateBase, to_qcolor(p.background.weak.color));
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Button, to_qcolor(p.background.weak.color));
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Highlight, to_qcolor(p.primary.base.color));
    pal.setColor(QPalette::HighlightedText, to_qcolor(p.primary.base.text));
    pal.setColor(QPalette::ToolTipBase, to_qcolor(p.background.weak.color));
    pal.setColor(QPalette::ToolTipText, to_qcolor(p.background.weak.text));
    pal.setColor(QPalette::PlaceholderText, to_qcolor(p.background.base.text.with_alpha(0.5f)));
    pal.setColor(QPalette::Link, to_qcolor(p.primary.base.color));
    pal.setColor(QPalette::Light, to_qcolor(p.background.strong.color));
    pal.setColor(QPalette::Midlight, to_qcolor(p.background.strong.color));
    pal.setColor(QPalette::Mid, to_qcolor(p.background.strong.color));
    pal.setColor(QPalette::Dark, to_qcolor(p.background.strong.color));
    pal.setColor(QPalette::Shadow, QColor(0, 0, 0, 80));
    // Disabled text in these roles uses the same half-alpha text colour as placeholders.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, to_qcolor(p.background.base.text.with_alpha(0.5f)));
    }
    return pal;
}

namespace {

QString css(Color c) {
    // Channels go out as 0-255 integers and alpha as a fraction with three decimals, which is the
    // form CSS rgba() expects.
    const QColor q = to_qcolor(c);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(q.red())
        .arg(q.green())
        .arg(q.blue())
        .arg(QString::number(q.alphaF(), 'f', 3));
}

}  // namespace

QString RenderContext::style_sheet() const {
    const ExtendedPalette& p = palette_;
    // Several markers (%1 to %6) appear more than once, and every occurrence of a marker receives
    // the same value.
    QString sheet = QStringLiteral(R"(
QLineEdit {
    background: %1; color: %2; border: 1px solid %3; border-radius: 2px;
    selection-background-color: %4; selection-color: %5;
}
QLineEdit:focus { border-color: %6; }
QLineEdit:disabled { color: %7; }
QComboBox QLineEdit { border: none; background: transparent; }
QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;
    selection-background-color: %4; selection-color: %5; outline: 0; }
QScrollArea, QTableView { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle { background: %3; border-radius: 4px; }
QScrollBar::handle:hover { background: %6; }
QScrollBar::handle:vertical { min-height: 24px; margin: 1px 2px; }
QScrollBar::handle:horizontal { min-width: 24px; margin: 2px 1px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QProgressBar { background: %8; border: none; border-radius: 4px; }
QProgressBar::chunk { background: %9; border-radius: 4px; }
QToolTip { background: %10; color: %2; border: 1px solid %3; padding: 2px 4px; }
)");
    // The first call fills %1 to %9 in order. The second fills %10, which by then is the lowest
    // marker left in the string.
    return sheet
        .arg(css(p.background.base.color), css(p.background.base.text),
             css(p.background.strong.color), css(p.primary.weak.color), css(p.primary.weak.text),
             css(p.primary.strong.color), css(p.background.base.text.with_alpha(0.5f)),
             css(p.background.strong.color), css(p.primary.base.color))
        .arg(css(p.background.weak.color));
}

QFont font_of_size(float size, bool monospace) {
    QFont font = monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // The size is rounded to whole pixels and kept at least 1, because setPixelSize refuses
    // smaller sizes: 0.4 rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

int line_height(float size) {
    // The line height is 1.3 times the size, rounded up: 14 gives ceil(18.2) = 19.
    return static_cast<int>(std::ceil(size * 1.3f));
}

}  // namespace tidewell::ui
