/*
 * Speaks SFTP version 3 over a blocking byte transport, which is either a libssh channel or a
 * spawned server child, with one request outstanding at a time. connect or spawn wraps a Transport
 * in a Session and runs the INIT/VERSION exchange before handing out the value. download and
 * upload then open a handle, loop over READ or WRITE requests, each followed by its reply, and
 * close the handle. Packets are built with big-endian helpers: a 4-byte length, a type byte, a
 * 4-byte request id, then the fields. Replies are read in the order the requests were sent, and
 * their ids are not checked.
 */
#include "bench/support/one_thread_sftp.hpp"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <span>
#include <vector>

#include "core/platform/child_process.hpp"

namespace tidewell::bench {

namespace {

// Largest data length asked for in one READ or sent in one WRITE; receive also caps any reply's
// length at this plus 1024.
constexpr std::uint32_t REQUEST_BYTES = 261120;
// Size of each local read during upload; since it exceeds REQUEST_BYTES, a full 262144-byte chunk
// goes out as one WRITE of 261120 and one of 1024.
constexpr std::size_t CHUNK_BYTES = 262144;
// SFTP packet type codes used here, both requests and the replies to them.
constexpr std::uint8_t FXP_INIT = 1, FXP_VERSION = 2, FXP_OPEN = 3, FXP_CLOSE = 4, FXP_READ = 5,
                       FXP_WRITE = 6, FXP_STATUS = 101, FXP_HANDLE = 102, FXP_DATA = 103;
// Open flags for FXP_OPEN, combined with bitwise or.
constexpr std::uint32_t FXF_READ = 1, FXF_WRITE = 2, FXF_CREAT = 8, FXF_TRUNC = 16;

// Appends v most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// A 64-bit value as two big-endian 32-bit halves, high half first, which is how SFTP encodes file
// offsets.
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v >> 32));
    put32(out, static_cast<std::uint32_t>(v));
}

