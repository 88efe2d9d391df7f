#include "core/ssh/ssh_connection.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace tidewell::ssh {

namespace {

using Clock = std::chrono::steady_clock;

// Reads what a channel left in libssh's buffer; ssh_channel_read returns at most one SSH packet
// (32 KiB of payload) per call.
constexpr std::size_t READ_BUFFER_SIZE = 64 * 1024;
// How much a tunnel buffers in either direction before it stops reading from that side.
constexpr std::size_t TUNNEL_HIGH_WATER = 1024 * 1024;
// A channel open or request the server never answers must not hang its caller.
constexpr auto CHANNEL_OPEN_TIMEOUT = std::chrono::seconds(30);
// The loop wakes at least this often even when nothing happens.
constexpr int IDLE_POLL_MS = 1000;

constexpr char CLOSED_BY_USER[] = "Disconnected";
constexpr char CLOSED_BY_PEER[] = "Connection closed";
constexpr char EXEC_REFUSED[] = "The server refused to run the command";

enum class ChannelKind { Subsystem, Exec, Tunnel };
enum class Phase { Opening, Requesting, Open };

// One channel as the I/O thread sees it.
struct ChannelEntry {
    ChannelHandle channel;
    ChannelKind kind;
    std::string request;  // subsystem name, command, or tunnel target host
    std::uint16_t port = 0;
    Phase phase = Phase::Opening;
    Clock::time_point open_deadline;
    std::function<void(Result<void>)> on_opened;

    // Bytes waiting to go into the channel, from writes or the tunnel socket.
    std::vector<std::byte> outbound;
    std::size_t outbound_sent = 0;
    bool eof_wanted = false;  // send EOF once outbound is empty
    bool eof_sent = false;

    // A stream delivers to handlers once started.
    bool started = false;
    ByteStream::DataHandler on_data;
    ByteStream::ClosedHandler on_closed;
    bool finished = false;  // nothing more comes from the channel
    bool detached = false;  // its stream is gone; remove it at the next pass
    ErrorText failure;      // why opening failed

    // A tunnel pumps to this socket.
    platform::Socket tunnel;
    std::vector<std::byte> to_tunnel;
    std::size_t to_tunnel_sent = 0;
    bool tunnel_read_eof = false;
    bool tunnel_write_shut = false;

    // libssh hands the channel's data to these as it reads packets, so no empty read (which
    // polls the socket) is needed to learn there is none. They point at this entry, which
    // therefore stays where it is in the channel map until they are removed.
    ssh_channel_callbacks_struct callbacks{};
    // Data left in libssh's buffer (not started yet, or the tunnel full), read once it can go.
    bool backlog = false;

    std::size_t pending_out() const { return outbound.size() - outbound_sent; }
    std::size_t pending_to_tunnel() const { return to_tunnel.size() - to_tunnel_sent; }
};

void append(std::vector<std::byte>& buffer, std::size_t& sent, std::span<const std::byte> more) {
    // Drop what was already sent before growing, so a busy buffer does not creep upward.
    if (sent > 0 && sent >= buffer.size() / 2) {
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(sent));
        sent = 0;
    }
    buffer.insert(buffer.end(), more.begin(), more.end());
}

void consume(std::vector<std::byte>& buffer, std::size_t& sent, std::size_t count) {
    sent += count;
    if (sent == buffer.size()) {
        buffer.clear();
        sent = 0;
    }
}

