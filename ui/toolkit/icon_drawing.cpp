/*
 * Turns a small subset of SVG into Qt paths and paints them in one colour. read_icon_document
 * reads the root <svg> tag for the view box and paint settings, then self-closing shape tags one
 * after another until </svg>, turning each into a QPainterPath. Path data goes through
 * read_path_data, which parses commands with NumberReader and turns arcs into cubic curves. Any
 * element, attribute or path command outside the subset ends the read with an error message rather
 * than being skipped. paint_icon maps the view box onto a target rectangle and draws every shape
 * with a single pen and brush.
 */
#include "ui/toolkit/icon_drawing.hpp"

#include <QPen>
#include <QPointF>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "ui/elements/icons.hpp"

namespace tidewell::ui {

namespace {

using Error = std::unexpected<std::string>;

// The comma counts as a separator for numbers, but TagReader's skip_space leaves it out.
bool is_separator(char c) {
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r';
}

// Reads numbers and flags off the front of an attribute value. SVG numbers need no
// separator where the next one starts with a sign or a second decimal point ("1-.5.5").
class NumberReader {
  public:
    // Holds a view, so the text must outlive the reader.
    explicit NumberReader(std::string_view text) : text_(text) {}

    void skip_separators() {
        while (pos_ < text_.size() && is_separator(text_[pos_])) {
            ++pos_;
        }
    }
    bool at_end() {
        skip_separators();
        return pos_ == text_.size();
    }
    // Whether a number starts here (after separators), so an implicit repeat follows.
    bool number_follows() {
        skip_separators();
        if (pos_ == text_.size()) {
            return false;
        }
        const char c = text_[pos_];
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }
    // Returns any character. read_path_data decides whether it is a known command.
    std::optional<char> command() {
        skip_separators();
        if (pos_ == text_.size()) {
            return std::nullopt;
        }
        return text_[pos_++];
    }