// SFTP string: a 32-bit length followed by the raw bytes, with no terminator.
void put_string(std::vector<std::uint8_t>& out, const std::string& s) {
    put32(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// The caller must make sure four bytes are readable at p.
std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// Reads until `into` is full; `read` returns what one call got, 0 or less at the end.
template <class Read>
bool fill(void* into, std::size_t length, Read read) {
    auto* at = static_cast<std::byte*>(into);
    while (length > 0) {
        // A short read just advances `at` and loops; asking for 9 bytes and getting 4 then 5 takes
        // two calls.
        const long got = read(at, length);
        if (got <= 0) {
            return false;
        }
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

// Blocking bytes both ways.
struct OneThreadSftp::Transport {
    // Implementations release their connection in the destructor, so destroying Session's
    // unique_ptr ends the link.
    virtual ~Transport() = default;
    virtual bool write_all(const void* data, std::size_t length) = 0;
    virtual bool read_exactly(void* into, std::size_t length) = 0;
};

namespace {

// Owns both the libssh session and the channel once it is constructed, and tears them down
// together.
class ChannelTransport final : public OneThreadSftp::Transport {
  public:
    ChannelTransport(ssh_session session, ssh_channel channel)
        : session_(session), channel_(channel) {}
    // The channel is closed and freed before the session that created it is disconnected and
    // freed.
    ~ChannelTransport() override {
        ssh_channel_close(channel_);
        ssh_channel_free(channel_);
        ssh_disconnect(session_);
        ssh_free(session_);
    }
    bool write_all(const void* data, std::size_t length) override {
        // A single ssh_channel_write call, which succeeds only if it reports the whole length as
        // written.
        return ssh_channel_write(channel_, data, static_cast<std::uint32_t>(length)) ==
               static_cast<int>(length);
    }
    bool read_exactly(void* into, std::size_t length) override {
        return fill(into, length, [&](std::byte* at, std::size_t n) -> long {
            // The final 0 reads the channel's standard stream rather than its stderr stream.
            return ssh_channel_read(channel_, at, static_cast<std::uint32_t>(n), 0);
        });
    }

  private:
    ssh_session session_;
    ssh_channel channel_;
};

// Our own process transport's child and socket, read and written on this thread.
class ChildTransport final : public OneThreadSftp::Transport {
  public:
    explicit ChildTransport(platform::ChildProcess child) : child_(child) {}
    ~ChildTransport() override {
        platform::end_child_input(child_);  // the server ends at the end of its input
        platform::reap_child(child_);
    }
    bool write_all(const void* data, std::size_t length) override {
        return platform::write_child(child_, std::span(static_cast<const std::byte*>(data), length))
            .has_value();
    }
    bool read_exactly(void* into, std::size_t length) override {
        return fill(into, length, [&](std::byte* at, std::size_t n) {
            return platform::read_child(child_, at, n);
        });
    }

  private:
    platform::ChildProcess child_;
};

}  // namespace

// OneThreadSftp holds this through a shared_ptr, so every copy of a OneThreadSftp drives the same
// connection and id counter.
struct OneThreadSftp::Session {
    std::unique_ptr<Transport> transport;
    // Incremented for each request; each id is sent with its request, but replies are not compared
    // against it.
    std::uint32_t next_id = 1;

    // The length prefix counts body plus bulk, so a WRITE's data can follow in a second write
    // without being copied into head.
    bool send(const std::vector<std::uint8_t>& body, const void* bulk = nullptr,
              std::uint32_t bulk_length = 0) {
        std::vector<std::uint8_t> head;
        put32(head, static_cast<std::uint32_t>(body.size()) + bulk_length);
        head.insert(head.end(), body.begin(), body.end());
        return transport->write_all(head.data(), head.size()) &&
               (bulk_length == 0 || transport->write_all(bulk, bulk_length));
    }

    // A whole reply into `packet`; a DATA reply's data straight into `data` instead.
    bool receive(std::vector<std::uint8_t>& packet, std::uint8_t* data = nullptr,
                 std::uint32_t* data_length = nullptr) {
        std::uint8_t length_bytes[4];
        if (!transport->read_exactly(length_bytes, 4)) {
            return false;
        }
        const std::uint32_t length = get32(length_bytes);
        // Rejects replies shorter than 9 bytes (type, id, one 4-byte field) or longer than
        // REQUEST_BYTES + 1024 before any buffer is sized.
        if (length < 9 || length > REQUEST_BYTES + 1024) {
            return false;
        }
        // These 9 bytes hold the type, the id and, for STATUS, HANDLE or DATA, the 4-byte field at
        // offset 5.
        packet.resize(9);
        if (!transport->read_exactly(packet.data(), 9)) {
            return false;
        }
        if (data != nullptr && packet[0] == FXP_DATA) {
            *data_length = get32(&packet[5]);
            // A DATA packet must be exactly 9 bytes plus its data; a full reply to a 261120-byte
            // READ has length 261129.
            return *data_length <= REQUEST_BYTES && length == 9 + *data_length &&
                   transport->read_exactly(data, *data_length);
        }
        // Any other reply is read whole, with the rest placed after the 9 bytes already read.
        packet.resize(length);
        return transport->read_exactly(packet.data() + 9, length - 9);
    }

    // The VERSION reply is read here rather than through receive, because its length can be as
    // small as 5 (type plus version), which receive would reject.
    bool start() {
        std::vector<std::uint8_t> init{FXP_INIT};
        put32(init, 3);
        std::uint8_t length_bytes[4];
        if (!send(init) || !transport->read_exactly(length_bytes, 4)) {
            return false;
        }
        std::vector<std::uint8_t> version(get32(length_bytes));
        // Any extension data after the version is read and ignored.
        return !version.empty() && version.size() < 65536 &&
               transport->read_exactly(version.data(), version.size()) && version[0] == FXP_VERSION;
    }

    // Returns the handle bytes from a HANDLE reply: the length sits at offset 5 and the bytes
    // start at offset 9. A STATUS or any other reply gives nullopt.
    std::optional<std::string> open(const std::string& path, std::uint32_t flags) {
        std::vector<std::uint8_t> body{FXP_OPEN};
        put32(body, next_id++);
        put_string(body, path);
        put32(body, flags);
        put32(body, 0);  // no attributes
        std::vector<std::uint8_t> reply;
        if (!send(body) || !receive(reply) || reply[0] != FXP_HANDLE) {
            return std::nullopt;
        }
        return std::string(reply.begin() + 9, reply.begin() + 9 + get32(&reply[5]));
    }

    bool close(const std::string& handle) {
        std::vector<std::uint8_t> body{FXP_CLOSE};
        put32(body, next_id++);
        put_string(body, handle);
        std::vector<std::uint8_t> reply;
        // Succeeds only on a STATUS reply whose code is 0.
        return send(body) && receive(reply) && reply[0] == FXP_STATUS && get32(&reply[5]) == 0;
    }
};

// Connects, checks the host key against the given known_hosts file, authenticates with the key
// file and opens the sftp subsystem. Each failure is printed to stderr and yields nullopt.
std::optional<OneThreadSftp> OneThreadSftp::connect(const SshParams& params) {
    ssh_session s = ssh_new();
    // fail frees s, so it is only used while s is not yet owned by a ChannelTransport.
    auto fail = [&](const std::string& why) -> std::optional<OneThreadSftp> {
        std::cerr << "one-thread sftp: " << why << "\n";
        ssh_free(s);
        return std::nullopt;
    };
    const int port = params.port;
    const int no = 0;
    ssh_options_set(s, SSH_OPTIONS_HOST, params.host.c_str());
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s, SSH_OPTIONS_USER, params.user.c_str());
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, params.known_hosts_path.c_str());
    // Stops libssh from reading ssh config files, so only the options set here apply.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    if (ssh_connect(s) != SSH_OK) {
        return fail(ssh_get_error(s));
    }
    const int one = 1;
    // Disables Nagle's algorithm so small request packets are sent at once rather than held back.
    setsockopt(ssh_get_fd(s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (ssh_session_is_known_server(s) != SSH_KNOWN_HOSTS_OK) {
        return fail("the server's key is not the known one");
    }
    ssh_key key = nullptr;
    // The three null arguments mean no passphrase and no callbacks.
    if (ssh_pki_import_privkey_file(params.key_path.c_str(), nullptr, nullptr, nullptr, &key) !=
        SSH_OK) {
        return fail("cannot read " + params.key_path);
    }
    const int auth = ssh_userauth_publickey(s, nullptr, key);
    // The key is freed whether or not authentication succeeded.
    ssh_key_free(key);
    if (auth != SSH_AUTH_SUCCESS) {
        return fail(ssh_get_error(s));
    }
    ssh_channel channel = ssh_channel_new(s);
    if (channel == nullptr || ssh_channel_open_session(channel) != SSH_OK ||
        ssh_channel_request_subsystem(channel, "sftp") != SSH_OK) {
        if (channel != nullptr) {
            ssh_channel_free(channel);
        }
        return fail(ssh_get_error(s));
    }
    auto session = std::make_shared<Session>();
    // From here the transport owns s and channel; if start fails, destroying session closes them,
    // which is why fail is not called.
    session->transport = std::make_unique<ChannelTransport>(s, channel);
    if (!session->start()) {
        std::cerr << "one-thread sftp: no SFTP version from the server\n";
        return std::nullopt;
    }
    OneThreadSftp opened;
    opened.session_ = std::move(session);
    return opened;
}

std::optional<OneThreadSftp> OneThreadSftp::spawn(const std::string& server) {
    // Started with an empty argument list.
    auto child = platform::start_child(server, {});
    if (!child) {
        std::cerr << "one-thread sftp: " << child.error() << "\n";
        return std::nullopt;
    }
    auto session = std::make_shared<Session>();
    session->transport = std::make_unique<ChildTransport>(*child);
    // On failure, destroying session runs the ChildTransport destructor, which ends the child's
    // input and reaps it.
    if (!session->start()) {
        return std::nullopt;
    }
    OneThreadSftp opened;
    opened.session_ = std::move(session);
    return opened;
}

// Reads the remote file in REQUEST_BYTES READs, each waiting for its reply, and writes every DATA
// payload to local. offset advances by what actually arrived, so a 100000-byte file gives one DATA
// of 100000, then a READ at 100000 answered with STATUS 1.
bool OneThreadSftp::download(const std::string& remote, const std::string& local) {
    Session& s = *session_;
    auto handle = s.open(remote, FXF_READ);
    if (!handle) {
        return false;
    }
    const int out = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If the local open fails, the loop never runs but the remote handle is still closed.
    bool ok = out >= 0;
    std::vector<std::uint8_t> buffer(REQUEST_BYTES);
    std::vector<std::uint8_t> reply;
    for (std::uint64_t offset = 0; ok;) {
        std::vector<std::uint8_t> body{FXP_READ};
        put32(body, s.next_id++);
        put_string(body, *handle);
        put64(body, offset);
        put32(body, REQUEST_BYTES);
        std::uint32_t got = 0;
        if (!s.send(body) || !s.receive(reply, buffer.data(), &got)) {
            ok = false;
            break;
        }
        if (reply[0] != FXP_DATA) {
            ok = reply[0] == FXP_STATUS && get32(&reply[5]) == 1;  // end of file
            break;
        }
        ok = ::write(out, buffer.data(), got) == static_cast<ssize_t>(got);
        offset += got;
    }
    if (out >= 0) {
        ::close(out);
    }
    // Close is attempted even after a failure; the result is true only if both the transfer and
    // the close succeeded.
    return s.close(*handle) && ok;
}

// Reads the local file in CHUNK_BYTES pieces and sends each as WRITEs of at most REQUEST_BYTES,
// waiting for STATUS 0 after every WRITE. A 300000-byte file is read as 262144 then 37856 and sent
// as WRITEs of 261120, 1024 and 37856 at offsets 0, 261120 and 262144.
bool OneThreadSftp::upload(const std::string& local, const std::string& remote) {
    Session& s = *session_;
    auto handle = s.open(remote, FXF_WRITE | FXF_CREAT | FXF_TRUNC);
    if (!handle) {
        return false;
    }
    const int in = ::open(local.c_str(), O_RDONLY);
    bool ok = in >= 0;
    std::vector<std::uint8_t> buffer(CHUNK_BYTES);
    std::vector<std::uint8_t> reply;
    for (std::uint64_t offset = 0; ok;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            // A read of 0 is end of file and finishes the upload successfully, while -1 fails it.
            ok = got == 0;
            break;
        }
        for (std::uint32_t done = 0; ok && done < static_cast<std::uint32_t>(got);) {
            const std::uint32_t n = std::min(REQUEST_BYTES, static_cast<std::uint32_t>(got) - done);
            std::vector<std::uint8_t> body{FXP_WRITE};
            put32(body, s.next_id++);
            put_string(body, *handle);
            put64(body, offset);
            put32(body, n);
            // The payload is passed as bulk, so send writes it straight from buffer after the
            // header.
            ok = s.send(body, buffer.data() + done, n) && s.receive(reply) &&
                 reply[0] == FXP_STATUS && get32(&reply[5]) == 0;
            offset += n;
            done += n;
        }
    }
    if (in >= 0) {
        ::close(in);
    }
    return s.close(*handle) && ok;
}

}  // namespace tidewell::bench