// Called by libssh on the I/O thread with everything buffered for the channel; what it
// returns is taken out of that buffer, the rest stays for later.
int take_channel_data(ssh_session, ssh_channel, void* data, std::uint32_t length, int is_stderr,
                      void* userdata) {
    auto& entry = *static_cast<ChannelEntry*>(userdata);
    const int all = static_cast<int>(length);
    // Stderr is never shown, nor is what comes after the stream let go; taking it keeps the
    // channel window open.
    if (is_stderr != 0 || entry.detached) {
        return all;
    }
    const auto bytes = std::span(static_cast<const std::byte*>(data), length);
    if (entry.kind == ChannelKind::Tunnel) {
        if (entry.pending_to_tunnel() >= TUNNEL_HIGH_WATER) {
            entry.backlog = true;
            return 0;
        }
        append(entry.to_tunnel, entry.to_tunnel_sent, bytes);
        return all;
    }
    if (!entry.started || entry.finished) {
        entry.backlog = true;
        return 0;
    }
    entry.on_data(bytes);
    return all;
}

void watch_data(ChannelEntry& entry) {
    entry.callbacks = {};
    entry.callbacks.userdata = &entry;
    entry.callbacks.channel_data_function = &take_channel_data;
    ssh_callbacks_init(&entry.callbacks);
    ssh_set_channel_callbacks(entry.channel.get(), &entry.callbacks);
}

}  // namespace

struct SshConnection::Loop {
    platform::Socket transport;
    SessionHandle session;
    ssh_event event = nullptr;
    platform::Socket wake_read;
    platform::Socket wake_write;

    std::mutex mutex;
    std::condition_variable finished_changed;
    std::vector<std::function<void()>> inbox;  // guarded by mutex
    bool accepting = true;                     // guarded by mutex
    bool finished = false;                     // guarded by mutex
    ErrorText closed_text;                     // final once accepting is false

    std::atomic<bool> stop_requested{false};
    std::thread::id thread_id;
    std::map<std::uint64_t, ChannelEntry> channels;  // I/O thread only
    std::uint64_t next_id = 1;                       // I/O thread only

    ~Loop() {
        if (event != nullptr) {
            ssh_event_free(event);
        }
    }

    bool on_loop_thread() const { return std::this_thread::get_id() == thread_id; }

    // Queues a job for the I/O thread; false once the loop no longer takes jobs.
    bool post(std::function<void()> job) {
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            if (!accepting) {
                return false;
            }
            wake = inbox.empty();
            inbox.push_back(std::move(job));
        }
        if (wake) {
            const std::byte signal{1};
            bool would_block = false;
            // A full pipe already means a pending wake-up.
            (void)platform::send_some(wake_write.get(), std::span(&signal, 1), would_block);
        }
        return true;
    }

    void wait_finished() {
        std::unique_lock lock(mutex);
        finished_changed.wait(lock, [&] { return finished; });
    }

    ErrorText session_error() const { return libssh_error_text(session.get()); }

    bool session_alive() const {
        ssh_session s = session.get();
        return ssh_is_connected(s) && ssh_get_fd(s) != SSH_INVALID_SOCKET &&
               (ssh_get_status(s) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0;
    }

    void run();
    void run_jobs();
    bool service(ChannelEntry& entry);
    bool advance_open(ChannelEntry& entry);
    bool write_outbound(ChannelEntry& entry);
    bool read_inbound(ChannelEntry& entry);
    bool pump_tunnel(ChannelEntry& entry, short revents);
    void finish(std::uint64_t id, ErrorText text);  // by value: callers pass entry fields
    void shut_down(const ErrorText& text);
};

// Ends one channel: a stream gets on_closed, an opener its failure; the entry goes away.
void SshConnection::Loop::finish(std::uint64_t id, ErrorText text) {
    auto found = channels.find(id);
    if (found == channels.end()) {
        return;
    }
    if (found->second.channel) {
        ssh_remove_channel_callbacks(found->second.channel.get(), &found->second.callbacks);
    }
    ChannelEntry entry = std::move(found->second);
    channels.erase(found);
    if (entry.channel && session_alive()) {
        ssh_channel_close(entry.channel.get());
    }
    if (entry.on_opened) {
        entry.on_opened(std::unexpected(text));
    }
    if (entry.started && entry.on_closed) {
        entry.on_closed(text);
    }
}