    // First scans the extent: an optional sign, digits, an optional fraction, then an exponent
    // only if at least one digit follows the 'e', so "1e" leaves the 'e' unread. Example: "1-.5.5"
    // yields 1, then -0.5, then 0.5. On failure only the separators have been consumed.
    std::optional<qreal> number() {
        skip_separators();
        std::size_t end = pos_;
        if (end < text_.size() && (text_[end] == '-' || text_[end] == '+')) {
            ++end;
        }
        const std::size_t digits_start = end;
        while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') {
            ++end;
        }
        bool digits = end > digits_start;
        if (end < text_.size() && text_[end] == '.') {
            const std::size_t fraction_start = ++end;
            while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') {
                ++end;
            }
            digits = digits || end > fraction_start;
        }
        // A lone sign or a lone '.' is not a number.
        if (!digits) {
            return std::nullopt;
        }
        if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
            std::size_t exponent = end + 1;
            if (exponent < text_.size() && (text_[exponent] == '-' || text_[exponent] == '+')) {
                ++exponent;
            }
            const std::size_t exponent_digits = exponent;
            while (exponent < text_.size() && text_[exponent] >= '0' && text_[exponent] <= '9') {
                ++exponent;
            }
            if (exponent > exponent_digits) {
                end = exponent;
            }
        }
        // from_chars takes no leading '+'.
        const std::size_t from = text_[pos_] == '+' ? pos_ + 1 : pos_;
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text_.data() + from, text_.data() + end, value);
        // Fails unless from_chars reads exactly the scanned characters.
        if (ec != std::errc{} || ptr != text_.data() + end) {
            return std::nullopt;
        }
        pos_ = end;
        return value;
    }

    // An arc flag is a single 0 or 1 and may run into what follows ("a1 1 0 011 1").
    std::optional<bool> flag() {
        skip_separators();
        // Example: in "011 1" the flags read 0 and 1, and the third character, 1, is left as the x
        // coordinate.
        if (pos_ < text_.size() && (text_[pos_] == '0' || text_[pos_] == '1')) {
            return text_[pos_++] == '1';
        }
        return std::nullopt;
    }

    // Used to quote the unread text in error messages.
    std::string_view rest() const { return text_.substr(pos_); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// An elliptical arc from the current point to `to`, as cubic curves of at most a quarter turn
// each. The radii, rotation and flags mean what they mean in SVG, which states the arc by its
// end points; Qt's arcTo wants its centre and takes no rotation.
void arc_to(QPainterPath& path, qreal rx, qreal ry, qreal rotation_degrees, bool large_arc,
            bool sweep, QPointF to) {
    const QPointF from = path.currentPosition();
    // Coincident end points draw nothing.
    if (from == to) {
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A zero radius degrades to a straight line.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const qreal phi = rotation_degrees * std::numbers::pi / 180;
    const qreal cos_phi = std::cos(phi);
    const qreal sin_phi = std::sin(phi);
    // Rotates half the chord into the ellipse's own axes, giving the start point (x1, y1) relative
    // to the chord's midpoint.
    const qreal dx = (from.x() - to.x()) / 2;
    const qreal dy = (from.y() - to.y()) / 2;
    const qreal x1 = cos_phi * dx + sin_phi * dy;
    const qreal y1 = -sin_phi * dx + cos_phi * dy;
    // Radii too small to reach the end point grow until they just do.
    const qreal lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Example: rx = ry = 1 with a chord from (0,0) to (4,0) gives x1 = -2 and lambda = 4, so both
    // radii double to 2. The numerator is then 0, the centre is the midpoint, and the arc is a
    // half circle.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const qreal numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const qreal denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // The max with zero guards against rounding producing a slightly negative ratio once the radii
    // were just grown to fit.
    qreal coefficient = std::sqrt(std::max<qreal>(0, numerator / denominator));
    // Of the two possible centres, the sign picks the one that matches the requested large-arc and
    // sweep combination.
    if (large_arc == sweep) {
        coefficient = -coefficient;
    }
    const qreal cx1 = coefficient * rx * y1 / ry;
    const qreal cy1 = -coefficient * ry * x1 / rx;
    const qreal cx = cos_phi * cx1 - sin_phi * cy1 + (from.x() + to.x()) / 2;
    const qreal cy = sin_phi * cx1 + cos_phi * cy1 + (from.y() + to.y()) / 2;

    // The start angle and span are measured on the unit circle, after dividing by the radii.
    const qreal start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    qreal span = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - start;
    // Moves the span into the direction the sweep flag asks for: positive when set, negative when
    // not.
    if (sweep && span < 0) {
        span += 2 * std::numbers::pi;
    } else if (!sweep && span > 0) {
        span -= 2 * std::numbers::pi;
    }

    // A point (x, y) of the unit circle, carried onto the ellipse.
    const auto on_ellipse = [&](qreal x, qreal y) {
        return QPointF(cx + rx * cos_phi * x - ry * sin_phi * y,
                       cy + rx * sin_phi * x + ry * cos_phi * y);
    };
    // Example: a span of 3π/2 gives 3 segments. The 1e-9 keeps an exact quarter turn from rounding
    // up to 2.
    const int segments =
        std::max(1, static_cast<int>(std::ceil(std::abs(span) / (std::numbers::pi / 2) - 1e-9)));
    const qreal step = span / segments;
    // The handle length of a cubic that approximates a circular arc of angle step is
    // 4/3·tan(step/4), about 0.552 for a quarter turn.
    const qreal handle = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        const qreal a = start + i * step;
        const qreal b = a + step;
        // The last segment ends exactly on `to`, so angle rounding leaves no gap before the next
        // command.
        const QPointF end = i + 1 == segments ? to : on_ellipse(std::cos(b), std::sin(b));
        path.cubicTo(
            on_ellipse(std::cos(a) - handle * std::sin(a), std::sin(a) + handle * std::cos(a)),
            on_ellipse(std::cos(b) + handle * std::sin(b), std::sin(b) - handle * std::cos(b)),
            end);
    }
}

std::string command_error(char command, std::string_view what) {
    return "path command " + std::string(1, command) + ": " + std::string(what);
}

}  // namespace

