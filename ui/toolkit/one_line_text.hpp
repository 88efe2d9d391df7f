#pragma once

#include <QString>

namespace tidewell::ui {

// `text` with its control characters written as escapes (\n, \r, \t, \x1B, \u2028 and the
// like), so a name or message that holds them draws on one line, whole, instead of breaking
// inside a row one line high. The bidirectional controls (U+202A-U+202E, U+2066-U+2069) are
// escaped too, so a name cannot draw as another. With `keep_line_feeds`, line feeds stay (texts
// that wrap).
QString one_line(const QString& text, bool keep_line_feeds = false);

}  // namespace tidewell::ui