bool SshConnection::Loop::advance_open(ChannelEntry& entry) {
    ssh_channel channel = entry.channel.get();
    if (entry.phase == Phase::Opening) {
        int rc = entry.kind == ChannelKind::Tunnel
                     ? ssh_channel_open_forward(channel, entry.request.c_str(), entry.port,
                                                "127.0.0.1", 0)
                     : ssh_channel_open_session(channel);
        if (rc == SSH_AGAIN) {
            return false;
        }
        if (rc != SSH_OK) {
            entry.failure = session_error();
            entry.finished = true;
            return true;
        }
        entry.phase = entry.kind == ChannelKind::Tunnel ? Phase::Open : Phase::Requesting;
    }
    if (entry.phase == Phase::Requesting) {
        int rc = entry.kind == ChannelKind::Subsystem
                     ? ssh_channel_request_subsystem(channel, entry.request.c_str())
                     : ssh_channel_request_exec(channel, entry.request.c_str());
        if (rc == SSH_AGAIN) {
            return false;
        }
        if (rc != SSH_OK) {
            // libssh words a refused request as "Channel request exec failed"; a refused
            // command deserves words of its own, since it is not a command that printed nothing.
            entry.failure = entry.kind == ChannelKind::Exec && session_alive()
                                ? ErrorText(EXEC_REFUSED)
                                : session_error();
            entry.finished = true;
            return true;
        }
        entry.phase = Phase::Open;
    }
    auto reply = std::move(entry.on_opened);
    entry.on_opened = nullptr;
    reply({});
    return true;
}

bool SshConnection::Loop::write_outbound(ChannelEntry& entry) {
    bool progress = false;
    while (entry.pending_out() > 0) {
        auto chunk = std::span(entry.outbound).subspan(entry.outbound_sent);
        auto size = static_cast<std::uint32_t>(std::min<std::size_t>(chunk.size(), 1 << 20));
        int written = ssh_channel_write(entry.channel.get(), chunk.data(), size);
        if (written == SSH_ERROR) {
            entry.finished = true;
            return true;
        }
        if (written <= 0) {
            break;  // remote window full; a window adjust will wake the loop
        }
        consume(entry.outbound, entry.outbound_sent, static_cast<std::size_t>(written));
        progress = true;
    }
    if (entry.pending_out() == 0 && entry.eof_wanted && !entry.eof_sent) {
        if (ssh_channel_send_eof(entry.channel.get()) == SSH_ERROR) {
            entry.finished = true;
        }
        entry.eof_sent = true;
        progress = true;
    }
    return progress;
}

// Data arrives through take_channel_data; this reads only what that left behind.
bool SshConnection::Loop::read_inbound(ChannelEntry& entry) {
    bool progress = false;
    std::byte buffer[READ_BUFFER_SIZE];
    ssh_channel channel = entry.channel.get();
    while (entry.backlog) {
        if (entry.kind == ChannelKind::Tunnel && entry.pending_to_tunnel() >= TUNNEL_HIGH_WATER) {
            break;
        }
        int got = ssh_channel_read_nonblocking(channel, buffer, sizeof(buffer), 0);
        if (got == 0) {
            entry.backlog = false;
            break;
        }
        if (got == SSH_EOF) {
            entry.finished = true;
            return true;
        }
        if (got < 0) {
            entry.finished = true;
            return true;
        }
        progress = true;
        auto data = std::span<const std::byte>(buffer, static_cast<std::size_t>(got));
        if (entry.kind == ChannelKind::Tunnel) {
            append(entry.to_tunnel, entry.to_tunnel_sent, data);
        } else {
            entry.on_data(data);
            if (entry.detached || entry.finished) {
                return true;  // the handler let go of its stream
            }
        }
    }
    if (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)) {
        entry.finished = true;
        progress = true;
    }
    return progress;
}