// Reads M, L, H, V, A and Z, upper or lower case, into one path with the winding fill rule. Lower
// case adds the arguments to the current point.
std::expected<QPainterPath, std::string> read_path_data(std::string_view d) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    NumberReader reader(d);
    QPointF current;
    QPointF subpath_start;
    bool started = false;
    while (!reader.at_end()) {
        // at_end has just confirmed that text remains, so command() yields a character.
        const char command = *reader.command();
        const bool relative = command >= 'a' && command <= 'z';
        // Characters that are not lower-case letters pass through unchanged and reach the default
        // branch unless they are a known command.
        const char upper = relative ? static_cast<char>(command - 'a' + 'A') : command;
        // The first command must be a move.
        if (!started && upper != 'M') {
            return Error("a path starts with a move, not " + std::string(1, command));
        }
        // Each pass takes one set of arguments; further sets repeat the command.
        bool first_set = true;
        do {
            // H and V ignore origin and add to the current point's own coordinate.
            const QPointF origin = relative ? current : QPointF(0, 0);
            switch (upper) {
                case 'M':
                case 'L': {
                    const auto x = reader.number();
                    const auto y = reader.number();
                    if (!x || !y) {
                        return Error(command_error(command, "wants x and y"));
                    }
                    current = origin + QPointF(*x, *y);
                    // Example: "M1 2 3 4" moves to (1,2) and draws a line to (3,4). "m1 2 3 4"
                    // moves to (1,2) and draws a line to (4,6).
                    if (upper == 'M' && first_set) {
                        path.moveTo(current);
                        subpath_start = current;
                        started = true;
                    } else {
                        // Pairs after a move's first are lines.
                        path.lineTo(current);
                    }
                    break;
                }
                case 'H':
                case 'V': {
                    const auto value = reader.number();
                    if (!value) {
                        return Error(command_error(command, "wants a coordinate"));
                    }
                    if (upper == 'H') {
                        // H keeps y and V keeps x.
                        current.setX((relative ? current.x() : 0) + *value);
                    } else {
                        current.setY((relative ? current.y() : 0) + *value);
                    }
                    path.lineTo(current);
                    break;
                }
                case 'A': {
                    const auto rx = reader.number();
                    const auto ry = reader.number();
                    const auto rotation = reader.number();
                    const auto large_arc = reader.flag();
                    const auto sweep = reader.flag();
                    const auto x = reader.number();
                    const auto y = reader.number();
                    if (!rx || !ry || !rotation || !large_arc || !sweep || !x || !y) {
                        return Error(command_error(
                            command, "wants rx ry rotation large-arc-flag sweep-flag x y"));
                    }
                    current = origin + QPointF(*x, *y);
                    arc_to(path, *rx, *ry, *rotation, *large_arc, *sweep, current);
                    break;
                }
                case 'Z':
                    path.closeSubpath();
                    // A command after Z continues from the start of the closed subpath.
                    current = subpath_start;
                    break;
                default:
                    return Error("unsupported path command '" + std::string(1, command) +
                                 "' before \"" + std::string(reader.rest()) + "\"");
            }
            first_set = false;
        } while (upper != 'Z' && reader.number_follows());
    }
    return path;
}

namespace {

// Both fields are views into the document. Values are taken raw, with no entity decoding.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

// One tag of the document: its name, attributes, and whether it closes itself.
struct Tag {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool closing = false;       // </name>
    bool self_closing = false;  // <name ... />
};

// Reads tags separated only by space. Text content, comments and declarations are not tags, so
// they end the read with an error.
class TagReader {
  public:
    explicit TagReader(std::string_view text) : text_(text) {}

