#include "ui/toolkit/one_line_text.hpp"

#include <algorithm>

namespace tidewell::ui {

namespace {

bool breaks_line(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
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
        return breaks_line(c) && !(keep_line_feeds && c == QLatin1Char('\n'));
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