bool SshConnection::Loop::pump_tunnel(ChannelEntry& entry, short revents) {
    bool progress = false;
    auto fd = entry.tunnel.get();
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && !entry.tunnel_read_eof &&
        entry.pending_out() < TUNNEL_HIGH_WATER) {
        std::byte buffer[READ_BUFFER_SIZE];
        for (;;) {
            bool would_block = false;
            long got = platform::recv_some(fd, buffer, would_block);
            if (got > 0) {
                append(entry.outbound, entry.outbound_sent,
                       std::span<const std::byte>(buffer, static_cast<std::size_t>(got)));
                progress = true;
                if (entry.pending_out() >= TUNNEL_HIGH_WATER) {
                    break;
                }
                continue;
            }
            if (got < 0 && would_block) {
                break;
            }
            // End of stream or a broken socket: the far side is gone.
            entry.tunnel_read_eof = true;
            entry.eof_wanted = true;
            progress = true;
            break;
        }
    }
    while (entry.pending_to_tunnel() > 0) {
        bool would_block = false;
        auto chunk = std::span<const std::byte>(entry.to_tunnel).subspan(entry.to_tunnel_sent);
        long sent = platform::send_some(fd, chunk, would_block);
        if (sent > 0) {
            consume(entry.to_tunnel, entry.to_tunnel_sent, static_cast<std::size_t>(sent));
            progress = true;
            continue;
        }
        if (sent < 0 && would_block) {
            break;
        }
        entry.to_tunnel.clear();
        entry.to_tunnel_sent = 0;
        entry.tunnel_read_eof = true;
        entry.eof_wanted = true;
        break;
    }
    return progress;
}

// One pass over a channel; true when anything moved.
bool SshConnection::Loop::service(ChannelEntry& entry) {
    if (entry.phase != Phase::Open) {
        if (Clock::now() > entry.open_deadline) {
            entry.failure = "Timed out waiting for the server to open a channel";
            entry.finished = true;
            return true;
        }
        return advance_open(entry);
    }
    bool progress = false;
    if (entry.kind == ChannelKind::Tunnel) {
        progress |= read_inbound(entry);
        progress |= write_outbound(entry);
    } else if (entry.started) {
        progress |= write_outbound(entry);
        if (!entry.finished) {
            progress |= read_inbound(entry);
        }
    }
    return progress;
}

void SshConnection::Loop::run_jobs() {
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard lock(mutex);
        jobs.swap(inbox);
    }
    std::byte drain[256];
    bool would_block = false;
    while (platform::recv_some(wake_read.get(), drain, would_block) > 0) {
    }
    for (auto& job : jobs) {
        job();
    }
}

void SshConnection::Loop::shut_down(const ErrorText& text) {
    {
        std::lock_guard lock(mutex);
        closed_text = text;
    }
    while (!channels.empty()) {
        finish(channels.begin()->first, text);
    }
    {
        std::lock_guard lock(mutex);
        accepting = false;
    }
    // Jobs queued before the door closed still run; they see no session and fail.
    run_jobs();
    while (!channels.empty()) {
        finish(channels.begin()->first, text);
    }
    if (event != nullptr) {
        ssh_event_remove_session(event, session.get());
        ssh_event_free(event);
        event = nullptr;
    }
    session.reset();
    transport.reset();
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    finished_changed.notify_all();
}

