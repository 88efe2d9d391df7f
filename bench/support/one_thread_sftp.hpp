#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tidewell::bench {

// The transfer model with nothing around it: one thread speaks SFTP with blocking reads and
// writes, one request in flight (READs of 261120 bytes; 256 KiB upload chunks sent as WRITEs
// of at most 261120 bytes, each waiting for its status), a DATA reply read straight into the
// file buffer, the local file read and written on the same thread. Over SSH it uses a blocking
// libssh channel with TCP_NODELAY on the socket; without SSH it talks to a sftp-server child
// started and spoken to by our own process transport's platform calls.
// It shows what that model can reach on this machine.
class OneThreadSftp {
  public:
    struct SshParams {
        std::string host;
        int port = 22;
        std::string user;
        std::string key_path;
        std::string known_hosts_path;  // the server's key must be in it
    };
    static std::optional<OneThreadSftp> connect(const SshParams& params);
    // A session on a fresh `server` child (e.g. /usr/lib/openssh/sftp-server); it ends with the
    // last copy of the returned value.
    static std::optional<OneThreadSftp> spawn(const std::string& server);

    bool download(const std::string& remote, const std::string& local);
    bool upload(const std::string& local, const std::string& remote);

    struct Transport;
    struct Session;

  private:
    std::shared_ptr<Session> session_;
};

}  // namespace tidewell::bench
