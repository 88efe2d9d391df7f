/*
 * Builds text that other programs parse: PowerShell single-quoted literals and a script that makes
 * a shortcut from them, and Desktop Entry values and a whole launcher entry.
 * powershell_shortcut_script passes each path through powershell_single_quoted. desktop_entry
 * passes the program path through desktop_exec_argument, which quotes it and then hands the result
 * to desktop_entry_string; the icon and working folder go straight to desktop_entry_string. No
 * function keeps state, so they can be called in any order.
 */
#include "core/platform/shortcut_text.hpp"

#include <array>

namespace tidewell::platform {

std::string powershell_single_quoted(std::string_view text) {
    // U+2018 LEFT, U+2019 RIGHT, U+201A LOW-9 and U+201B REVERSED-9 SINGLE QUOTATION MARK.
    static constexpr std::array<std::string_view, 4> typographic{"\xE2\x80\x98", "\xE2\x80\x99",
                                                                 "\xE2\x80\x9A", "\xE2\x80\x9B"};
    std::string quoted;
    // A lower bound only: escaping can only lengthen the text.
    quoted.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Example: "it's" becomes "it''s", which PowerShell reads back as "it's".
        if (text[i] == '\'') {
            quoted += "''";
            ++i;
            continue;
        }
        bool doubled = false;
        for (std::string_view mark : typographic) {
            // Each mark is three bytes, so a lone or partial byte matches none and falls through
            // to a plain copy below.
            if (text.substr(i).starts_with(mark)) {
                // The mark is written twice for the same reason as the ASCII quote: PowerShell
                // reads a doubled quote as one literal quote.
                quoted.append(mark).append(mark);
                i += mark.size();
                doubled = true;
                break;
            }
        }
        if (!doubled) {
            quoted += text[i++];
        }
    }
    return quoted;
}

std::string powershell_shortcut_script(std::string_view shortcut_path,
                                       std::string_view program_path,
                                       std::string_view working_dir) {
    // Backslashes need no escaping inside PowerShell single quotes, so a path such as C:\O'Neil is
    // emitted as 'C:\O''Neil'.
    return "$ws = New-Object -ComObject WScript.Shell; $sc = $ws.CreateShortcut('" +
           powershell_single_quoted(shortcut_path) + "'); $sc.TargetPath = '" +
           powershell_single_quoted(program_path) + "'; $sc.WorkingDirectory = '" +
           powershell_single_quoted(working_dir) +
           "'; $sc.Description = 'Modern SFTP Client'; $sc.Save()";
}

std::string desktop_entry_string(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    // A leading space would be taken as padding around "=".
    if (!escaped.empty() && escaped.front() == ' ') {
        escaped.replace(0, 1, "\\s");
    }
    return escaped;
}

std::string desktop_exec_argument(std::string_view text) {
    // Quoting comes first and string escaping second, because readers undo them in the
    // opposite order: a literal backslash therefore ends up as four.
    std::string quoted = "\"";
    for (char c : text) {
        // Example: the input a\b"%c becomes "a\\b\"%%c" here, and desktop_entry_string then
        // doubles every backslash, giving "a\\\\b\\\"%%c".
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';  // field codes start with "%"
        }
        quoted += c;
    }
    quoted += '"';
    return desktop_entry_string(quoted);
}

std::string desktop_entry(std::string_view program_path, std::string_view icon_path,
                          std::string_view working_dir) {
    // Exec, Icon and Path are the only lines built from caller text, and each goes through an
    // escaping function; the other lines are fixed.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tidewell\n"
           "Comment=Modern SFTP Client\n"
           "Exec=" +
           desktop_exec_argument(program_path) +
           "\n"
           "Icon=" +
           desktop_entry_string(icon_path) +
           "\n"
           "Path=" +
           desktop_entry_string(working_dir) +
           "\n"
           "Terminal=false\n"
           "Categories=Network;FileTransfer;\n";
}

}  // namespace tidewell::platform