void SshConnection::Loop::run() {
    std::vector<platform::PollEntry> polls;
    std::vector<std::uint64_t> poll_owner;
    bool progress = true;
    for (;;) {
        run_jobs();
        if (stop_requested) {
            shut_down(CLOSED_BY_USER);
            return;
        }
        if (!session_alive()) {
            shut_down(session_error());
            return;
        }
        // Serve until nothing moves: libssh may have buffered packets for any channel while
        // another one was read or written, and the socket will not signal those again.
        for (int round = 0; round < 64; ++round) {
            bool moved = false;
            for (auto at = channels.begin(); at != channels.end();) {
                auto id = at->first;
                auto& entry = at->second;
                ++at;
                if (!entry.detached) {
                    moved |= service(entry);
                }
                if (entry.phase != Phase::Open) {
                    if (entry.finished) {
                        finish(id, entry.failure);
                    }
                } else if (entry.detached ||
                           (entry.finished && entry.kind == ChannelKind::Tunnel &&
                            entry.pending_to_tunnel() == 0) ||
                           (entry.finished && entry.started)) {
                    finish(id, session_alive() ? ErrorText(CLOSED_BY_PEER) : session_error());
                    moved = true;
                }
            }
            progress |= moved;
            if (!moved) {
                break;
            }
        }

        polls.clear();
        poll_owner.clear();
        polls.push_back({wake_read.get(), POLLIN, 0});
        // Output libssh could not send yet goes out once the socket has room again.
        const bool output_waiting = (ssh_get_status(session.get()) & SSH_WRITE_PENDING) != 0;
        polls.push_back({ssh_get_fd(session.get()),
                         static_cast<short>(POLLIN | (output_waiting ? POLLOUT : 0)), 0});
        auto timeout = std::chrono::milliseconds(IDLE_POLL_MS);
        for (auto& [id, entry] : channels) {
            if (entry.phase != Phase::Open) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    entry.open_deadline - Clock::now());
                timeout = std::clamp(left + std::chrono::milliseconds(1),
                                     std::chrono::milliseconds(0), timeout);
            }
            if (entry.kind != ChannelKind::Tunnel || !entry.tunnel) {
                continue;
            }
            short events = 0;
            if (!entry.tunnel_read_eof && entry.pending_out() < TUNNEL_HIGH_WATER) {
                events |= POLLIN;
            }
            if (entry.pending_to_tunnel() > 0) {
                events |= POLLOUT;
            }
            if (entry.finished && entry.pending_to_tunnel() == 0 && !entry.tunnel_write_shut) {
                platform::shutdown_send(entry.tunnel.get());
                entry.tunnel_write_shut = true;
            }
            polls.push_back({entry.tunnel.get(), events, 0});
            poll_owner.push_back(id);
        }
        int wait_ms = progress ? 0 : static_cast<int>(timeout.count());
        progress = false;
        int ready = platform::poll_sockets(polls, wait_ms);
        if (ready < 0) {
            shut_down(platform::last_socket_error());
            return;
        }
        if (ready <= 0) {
            continue;
        }
        if (polls[1].revents != 0) {
            // Reads packets for every channel, also when none of them is being read.
            if (ssh_event_dopoll(event, 0) == SSH_ERROR && !session_alive()) {
                shut_down(session_error());
                return;
            }
            progress = true;
        }
        for (std::size_t i = 0; i < poll_owner.size(); ++i) {
            auto& poll = polls[i + 2];
            auto found = channels.find(poll_owner[i]);
            if (poll.revents != 0 && found != channels.end()) {
                progress |= pump_tunnel(found->second, poll.revents);
            }
        }
    }
}

namespace {

// A channel of a connection seen as a byte stream; all its state lives on the I/O thread.
class ChannelStream final : public ByteStream {
  public:
    ChannelStream(std::shared_ptr<SshConnection::Loop> loop, std::uint64_t id)
        : loop_(std::move(loop)), id_(id) {}

    ~ChannelStream() override { detach(); }

    void start(DataHandler on_data, ClosedHandler on_closed) override {
        auto shared_closed = std::make_shared<ClosedHandler>(on_closed);
        bool posted = loop_->post([loop = loop_.get(), id = id_, on_data = std::move(on_data),
                                   on_closed = std::move(on_closed), this]() mutable {
            auto found = loop->channels.find(id);
            if (found == loop->channels.end()) {
                closed_ = true;
                on_closed(loop->closed_text.empty() ? ErrorText(CLOSED_BY_PEER)
                                                    : loop->closed_text);
                return;
            }
            auto& entry = found->second;
            entry.on_data = std::move(on_data);
            entry.on_closed = [this, on_closed = std::move(on_closed)](const ErrorText& text) {
                closed_ = true;
                on_closed(text);
            };
            entry.started = true;
        });
        if (!posted) {
            closed_ = true;
            (*shared_closed)(loop_->closed_text);
        }
    }

