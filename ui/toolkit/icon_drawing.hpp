#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ui/elements/element.hpp"

namespace tidewell::ui {

// An icon document read into paths: each shape element's outline in view-box units, in
// document order, and how they are painted. Only what the embedded icons use is understood
// (see read_icon_document).
struct IconDrawing {
    std::vector<QPainterPath> shapes;
    QRectF view_box;
    qreal stroke_width = 1;
    bool stroked = true;
    bool filled = false;
};

// The path of an SVG `d` attribute: M, L, H, V, A and Z in both cases, with implicit repeated
// commands and compact numbers such as "1-.5.5". Any other command is an error.
std::expected<QPainterPath, std::string> read_path_data(std::string_view d);

// An SVG document of the embedded icons' form: a root <svg> with a view box and presentation
// attributes, holding path, polygon, polyline, circle and rect elements. Anything else (an
// unknown element or attribute, caps or joins other than round) is an error rather than
// being left out of the drawing.
std::expected<IconDrawing, std::string> read_icon_document(std::string_view svg);

// The drawing of an embedded icon, read from its document in ui/elements/icons.hpp.
std::expected<IconDrawing, std::string> icon_drawing(IconKind kind);

// Paints `drawing` with its view box scaled into `target`, stroked and filled in `color`.
// Each shape is painted on its own, as SVG does, so where two overlap a translucent colour
// is laid twice.
void paint_icon(QPainter& painter, const IconDrawing& drawing, const QRectF& target,
                const QColor& color);

}  // namespace tidewell::ui
