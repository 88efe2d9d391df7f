#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tidewell::known_hosts {

// One entry of a known_hosts file as the check reads it. Views point into the file text.
struct KnownHostsLine {
    bool revoked = false;                    // "@revoked" marker
    std::vector<std::string_view> patterns;  // host patterns, in file order
    std::string_view key_type;
    std::string_view key_base64;
};

// The file's lines split at LF, a CR before the LF dropped; a last line without LF counts.
std::vector<std::string_view> known_hosts_lines(std::string_view text);

// One line through the grammar; nothing for blank, comment, @cert-authority and short
// lines. Any blank may follow a marker.
std::optional<KnownHostsLine> parse_known_hosts_line(std::string_view line);

// What a whole file says about one presented key.
enum class KeyFinding { Known, Revoked, Changed, Unknown };

// Evaluates every applicable line: a revoked hit beats a known hit, which beats a
// mismatch of the same key type. `key_text` is "<type> <base64>".
KeyFinding find_host_key(std::string_view file_text, std::string_view lookup_name,
                         std::string_view key_text);

}  // namespace tidewell::known_hosts