    Result<void> write(std::span<const std::byte> bytes) override {
        return write_packet(bytes, {});
    }

    // The one copy a write needs: into a buffer the I/O thread takes over, whole when its
    // channel has nothing else waiting.
    Result<void> write_packet(std::span<const std::byte> head,
                              std::span<const std::byte> bulk) override {
        if (closed_) {
            return std::unexpected(closed_text());
        }
        std::vector<std::byte> copy;
        copy.reserve(head.size() + bulk.size());
        copy.insert(copy.end(), head.begin(), head.end());
        copy.insert(copy.end(), bulk.begin(), bulk.end());
        bool posted = loop_->post([loop = loop_.get(), id = id_, copy = std::move(copy)]() mutable {
            auto found = loop->channels.find(id);
            if (found == loop->channels.end() || found->second.finished) {
                return;
            }
            ChannelEntry& entry = found->second;
            if (entry.pending_out() == 0) {
                entry.outbound = std::move(copy);
                entry.outbound_sent = 0;
            } else {
                append(entry.outbound, entry.outbound_sent, copy);
            }
        });
        if (!posted) {
            return std::unexpected(closed_text());
        }
        return {};
    }

    void close() override {
        loop_->post([loop = loop_.get(), id = id_] { loop->finish(id, CLOSED_BY_USER); });
    }

  private:
    ErrorText closed_text() const {
        std::lock_guard lock(loop_->mutex);
        return loop_->closed_text.empty() ? ErrorText(CLOSED_BY_PEER) : loop_->closed_text;
    }

    // After this returns no handler of this stream runs again. The entry itself goes at the
    // loop's next pass, since this may run inside one of the loop's own callbacks.
    void detach() {
        auto forget = [loop = loop_.get(), id = id_] {
            auto found = loop->channels.find(id);
            if (found != loop->channels.end()) {
                found->second.on_closed = nullptr;
                found->second.on_data = nullptr;
                found->second.started = false;
                found->second.detached = true;
            }
        };
        if (loop_->on_loop_thread()) {
            forget();
            return;
        }
        std::promise<void> done;
        auto future = done.get_future();
        if (loop_->post([&] {
                forget();
                done.set_value();
            })) {
            future.wait();
        } else {
            loop_->wait_finished();
        }
    }

    std::shared_ptr<SshConnection::Loop> loop_;
    std::uint64_t id_;
    std::atomic<bool> closed_{false};
};

}  // namespace

Result<std::shared_ptr<SshConnection>> SshConnection::start(OwnedSession owned,
                                                            std::shared_ptr<SshConnection> via) {
    auto wake = platform::socket_pair();
    if (!wake) {
        return std::unexpected(wake.error());
    }
    for (auto& end : *wake) {
        if (auto nb = platform::set_nonblocking(end.get(), true); !nb) {
            return std::unexpected(nb.error());
        }
    }
    auto loop = std::make_shared<Loop>();
    loop->wake_read = std::move((*wake)[0]);
    loop->wake_write = std::move((*wake)[1]);
    ssh_set_blocking(owned.session.get(), 0);
    // libssh turns its socket blocking once connected, and then hands whole buffers to
    // send(): on a link that silently drops packets that parks the I/O thread, and with it
    // every stream and the disconnect. Non-blocking, a send takes what fits and libssh keeps
    // the rest until the loop sees the socket writable.
    if (auto nb = platform::set_nonblocking(owned.transport.get(), true); !nb) {
        return std::unexpected(nb.error());
    }
    loop->event = ssh_event_new();
    if (loop->event == nullptr ||
        ssh_event_add_session(loop->event, owned.session.get()) != SSH_OK) {
        return std::unexpected("could not start the connection's event loop");
    }
    loop->session = std::move(owned.session);
    loop->transport = std::move(owned.transport);

    std::shared_ptr<SshConnection> connection(new SshConnection());
    connection->via_ = std::move(via);
    connection->loop_ = loop;
    std::promise<void> started;
    auto ready = started.get_future();
    connection->thread_ = std::thread([loop, &started] {
        loop->thread_id = std::this_thread::get_id();
        started.set_value();
        loop->run();
    });
    ready.wait();
    return connection;
}

