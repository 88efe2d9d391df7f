// known_hosts lines and whole files. The input is: host, LF, key text ("<type> <base64>"),
// LF, port, LF, then the file. Checks that every parsed field lies inside its line, that a
// glob matches itself, that Base64 the reader takes is exactly what an encoder writes back,
// and that a key the check records is found as known by the next check. (Whether a check
// answers right is for the tests: comparing with its own lookup would only restate it.)
#include <openssl/evp.h>

#include <unistd.h>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/base64.hpp"
#include "core/known_hosts/check_known_hosts.hpp"
#include "core/known_hosts/host_pattern.hpp"
#include "core/known_hosts/known_hosts_text.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace tidewell;
using namespace tidewell::known_hosts;

namespace {

std::string_view take_line(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

bool inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

std::string encode_base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

const std::filesystem::path& scratch_file() {
    static const std::filesystem::path file = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("tidewell-fuzz-known-hosts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "known_hosts";
    }();
    return file;
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::as_text(data, size);
    const std::string_view host = take_line(rest);
    const std::string_view key_text = take_line(rest);
    const std::string_view port_text = take_line(rest);
    const std::string_view file = rest;
    std::uint16_t port = 22;
    std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);

    // Globs cost pattern x text; keep them to what a real line holds.
    if (host.size() < 256 && key_text.size() < 256) {
        fuzz::check(wildcard_match(host, host), "a glob matches its own text");
        fuzz::check(wildcard_match("*", host), "* matches everything");
        (void)wildcard_match(host, key_text);
    }
    const std::string name = known_hosts_name(host, port);
    for (std::string_view line : known_hosts_lines(file)) {
        fuzz::check(line.find('\n') == std::string_view::npos, "lines hold no line break");
        auto parsed = parse_known_hosts_line(line);
        if (!parsed) {
            continue;
        }
        fuzz::check(!parsed->patterns.empty(), "an entry names a host");
        fuzz::check(inside(parsed->key_type, line) && inside(parsed->key_base64, line),
                    "key fields lie in their line");
        for (std::string_view pattern : parsed->patterns) {
            fuzz::check(inside(pattern, line), "patterns lie in their line");
        }
        (void)host_patterns_apply(parsed->patterns, name);
        if (auto decoded = decode_base64(parsed->key_base64)) {
            fuzz::check(encode_base64(*decoded) == parsed->key_base64,
                        "accepted Base64 is the canonical encoding");
        }
    }
    write_file(scratch_file(), file);
    const HostKeyStatus status = check_known_hosts(scratch_file(), host, port, key_text);
    if (status == HostKeyStatus::Added) {
        fuzz::check(check_known_hosts(scratch_file(), host, port, key_text) == HostKeyStatus::Known,
                    "a recorded key is known at the next check");
    }
    return 0;
}
