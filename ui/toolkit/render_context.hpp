#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <map>
#include <tuple>

#include "ui/elements/element.hpp"
#include "ui/elements/theme.hpp"
#include "ui/elements/theme_id.hpp"
#include "ui/toolkit/focus_settling.hpp"

namespace tidewell::ui {

QColor to_qcolor(Color c);

// What every realised widget reads while it patches or paints: the theme in effect and the
// rendered icons. Owned by the Renderer, which outlives its widgets.
class RenderContext {
  public:
    AppTheme theme() const { return theme_; }
    // Counts theme changes, so widgets can tell whether their palette is current.
    int theme_generation() const { return generation_; }
    const ExtendedPalette& palette() const { return palette_; }
    void set_theme(AppTheme theme);

    // The icon as a pixmap of `size` logical pixels in `color`, rendered once per combination.
    QPixmap icon(IconKind kind, int size, QColor color, qreal device_pixel_ratio);

    // The window palette and style sheet of the current theme for the standard widgets.
    QPalette qt_palette() const;
    QString style_sheet() const;

    // Where the keyboard belongs, as the widgets find it while they patch.
    FocusTargets& focus_targets() { return focus_targets_; }

  private:
    AppTheme theme_ = AppTheme::Dark;
    int generation_ = 0;
    ExtendedPalette palette_ = extended_palette(AppTheme::Dark);
    std::map<std::tuple<int, int, QRgb, int>, QPixmap> icons_;
    FocusTargets focus_targets_;
};

// A font of `size` pixels, the way all texts are sized.
QFont font_of_size(float size, bool monospace = false);
// Text line height: 1.3 times the size.
int line_height(float size);

}  // namespace tidewell::ui