    bool at_end() {
        skip_space();
        return pos_ == text_.size();
    }

    std::expected<Tag, std::string> next() {
        skip_space();
        // The message quotes at most 20 characters of what was found.
        if (pos_ == text_.size() || text_[pos_] != '<') {
            return Error("expected a tag at \"" + std::string(text_.substr(pos_, 20)) + "\"");
        }
        ++pos_;
        Tag tag;
        if (pos_ < text_.size() && text_[pos_] == '/') {
            tag.closing = true;
            ++pos_;
        }
        tag.name = name();
        if (tag.name.empty()) {
            return Error("a tag without a name");
        }
        for (;;) {
            skip_space();
            if (pos_ == text_.size()) {
                return Error("unterminated tag <" + std::string(tag.name));
            }
            // A closing tag cannot close itself. "</a/>" falls through and fails as an attribute
            // on a closing tag.
            if (text_.substr(pos_).starts_with("/>") && !tag.closing) {
                tag.self_closing = true;
                pos_ += 2;
                return tag;
            }
            if (text_[pos_] == '>') {
                ++pos_;
                return tag;
            }
            if (tag.closing) {
                return Error("attributes on the closing tag </" + std::string(tag.name));
            }
            const std::string_view attribute = name();
            skip_space();
            // A value must come right after '=' and be in double quotes. Space is allowed before
            // the '=' but not between it and the quote.
            if (attribute.empty() || pos_ + 1 >= text_.size() || text_[pos_] != '=' ||
                text_[pos_ + 1] != '"') {
                return Error("malformed attribute in <" + std::string(tag.name));
            }
            pos_ += 2;
            // The value runs to the next double quote, with no escaping.
            const std::size_t end = text_.find('"', pos_);
            if (end == std::string_view::npos) {
                return Error("unterminated attribute " + std::string(attribute));
            }
            tag.attributes.push_back({attribute, text_.substr(pos_, end - pos_)});
            pos_ = end + 1;
        }
    }

  private:
    // Unlike NumberReader, this does not skip commas.
    void skip_space() {
        while (pos_ < text_.size() && is_separator(text_[pos_]) && text_[pos_] != ',') {
            ++pos_;
        }
    }
    // Names may hold letters, digits, '-' and ':'. Anything else ends the name, and an empty
    // result means no name.
    std::string_view name() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                       text_[pos_] == '-' || text_[pos_] == ':')) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// A fixed count of numbers, as in a view box.
std::expected<std::vector<qreal>, std::string> numbers(std::string_view text, std::size_t count,
                                                       std::string_view what) {
    NumberReader reader(text);
    std::vector<qreal> values;
    while (!reader.at_end()) {
        const auto value = reader.number();
        if (!value) {
            return Error(std::string(what) + ": not a number list: \"" + std::string(text) + "\"");
        }
        values.push_back(*value);
    }
    if (count != 0 && values.size() != count) {
        return Error(std::string(what) + ": wants " + std::to_string(count) + " numbers");
    }
    return values;
}

std::expected<qreal, std::string> number(std::string_view text, std::string_view what) {
    auto values = numbers(text, 1, what);
    if (!values) {
        return Error(values.error());
    }
    return values->front();
}

