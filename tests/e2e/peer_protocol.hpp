#pragma once

// The peer broker's protocol: one JSON object per line each way over loopback TCP. A
// connection first asks for a server ({"start": {"sshd_config": [...], "populate_home": b}})
// and gets its facts or {"error": text}; then any of {"log_count": needle} -> {"count": n},
// {"kill_sessions": true} -> {}, {"give": path} -> {}, {"mode": path in the home folder}
// -> {"mode": bits}, {"unknown_key": name} -> {"private_path",
// "public_line"}. Closing the connection stops the server and removes its account.

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace tidewell::e2e {

struct ServerFacts {
    std::string host;
    std::uint16_t port = 0;
    std::string user;
    std::string password;
    std::string key_path;
    std::string key_public_line;
    std::string home;
    std::string host_key;
};

inline nlohmann::json to_json(const ServerFacts& facts) {
    return {{"host", facts.host},         {"port", facts.port},
            {"user", facts.user},         {"password", facts.password},
            {"key_path", facts.key_path}, {"key_public_line", facts.key_public_line},
            {"home", facts.home},         {"host_key", facts.host_key}};
}

inline std::expected<ServerFacts, std::string> server_facts(const nlohmann::json& json) {
    if (json.contains("error")) {
        return std::unexpected(json.value("error", std::string("broker error")));
    }
    try {
        return ServerFacts{
            json.at("host").get<std::string>(),     json.at("port").get<std::uint16_t>(),
            json.at("user").get<std::string>(),     json.at("password").get<std::string>(),
            json.at("key_path").get<std::string>(), json.at("key_public_line").get<std::string>(),
            json.at("home").get<std::string>(),     json.at("host_key").get<std::string>()};
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("malformed broker answer: ") + e.what());
    }
}

}  // namespace tidewell::e2e
