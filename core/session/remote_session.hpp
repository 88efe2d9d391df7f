#pragma once

#include <memory>

namespace tidewell {

class SftpClient;
class SshConnection;

// One open connection: its SFTP client and, when it runs over SSH, the connection through
// which command channels are opened. Shared by a tab and every task started for it; the
// connection ends when the SFTP client is closed or the last holder lets go.
struct RemoteSession {
    std::shared_ptr<SftpClient> sftp;
    std::shared_ptr<SshConnection> connection;  // null when SFTP runs over a bare stream
};

using SessionPtr = std::shared_ptr<const RemoteSession>;

}  // namespace tidewell