// The attributes a shape element takes, by name; anything else would change the drawing in a
// way this reader does not follow, so it is refused.
std::expected<std::vector<qreal>, std::string> shape_numbers(
    const Tag& tag, std::initializer_list<std::string_view> names, std::size_t required) {
    // Each slot lines up with the name at the same position in names.
    std::vector<std::optional<qreal>> found(names.size());
    for (const Attribute& attribute : tag.attributes) {
        std::size_t index = 0;
        for (std::string_view known : names) {
            if (attribute.name == known) {
                break;
            }
            ++index;
        }
        if (index == names.size()) {
            return Error("unsupported attribute " + std::string(attribute.name) + " on <" +
                         std::string(tag.name) + ">");
        }
        // A repeated attribute overwrites the earlier value.
        auto value = number(attribute.value, attribute.name);
        if (!value) {
            return Error(value.error());
        }
        found[index] = *value;
    }
    std::vector<qreal> values;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // The first `required` names must be present.
        if (i < required && !found[i]) {
            return Error("<" + std::string(tag.name) + "> wants " + std::string(names.begin()[i]));
        }
        // Absent optional attributes are NaN, so the caller can tell them from zero.
        values.push_back(found[i].value_or(std::numeric_limits<qreal>::quiet_NaN()));
    }
    return values;
}

// Refuses a tag with any other or any extra attribute.
std::expected<std::string_view, std::string> only_attribute(const Tag& tag, std::string_view name) {
    if (tag.attributes.size() != 1 || tag.attributes.front().name != name) {
        return Error("<" + std::string(tag.name) + "> takes exactly the attribute " +
                     std::string(name));
    }
    return tag.attributes.front().value;
}

std::expected<void, std::string> add_points(QPainterPath& outline, const Tag& tag, bool close) {
    const auto text = only_attribute(tag, "points");
    if (!text) {
        return Error(text.error());
    }
    const auto values = numbers(*text, 0, "points");
    if (!values) {
        return Error(values.error());
    }
    // Example: "0 0 4 0 4 4" gives three points, while five numbers or a single pair fail.
    if (values->size() < 4 || values->size() % 2 != 0) {
        return Error("<" + std::string(tag.name) + "> wants at least two x y pairs");
    }
    outline.moveTo((*values)[0], (*values)[1]);
    for (std::size_t i = 2; i < values->size(); i += 2) {
        outline.lineTo((*values)[i], (*values)[i + 1]);
    }
    // polygon closes back to the first point, and polyline stays open.
    if (close) {
        outline.closeSubpath();
    }
    return {};
}

std::expected<QPainterPath, std::string> read_shape(const Tag& tag) {
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    // Shapes can have no children, so every one must close itself.
    if (!tag.self_closing) {
        return Error("<" + std::string(tag.name) + "> must close itself");
    }
    if (tag.name == "path") {
        const auto d = only_attribute(tag, "d");
        if (!d) {
            return Error(d.error());
        }
        return read_path_data(*d);
    }
    if (tag.name == "polygon" || tag.name == "polyline") {
        if (auto added = add_points(outline, tag, tag.name == "polygon"); !added) {
            return Error(added.error());
        }
        return outline;
    }
    if (tag.name == "circle") {
        const auto values = shape_numbers(tag, {"cx", "cy", "r"}, 3);
        if (!values) {
            return Error(values.error());
        }
        const auto& v = *values;
        // The circle's centre is (cx, cy), and r serves as both radii.
        outline.addEllipse(QPointF(v[0], v[1]), v[2], v[2]);
        return outline;
    }
    if (tag.name == "rect") {
        const auto values = shape_numbers(tag, {"x", "y", "width", "height", "rx", "ry"}, 4);
        if (!values) {
            return Error(values.error());
        }
        const auto& v = *values;
        // A missing radius takes the other's value; neither may pass half the side.
        qreal rx = std::isnan(v[4]) ? (std::isnan(v[5]) ? 0 : v[5]) : v[4];
        qreal ry = std::isnan(v[5]) ? rx : v[5];
        rx = std::min(rx, v[2] / 2);
        ry = std::min(ry, v[3] / 2);
        outline.addRoundedRect(QRectF(v[0], v[1], v[2], v[3]), rx, ry);
        return outline;
    }
    return Error("unsupported element <" + std::string(tag.name) + ">");
}

