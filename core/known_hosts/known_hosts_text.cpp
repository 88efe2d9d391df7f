/*
 * Turns known_hosts text into entries and decides what the file says about one presented key.
 * known_hosts_lines cuts the text into lines, and parse_known_hosts_line reduces each line to a
 * revoked flag, host patterns, key type and base64 key. find_host_key then scans every parsed line
 * whose patterns apply to the name, collects revoked, exact and same-type hits, and ranks them
 * only at the end. All results are views into the caller's text, so that text must outlive them.
 */
#include "core/known_hosts/known_hosts_text.hpp"

#include "core/known_hosts/host_pattern.hpp"
#include "core/known_hosts/unicode_space.hpp"

namespace tidewell::known_hosts {

namespace {

// The line after `marker` when the marker stands alone as the first word.
std::optional<std::string_view> after_marker(std::string_view line, std::string_view marker) {
    // White space must follow the marker directly, so "@revokedx" is no marker. A bare "@revoked"
    // is no marker either, because there is nothing past its end and the length there is 0.
    if (!line.starts_with(marker) || space_length_at(line, marker.size()) == 0) {
        return std::nullopt;
    }
    return trim_space_start(line.substr(marker.size()));
}

// Splits at runs of white space; no empty fields.
std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Skips the run of white space before each field. When the text ends in white space, pos
        // reaches the end and no empty field is pushed.
        while (std::size_t length = space_length_at(text, pos)) {
            pos += length;
        }
        const std::size_t start = pos;
        while (pos < text.size() && space_length_at(text, pos) == 0) {
            ++pos;
        }
        if (pos > start) {
            fields.push_back(text.substr(start, pos - start));
        }
    }
    return fields;
}

}  // namespace

std::vector<std::string_view> known_hosts_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a CR directly before an LF is dropped. A last line without an LF keeps its CR,
        // which the later trim removes as white space.
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        // When the text ends in LF, nothing remains after this, so no empty last line is produced;
        // empty input yields no lines at all.
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<KnownHostsLine> parse_known_hosts_line(std::string_view line) {
    line = trim_space(line);
    if (line.empty() || line.starts_with('#')) {
        return std::nullopt;
    }
    KnownHostsLine entry;
    // OpenSSH accepts any blank after a marker; a tab after "@revoked" must not turn a
    // revocation into a line that is silently ignored.
    if (after_marker(line, "@cert-authority")) {
        return std::nullopt;
    }
    if (auto rest = after_marker(line, "@revoked")) {
        entry.revoked = true;
        line = *rest;
    }
    const std::vector<std::string_view> fields = split_fields(line);
    // Host list, key type and key are required; any fourth field, such as a comment, is ignored.
    if (fields.size() < 3) {
        return std::nullopt;
    }
    std::string_view hosts = fields[0];
    while (true) {
        const std::size_t comma = hosts.find(',');
        // Each comma-separated pattern is trimmed, and an empty one is kept: "a,,b" gives "a", "",
        // "b".
        entry.patterns.push_back(trim_space(hosts.substr(0, comma)));
        if (comma == std::string_view::npos) {
            break;
        }
        hosts.remove_prefix(comma + 1);
    }
    entry.key_type = fields[1];
    entry.key_base64 = fields[2];
    return entry;
}

KeyFinding find_host_key(std::string_view file_text, std::string_view lookup_name,
                         std::string_view key_text) {
    // With no space in key_text, find returns npos and the whole text counts as the type.
    const std::string_view key_type = key_text.substr(0, key_text.find(' '));
    bool revoked_hit = false;
    bool known_hit = false;
    bool mismatch = false;
    for (std::string_view raw : known_hosts_lines(file_text)) {
        const auto entry = parse_known_hosts_line(raw);
        if (!entry || !host_patterns_apply(entry->patterns, lookup_name)) {
            continue;
        }
        // Exact "<type> <base64>" match. For example, type "ssh-ed25519" (11 bytes) and key "AAAA"
        // need a key_text of 16 bytes with a space at index 11.
        const bool same_key =
            key_text.size() == entry->key_type.size() + 1 + entry->key_base64.size() &&
            key_text.starts_with(entry->key_type) && key_text[entry->key_type.size()] == ' ' &&
            key_text.ends_with(entry->key_base64);
        // A revoked line counts only for the exact key. A revoked line for a different key neither
        // hits nor counts as a mismatch.
        if (entry->revoked) {
            revoked_hit = revoked_hit || same_key;
        } else if (same_key) {
            known_hit = true;
        } else if (entry->key_type == key_type) {
            mismatch = true;
        }
    }
    // Every line is read before ranking, so a revocation later in the file still beats an earlier
    // known entry.
    if (revoked_hit) {
        return KeyFinding::Revoked;
    }
    if (known_hit) {
        return KeyFinding::Known;
    }
    return mismatch ? KeyFinding::Changed : KeyFinding::Unknown;
}

}  // namespace tidewell::known_hosts
