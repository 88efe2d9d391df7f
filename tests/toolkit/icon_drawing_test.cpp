/*
 * Tests the icon toolkit's SVG handling at three levels: read_path_data on single path strings,
 * read_icon_document on whole documents, and finished icons compared against Qt SVG's rendering.
 * Shape cases give an expected bounding box plus points that must and must not be covered, so a
 * command read into the wrong shape fails even when its extent happens to match. Refusal lists
 * hold input that either reader must reject. The last test paints every IconKind through
 * RenderContext and through QSvgRenderer at several sizes, pixel ratios and colours, and compares
 * the two pictures pixel by pixel.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/toolkit/qt_app.hpp"
#include "ui/elements/icons.hpp"
#include "ui/toolkit/icon_drawing.hpp"
#include "ui/toolkit/render_context.hpp"

namespace tidewell::ui {
namespace {

std::string document(std::string_view shapes, std::string_view fill = "none") {
    // Wraps the shapes in a root with a 24 by 24 view box, stroke width 2 and round caps and
    // joins; only the root fill varies, so TakesStrokeAndFillFromTheRoot can test both kinds.
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
           R"(fill=")" +
           std::string(fill) +
           R"(" stroke="currentColor" stroke-width="2" stroke-linecap="round" )"
           R"(stroke-linejoin="round">)" +
           std::string(shapes) + "</svg>";
}

// All shapes of a drawing as one path, for bounds and hit tests.
QPainterPath outline(const IconDrawing& drawing) {
    QPainterPath all;
    // Winding fill makes overlapping shapes count as covered; the default odd-even rule would
    // leave their overlap empty.
    all.setFillRule(Qt::WindingFill);
    for (const QPainterPath& shape : drawing.shapes) {
        all.addPath(shape);
    }
    return all;
}

void expect_near_rect(const QRectF& actual, const QRectF& expected, const std::string& what) {
    // Arcs become cubic curves, which stray from the true ellipse by under 0.03% of a radius.
    constexpr qreal tolerance = 0.01;
    // For a radius of 10, 0.03% is 0.003, well inside the 0.01 allowed.
    EXPECT_NEAR(actual.left(), expected.left(), tolerance) << what;
    EXPECT_NEAR(actual.top(), expected.top(), tolerance) << what;
    EXPECT_NEAR(actual.right(), expected.right(), tolerance) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance) << what;
}

// d holds path data for read_path_data, or element markup that document() wraps for
// read_icon_document; inside and outside points are checked with contains().
struct ShapeCase {
    std::string what;
    std::string d;
    QRectF bounds;
    std::vector<QPointF> inside;
    std::vector<QPointF> outside;
};

TEST(IconPathData, ReadsEachCommandIntoTheShapeItDescribes) {
    const std::vector<ShapeCase> cases = {
        {"absolute lines", "M2 2 L10 2 L10 10 Z", QRectF(2, 2, 8, 8), {{8, 4}}, {{4, 8}}},
        {"relative moves and lines", "m2 2 l8 0 l0 8z", QRectF(2, 2, 8, 8), {{8, 4}}, {{4, 8}}},
        {"horizontal and vertical, both cases",
         "M2 2H10V10h-8v-8Z",
         QRectF(2, 2, 8, 8),
         {{3, 9}, {9, 3}},
         {{11, 5}}},
        {"pairs after a move are lines",
         "M0 0 10 0 10 10 0 10Z",
         QRectF(0, 0, 10, 10),
         {{5, 5}},
         {{11, 5}}},
        {"pairs after a relative move are relative lines",
         "m1 1 9 0 0 9z",
         QRectF(1, 1, 9, 9),
         {{9, 2}},
         {{2, 9}}},
        {"repeated line pairs", "M0 0L10 0 10 10Z", QRectF(0, 0, 10, 10), {{9, 1}}, {{1, 9}}},
        {"numbers run together by signs and points",
         "M1-1.5.5.5",
         QRectF(0.5, -1.5, 0.5, 2),
         {},
         {}},
        {"a leading point and a plus sign",
         "M+.25 -.75L1e1 2E-1",
         QRectF(0.25, -0.75, 9.75, 0.95),
         {},
         {}},
        {"a close returns to the subpath's start", "M2 2h4v4zm-1-1h1", QRectF(1, 1, 5, 5), {}, {}},
        {"arc, sweep flag 1 goes clockwise over the top",
         "M0 10A10 10 0 0 1 20 10Z",
         QRectF(0, 0, 20, 10),
         {{10, 2}, {3, 8}},
         {{10, 12}, {1, 1}}},
        {"arc, sweep flag 0 goes under",
         "M0 10A10 10 0 0 0 20 10Z",
         QRectF(0, 10, 20, 10),
         {{10, 18}},
         {{10, 8}}},
        {"large arc: three quarters of the circle",
         "M0 10a10 10 0 1 0 10-10Z",
         QRectF(0, 0, 20, 20),
         {{6, 6}, {15, 15}, {10, 19}},
         {{4, 4}}},
        {"large arc with flags run into the numbers",
         "M0 10a10 10 0 1010-10Z",
         QRectF(0, 0, 20, 20),
         {{6, 6}, {15, 15}, {10, 19}},
         {{4, 4}}},
        {"small arc: the quarter that is left",
         "M0 10a10 10 0 0 1 10-10Z",
         QRectF(0, 0, 10, 10),
         {{2.5, 5}},
         {{6, 6}}},
        {"radii too small grow to reach the end",
         "M0 0A1 1 0 0 1 20 0Z",
         QRectF(0, -10, 20, 10),
         {{10, -9}},
         {{10, 1}}},
        {"a zero radius draws a line", "M0 0A0 5 0 0 1 10 0", QRectF(0, 0, 10, 0), {}, {}},
        {"a rotated ellipse",
         "M0 0A10 5 90 0 1 0 20Z",
         QRectF(0, 0, 5, 20),
         {{4, 10}},
         {{-1, 10}, {6, 10}}},
        {"separators of every kind",
         "M 2,2\tL\n10 ,2 ,10,10\r\nz",
         QRectF(2, 2, 8, 8),
         {{8, 4}},
         {{4, 8}}},
    };
    for (const ShapeCase& c : cases) {
        const auto path = read_path_data(c.d);
        ASSERT_TRUE(path.has_value()) << c.what << ": " << path.error();
        // boundingRect is the curve's tight extent rather than its control points', so arcs are
        // bounded by the ellipse itself.
        expect_near_rect(path->boundingRect(), c.bounds, c.what);
        for (QPointF p : c.inside) {
            EXPECT_TRUE(path->contains(p)) << c.what << " should hold " << p.x() << "," << p.y();
        }
        for (QPointF p : c.outside) {
            EXPECT_FALSE(path->contains(p))
                << c.what << " should not hold " << p.x() << "," << p.y();
        }
    }
}

TEST(IconPathData, RefusesWhatItDoesNotUnderstand) {
    // Cubic, quadratic and smooth curves, data not starting with a move, short argument lists,
    // flags other than 0 or 1, stray letters and a sign without digits must each produce an error
    // rather than a partial path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a cubic curve", "M0 0C1 1 2 2 3 3"},
        {"a quadratic curve", "M0 0Q1 1 2 2"},
        {"a smooth curve", "M0 0S1 1 2 2"},
        {"no move first", "L1 1"},
        {"a number first", "1 1"},
        {"a missing coordinate", "M0 0L1"},
        {"an arc flag that is neither 0 nor 1", "M0 0A1 1 0 2 0 1 1"},
        {"an arc short of its end point", "M0 0A1 1 0 0 0 1"},
        {"a stray letter", "M0 0L1 1x"},
        {"a lone sign", "M0 0L- 1"},
    };
    for (const auto& [what, d] : cases) {
        EXPECT_FALSE(read_path_data(d).has_value()) << what << ": " << d;
    }
}

TEST(IconDocument, ReadsEachShapeElement) {
    // In the clamping case rx 9 becomes 5 and ry 9 becomes 2, so (0.4,0.4) lies outside the corner
    // ellipse about (5,2) while (5,0.2) on the top edge is inside.
    const std::vector<ShapeCase> cases = {
        {"circle",
         R"(<circle cx="12" cy="10" r="5"/>)",
         QRectF(7, 5, 10, 10),
         {{12, 14.5}},
         {{7.5, 5.5}}},
        {"rect with one radius takes it for both",
         R"(<rect x="2" y="4" width="20" height="10" rx="4"/>)",
         QRectF(2, 4, 20, 10),
         {{3, 9}, {12, 4.5}},
         {{2.3, 4.3}, {21.7, 13.7}}},
        {"rect radii are clamped to half the side",
         R"(<rect x="0" y="0" width="10" height="4" rx="9" ry="9"/>)",
         QRectF(0, 0, 10, 4),
         {{5, 0.2}},
         {{0.4, 0.4}}},
        {"rect without radii has square corners",
         R"(<rect x="1" y="1" width="4" height="4"/>)",
         QRectF(1, 1, 4, 4),
         {{1.1, 1.1}},
         {}},
        {"polygon is closed",
         R"(<polygon points="2 2 10 2 10 10"/>)",
         QRectF(2, 2, 8, 8),
         {{8, 4}},
         {{4, 8}}},
        {"several elements",
         R"(<path d="M0 0h2v2h-2z"/><circle cx="20" cy="20" r="2"/>)",
         QRectF(0, 0, 22, 22),
         {{1, 1}, {20, 20}},
         {{10, 10}}},
    };
    for (const ShapeCase& c : cases) {
        const auto drawing = read_icon_document(document(c.d));
        ASSERT_TRUE(drawing.has_value()) << c.what << ": " << drawing.error();
        expect_near_rect(outline(*drawing).boundingRect(), c.bounds, c.what);
        for (QPointF p : c.inside) {
            EXPECT_TRUE(outline(*drawing).contains(p))
                << c.what << " should hold " << p.x() << "," << p.y();
        }
        for (QPointF p : c.outside) {
            EXPECT_FALSE(outline(*drawing).contains(p))
                << c.what << " should not hold " << p.x() << "," << p.y();
        }
    }
}

TEST(IconDocument, APolylineStaysOpen) {
    const auto line = read_icon_document(document(R"(<polyline points="4 17 10 11 4 5"/>)"));
    const auto polygon = read_icon_document(document(R"(<polygon points="4 17 10 11 4 5"/>)"));
    ASSERT_TRUE(line.has_value()) << line.error();
    ASSERT_TRUE(polygon.has_value()) << polygon.error();
    // Closing adds the segment back to the start.
    EXPECT_EQ(line->shapes.at(0).elementCount(), 3);
    EXPECT_EQ(polygon->shapes.at(0).elementCount(), 4);
}

TEST(IconDocument, TakesStrokeAndFillFromTheRoot) {
    const auto open = read_icon_document(document(R"(<circle cx="12" cy="12" r="3"/>)"));
    const auto filled = read_icon_document(document(R"(<circle cx="12" cy="12" r="3"/>)", "red"));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_TRUE(filled.has_value()) << filled.error();
    // filled follows the root fill, "none" against "red"; stroke width and view box match what
    // document() writes.
    EXPECT_FALSE(open->filled);
    EXPECT_TRUE(filled->filled);
    EXPECT_EQ(open->stroke_width, 2);
    EXPECT_EQ(open->view_box, QRectF(0, 0, 24, 24));
}

TEST(IconDocument, RefusesWhatItWouldNotDrawFaithfully) {
    // Each case is either a feature the drawing does not model (other elements, transforms,
    // per-shape fill, square caps, no view box) or malformed markup, and the whole document must
    // be rejected.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"an unknown element", document(R"(<ellipse cx="1" cy="1" rx="1" ry="2"/>)")},
        {"a transform", document(R"x(<path d="M0 0h2" transform="scale(2)"/>)x")},
        {"a fill on one shape", document(R"(<circle cx="1" cy="1" r="1" fill="red"/>)")},
        {"a circle without radius", document(R"(<circle cx="1" cy="1"/>)")},
        {"a polyline with an odd count", document(R"(<polyline points="1 2 3 4 5"/>)")},
        {"a bad path", document(R"(<path d="M0 0C1 1 2 2 3 3"/>)")},
        {"an element left open", document(R"(<path d="M0 0h2">)")},
        {"square caps",
         R"(<svg viewBox="0 0 24 24" stroke-linecap="square"><path d="M0 0h2"/></svg>)"},
        {"no view box", R"(<svg width="24" height="24"><path d="M0 0h2"/></svg>)"},
        {"no closing tag", R"(<svg viewBox="0 0 24 24"><path d="M0 0h2"/>)"},
        {"not an svg", R"(<g viewBox="0 0 24 24"></g>)"},
    };
    for (const auto& [what, svg] : cases) {
        EXPECT_FALSE(read_icon_document(svg).has_value()) << what;
    }
}

// QSvgRenderer's picture of the same document, painted the way the icons used to be.
QImage svg_reference(IconKind kind, int physical, QColor color) {
    // The colour goes in as opaque RGB and its alpha is applied through the painter's opacity; the
    // target rectangle covers the whole image, so the 24-unit view box scales to the physical
    // size.
    QSvgRenderer renderer(
        QByteArray::fromStdString(icon_svg(kind, color.name(QColor::HexRgb).toStdString())));
    QImage image(physical, physical, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, physical, physical));
    return image;
}

TEST(IconDrawing, EveryIconMatchesQtSvgAtEverySizeAndPixelRatio) {
    testing::qt_app();
    // Both fill the same curves through the same rasteriser, so most icons come out identical;
    // where Qt SVG builds an arc or a rounded corner from curves of its own, a pixel on the
    // edge may be a little lighter or darker (up to 17 of 255 seen). A wrong shape misses or
    // inks whole pixels, by far more than an eighth of full coverage.
    constexpr int channel_tolerance = 32;
    // Pixels beyond that tolerance, as a share of the pixels either picture inks: room for
    // another Qt's rounding, far below the strokes' width of a wrong arc or corner.
    constexpr double differing_share = 0.01;
    // Opaque black and a translucent blue, so alpha handling is compared as well as shapes.
    for (const QColor color : {QColor(0, 0, 0), QColor(30, 110, 220, 140)}) {
        RenderContext context;
        for (int i = 0; i < ICON_KIND_COUNT; ++i) {
            const auto kind = static_cast<IconKind>(i);
            // Every icon must parse; the message names the icon and the reader's error.
            ASSERT_TRUE(icon_drawing(kind).has_value())
                << icon_word(kind) << " icon: " << icon_drawing(kind).error();
            for (const int size : {16, 24, 48}) {
                for (const qreal ratio : {1.0, 2.0}) {
                    // Converted to the reference's premultiplied format so both images' channels
                    // compare directly.
                    const QImage ours = context.icon(kind, size, color, ratio)
                                            .toImage()
                                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    // The reference is painted at ours' width, so both agree on the physical size
                    // however the context rounds size times ratio.
                    const QImage theirs = svg_reference(kind, ours.width(), color);
                    ASSERT_EQ(ours.size(), theirs.size());
                    int inked = 0;
                    int differing = 0;
                    int worst = 0;
                    for (int y = 0; y < ours.height(); ++y) {
                        for (int x = 0; x < ours.width(); ++x) {
                            const QRgb a = ours.pixel(x, y);
                            const QRgb b = theirs.pixel(x, y);
                            // A pixel counts as inked when either picture covers it at all.
                            inked += qAlpha(a) > 0 || qAlpha(b) > 0;
                            // The largest gap across the four channels; premultiplied colour
                            // channels shrink with alpha, so a faint edge pixel differs by little.
                            const int difference = std::max(
                                {std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                 std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                            worst = std::max(worst, difference);
                            differing += difference > channel_tolerance;
                        }
                    }
                    const std::string where =
                        std::string(icon_word(kind)) + " icon at " + std::to_string(size) + "px ×" +
                        std::to_string(ratio) + " in " + color.name(QColor::HexArgb).toStdString();
                    // Requires more inked pixels than size × ratio, e.g. over 96 at 48 px and
                    // ratio 2, so two blank pictures cannot pass by agreeing.
                    EXPECT_GT(inked, size * ratio) << where;
                    // With 2000 inked pixels, at most 20 may differ by more than 32 in any
                    // channel.
                    EXPECT_LE(differing, inked * differing_share)
                        << where << ": " << differing << " of " << inked
                        << " inked pixels differ, worst by " << worst;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tidewell::ui
