// interop_connect_probe HOST PORT USER PASSWORD: one password connect (known_hosts under
// $HOME), then "connected DIR" or "failed: TEXT" on stdout; exit status 0 only when connected.
#include <cstdio>
#include <string>

#include "core/session/connect.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD\n", argv[0]);
        return 2;
    }
    tidewell::ssh::ConnectParams params;
    params.host = argv[1];
    params.port = static_cast<std::uint16_t>(std::stoi(argv[2]));
    params.username = argv[3];
    params.credentials = tidewell::ssh::Credentials{tidewell::ssh::Credentials::Password{argv[4]}};
    auto opened = tidewell::session::connect_task(params, std::nullopt);
    if (!opened) {
        std::printf("failed: %s\n", opened.error().c_str());
        return 1;
    }
    std::printf("connected %s\n", opened->directory.c_str());
    tidewell::session::disconnect(*opened->session);
    return 0;
}