// Fills the view box and paint settings from the root tag and refuses any attribute not listed.
std::expected<void, std::string> read_root(IconDrawing& drawing, const Tag& root) {
    if (root.name != "svg" || root.closing || root.self_closing) {
        return Error("the document does not start with <svg>");
    }
    bool has_view_box = false;
    for (const Attribute& attribute : root.attributes) {
        const std::string_view name = attribute.name;
        const std::string_view value = attribute.value;
        if (name == "xmlns" || name == "width" || name == "height") {
            // The intrinsic size: the icon is always scaled to the pixels it is given.
            continue;
        }
        if (name == "viewBox") {
            const auto box = numbers(value, 4, name);
            if (!box) {
                return Error(box.error());
            }
            drawing.view_box = QRectF((*box)[0], (*box)[1], (*box)[2], (*box)[3]);
            has_view_box = true;
        } else if (name == "fill") {
            // Any value other than "none" turns filling on. The colour itself is not kept, since
            // paint_icon takes its colour from the caller.
            drawing.filled = value != "none";
        } else if (name == "stroke") {
            drawing.stroked = value != "none";
        } else if (name == "stroke-width") {
            const auto width = number(value, name);
            if (!width) {
                return Error(width.error());
            }
            drawing.stroke_width = *width;
        } else if (name == "stroke-linecap" || name == "stroke-linejoin") {
            // paint_icon always draws round caps and joins, so no other value can be honoured.
            if (value != "round") {
                return Error(std::string(name) + " other than round: " + std::string(value));
            }
        } else {
            return Error("unsupported attribute " + std::string(name) + " on <svg>");
        }
    }
    // An empty view box, meaning a width or height of zero or less, is refused because paint_icon
    // divides by its width and height.
    if (!has_view_box || drawing.view_box.isEmpty()) {
        return Error("<svg> without a view box");
    }
    return {};
}

}  // namespace

std::expected<IconDrawing, std::string> read_icon_document(std::string_view svg) {
    TagReader reader(svg);
    // The root must be the first tag.
    const auto root = reader.next();
    if (!root) {
        return Error(root.error());
    }
    IconDrawing drawing;
    if (auto read = read_root(drawing, *root); !read) {
        return Error(read.error());
    }
    for (;;) {
        const auto tag = reader.next();
        if (!tag) {
            return Error(tag.error());
        }
        // Shapes cannot nest, so the only closing tag allowed is </svg>.
        if (tag->closing) {
            if (tag->name != "svg") {
                return Error("unexpected </" + std::string(tag->name) + ">");
            }
            break;
        }
        auto shape = read_shape(*tag);
        if (!shape) {
            return Error(shape.error());
        }
        drawing.shapes.push_back(std::move(*shape));
    }
    // Only space may follow </svg>.
    if (!reader.at_end()) {
        return Error("text after </svg>");
    }
    return drawing;
}

// Parses the embedded document for the kind again on every call.
std::expected<IconDrawing, std::string> icon_drawing(IconKind kind) {
    return read_icon_document(icon_svg(kind));
}

// A view-box point p lands at target.topLeft() + (p - view_box.topLeft()) * scale. Example: a 0 0
// 24 24 view box drawn into a 48 px square scales by 2, so the stroke width, which is in view-box
// units, doubles as well.
void paint_icon(QPainter& painter, const IconDrawing& drawing, const QRectF& target,
                const QColor& color) {
    // save and restore keep the transform, pen and brush from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(target.width() / drawing.view_box.width(),
                  target.height() / drawing.view_box.height());
    painter.translate(-drawing.view_box.topLeft());
    painter.setPen(drawing.stroked ? QPen(color, drawing.stroke_width, Qt::SolidLine, Qt::RoundCap,
                                          Qt::RoundJoin)
                                   : QPen(Qt::NoPen));
    painter.setBrush(drawing.filled ? QBrush(color) : QBrush(Qt::NoBrush));
    for (const QPainterPath& shape : drawing.shapes) {
        painter.drawPath(shape);
    }
    painter.restore();
}

}  // namespace tidewell::ui
