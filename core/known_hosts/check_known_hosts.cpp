/*
 * Decides whether a presented host key is trusted by looking it up in a known_hosts file and
 * recording it on first sight. The key text is trimmed and shape-checked, and the file is read
 * whole. find_host_key's verdict on the lookup name is then returned. Only an Unknown verdict
 * leads on to appending, and only for a name that recordable_name accepts.
 */
#include "core/known_hosts/check_known_hosts.hpp"

#include "core/base/base64.hpp"
#include "core/base/text_conversion.hpp"
#include "core/known_hosts/known_hosts_file.hpp"
#include "core/known_hosts/known_hosts_text.hpp"
#include "core/known_hosts/unicode_space.hpp"
#include "core/platform/paths.hpp"

namespace tidewell::known_hosts {

namespace {

// True for non-empty text with no control byte, space or DEL; bytes above 0x7F pass.
bool is_visible_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7F) {
            return false;
        }
    }
    return !text.empty();
}

// "<type> <base64>" as a server key renders: anything else is refused before it can
// match a line or be written.
bool well_formed_key(std::string_view key_text) {
    // The first space splits the type from the blob, so any second space lands in the blob and
    // fails it.
    const std::size_t space = key_text.find(' ');
    if (space == std::string_view::npos) {
        return false;
    }
    const std::string_view blob = key_text.substr(space + 1);
    return is_visible_ascii(key_text.substr(0, space)) && is_visible_ascii(blob) &&
           decode_base64(blob).has_value();
}

// Whether "<name> <key>" reads back as one line that admits exactly this name. A name from
// a form or a profile must not smuggle in a line break, a second host, a wildcard or a
// marker.
bool recordable_name(std::string_view lookup_name) {
    if (lookup_name.empty() || lookup_name.find_first_of(",*?") != std::string_view::npos ||
        std::string_view("!#@|").find(lookup_name.front()) != std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < lookup_name.size(); ++i) {
        const auto c = static_cast<unsigned char>(lookup_name[i]);
        // Any space that space_length_at finds, not only control bytes, makes the name
        // unrecordable.
        if (c < 0x20 || c == 0x7F || space_length_at(lookup_name, i) > 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string known_hosts_name(std::string_view host, std::uint16_t port) {
    if (port == 22) {
        return std::string(host);
    }
    // Host "srv" on port 2222 gives "[srv]:2222"; on port 22 it gives just "srv".
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

std::filesystem::path user_known_hosts_path() {
    const std::string home = platform::home_dir().value_or("/");
    return path_from_utf8(home) / ".ssh" / "known_hosts";
}

HostKeyStatus check_known_hosts(std::string_view host, std::uint16_t port,
                                std::string_view key_text) {
    return check_known_hosts(user_known_hosts_path(), host, port, key_text);
}

HostKeyStatus check_known_hosts(const std::filesystem::path& known_hosts_file,
                                std::string_view host, std::uint16_t port,
                                std::string_view key_text) {
    const std::string lookup_name = known_hosts_name(host, port);
    const std::string_view key = trim_space(key_text);
    // Checked before the file is read, so a malformed key can neither match an existing line nor
    // be written. The status is AppendFailed even though no append was tried.
    if (!well_formed_key(key)) {
        return HostKeyStatus::AppendFailed;
    }
    const std::string text = read_known_hosts_file(known_hosts_file);
    switch (find_host_key(text, lookup_name, key)) {
        case KeyFinding::Revoked:
            return HostKeyStatus::Revoked;
        case KeyFinding::Known:
            return HostKeyStatus::Known;
        case KeyFinding::Changed:
            return HostKeyStatus::Changed;
        case KeyFinding::Unknown:
            break;
    }
    // The name is vetted only before writing, so an unrecordable name can still come out Known,
    // Changed or Revoked from lines already in the file.
    if (!recordable_name(lookup_name)) {
        return HostKeyStatus::AppendFailed;
    }
    const std::string line = lookup_name + " " + std::string(key) + "\n";
    return append_known_hosts_line(known_hosts_file, line) ? HostKeyStatus::Added
                                                           : HostKeyStatus::AppendFailed;
}

}  // namespace tidewell::known_hosts