SshConnection::~SshConnection() {
    close();
    if (thread_.joinable()) {
        if (std::this_thread::get_id() == thread_.get_id()) {
            thread_.detach();  // the loop ends by itself once this job returns
        } else {
            thread_.join();
        }
    }
}

void SshConnection::close() {
    loop_->stop_requested = true;
    loop_->post([] {});
}

bool SshConnection::is_open() const {
    std::lock_guard lock(loop_->mutex);
    return loop_->accepting && !loop_->stop_requested;
}

namespace {

// Registers a channel on the I/O thread and waits until it is open or has failed.
Result<std::uint64_t> open_channel(const std::shared_ptr<SshConnection::Loop>& loop,
                                   ChannelKind kind, std::string request, std::uint16_t port,
                                   platform::Socket tunnel = {}) {
    std::promise<Result<std::uint64_t>> reply;
    auto future = reply.get_future();
    auto shared_tunnel = std::make_shared<platform::Socket>(std::move(tunnel));
    bool posted = loop->post([loop = loop.get(), kind, request = std::move(request), port,
                              shared_tunnel, &reply]() mutable {
        if (!loop->session || !loop->session_alive()) {
            reply.set_value(
                std::unexpected(loop->session ? loop->session_error() : loop->closed_text));
            return;
        }
        ssh_channel channel = ssh_channel_new(loop->session.get());
        if (channel == nullptr) {
            reply.set_value(std::unexpected(loop->session_error()));
            return;
        }
        auto id = loop->next_id++;
        ChannelEntry entry;
        entry.channel.reset(channel);
        entry.kind = kind;
        entry.request = std::move(request);
        entry.port = port;
        entry.open_deadline = Clock::now() + CHANNEL_OPEN_TIMEOUT;
        entry.tunnel = std::move(*shared_tunnel);
        entry.on_opened = [&reply, id](Result<void> opened) {
            if (opened) {
                reply.set_value(id);
            } else {
                reply.set_value(std::unexpected(opened.error()));
            }
        };
        watch_data(loop->channels.emplace(id, std::move(entry)).first->second);
    });
    if (!posted) {
        std::lock_guard lock(loop->mutex);
        return std::unexpected(loop->closed_text);
    }
    return future.get();
}

}  // namespace

Result<std::unique_ptr<ByteStream>> SshConnection::open_subsystem(const std::string& name) {
    auto id = open_channel(loop_, ChannelKind::Subsystem, name, 0);
    if (!id) {
        return std::unexpected(id.error());
    }
    return std::make_unique<ChannelStream>(loop_, *id);
}

Result<std::unique_ptr<ByteStream>> SshConnection::open_exec(const std::string& command) {
    auto id = open_channel(loop_, ChannelKind::Exec, command, 0);
    if (!id) {
        return std::unexpected(id.error());
    }
    return std::make_unique<ChannelStream>(loop_, *id);
}

Result<platform::Socket> SshConnection::open_tunnel(const std::string& host, std::uint16_t port) {
    auto pair = platform::socket_pair();
    if (!pair) {
        return std::unexpected(pair.error());
    }
    if (auto nb = platform::set_nonblocking((*pair)[0].get(), true); !nb) {
        return std::unexpected(nb.error());
    }
    auto id = open_channel(loop_, ChannelKind::Tunnel, host, port, std::move((*pair)[0]));
    if (!id) {
        return std::unexpected(id.error());
    }
    return std::move((*pair)[1]);
}

}  // namespace tidewell::ssh
