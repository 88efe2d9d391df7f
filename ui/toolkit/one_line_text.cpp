/*
 * Escapes the characters that would break a drawn single line or reorder it. one_line first scans
 * with none_of and returns the input unchanged when nothing needs escaping. Otherwise it rebuilds
 * the string, replacing each such character through escape.
 */
#include "ui/toolkit/one_line_text.hpp"

#include <algorithm>

namespace tidewell::ui {

namespace {

// Bidirectional embeddings, overrides and isolates reorder the characters after them, so
// "gpj.exe" with an override in front draws as "exe.jpg": a name could pass for another.
bool reorders_text(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool needs_escape(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator || reorders_text(c);
}

QString escape(QChar c) {
    switch (c.unicode()) {
        case '\n':
            return QStringLiteral("\\n");
        case '\r':
            return QStringLiteral("\\r");
        case '\t':
            return QStringLiteral("\\t");
        default:
            break;
    }
    const bool byte = c.unicode() < 0x100;
    const QString hex = QString::number(c.unicode(), 16).toUpper();
    return (byte ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
           hex.rightJustified(byte ? 2 : 4, QLatin1Char('0'));
}

}  // namespace

QString one_line(const QString& text, bool keep_line_feeds) {
    const auto escaped = [keep_line_feeds](QChar c) {
        // keep_line_feeds spares only \n; \r and the line and paragraph separators are still
        // escaped.
        return needs_escape(c) && !(keep_line_feeds && c == QLatin1Char('\n'));
    };
    if (std::none_of(text.begin(), text.end(), escaped)) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (escaped(c)) {
            out += escape(c);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace tidewell::ui
