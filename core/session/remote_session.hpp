#pragma once

#include <memory>

#include "core/sftp/sftp_client.hpp"
#include "core/ssh/ssh_connection.hpp"

namespace tidewell::session {

// One open connection: its SFTP client and, when it runs over SSH, the connection through
// which command channels are opened. Shared by a tab and every task started for it; the
// connection ends when the SFTP client is closed or the last holder lets go.
struct RemoteSession {
    std::shared_ptr<sftp::SftpClient> sftp;
    std::shared_ptr<ssh::SshConnection> connection;  // null when SFTP runs over a bare stream
};

using SessionPtr = std::shared_ptr<const RemoteSession>;

}  // namespace tidewell::session
