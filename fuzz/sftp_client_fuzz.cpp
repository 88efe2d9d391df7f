// SFTP client state machine against a server whose replies come from the input. The input is
// a list of replies, each a control byte, a 2-byte big-endian length and that many bytes sent
// as they are (framing included). Control bit 0 writes the id of the request being answered
// over bytes 5 to 8, so most replies reach their caller; bit 1 delivers the reply in two
// pieces. The stream closes when the input runs out. One session runs every request kind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/sftp/sftp_client.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace tidewell;
using namespace tidewell::sftp;

namespace {

class ReplayServer final : public ByteStream {
  public:
    explicit ReplayServer(std::span<const std::byte> input) : input_(input) {}

    void start(DataHandler on_data, ClosedHandler on_closed) override {
        on_data_ = std::move(on_data);
        on_closed_ = std::move(on_closed);
    }

    // Answers on the caller's thread before returning: the client waits for its reply only
    // after the write, so this order is one the real stream can produce too.
    Result<void> write(std::span<const std::byte> bytes) override {
        if (closed_) {
            return std::unexpected("closed");
        }
        fuzz::check(bytes.size() >= 9 || (bytes.size() >= 5 && bytes[4] == std::byte{1}),
                    "a request holds its type and id");
        const std::uint32_t length = read_u32(bytes.first(4));
        fuzz::check(length == bytes.size() - 4, "a request's length field is exact");
        if (input_.size() < 3) {
            close();
            return {};
        }
        const auto control = std::to_integer<std::uint8_t>(input_[0]);
        std::size_t reply_length = read_u16(input_.subspan(1, 2));
        input_ = input_.subspan(3);
        reply_length = std::min(reply_length, input_.size());
        std::vector<std::byte> reply(input_.begin(), input_.begin() + reply_length);
        input_ = input_.subspan(reply_length);
        if ((control & 1) && reply.size() >= 9 && bytes.size() >= 9) {
            std::copy(bytes.begin() + 5, bytes.begin() + 9, reply.begin() + 5);
        }
        if ((control & 2) && reply.size() > 1) {
            const std::size_t half = reply.size() / 2;
            on_data_(std::span(reply).first(half));
            on_data_(std::span(reply).subspan(half));
        } else if (!reply.empty()) {
            on_data_(reply);
        }
        return {};
    }

    void close() override {
        if (!closed_) {
            closed_ = true;
            on_closed_("Connection closed");
        }
    }

  private:
    static std::uint32_t read_u32(std::span<const std::byte> b) {
        std::uint32_t v = 0;
        for (std::byte x : b) {
            v = (v << 8) | std::to_integer<std::uint32_t>(x);
        }
        return v;
    }
    static std::size_t read_u16(std::span<const std::byte> b) { return read_u32(b); }

    std::span<const std::byte> input_;
    DataHandler on_data_;
    ClosedHandler on_closed_;
    bool closed_ = false;
};

void run_session(SftpClient& client) {
    fuzz::check(client.limits().max_read_length <= 262144, "reads stay within our buffer");
    (void)client.realpath(".");
    (void)client.stat("/a");
    SftpAttributes mode;
    mode.permissions = 0644;
    (void)client.setstat("/a", mode);
    (void)client.mkdir("/d");
    (void)client.remove("/a");
    (void)client.rmdir("/d");
    (void)client.rename("/a", "/b");
    if (auto dir = client.open_dir("/")) {
        fuzz::check(dir->id().size() <= 256, "handles are at most 256 bytes");
        for (int batch = 0; batch < 4; ++batch) {
            auto names = client.read_dir(*dir);
            if (!names || !*names) {
                break;
            }
        }
        (void)dir->close();
    }
    if (auto file = client.open("/f", sftp::OPEN_READ)) {
        std::vector<std::byte> buffer(4096);
        for (int chunk = 0; chunk < 4; ++chunk) {
            auto got = client.read(*file, 0, buffer);
            if (!got || *got == 0) {
                break;
            }
            fuzz::check(*got <= buffer.size(), "a read fills at most the buffer");
        }
    }
    if (auto file = client.open("/g", sftp::OPEN_WRITE | sftp::OPEN_CREAT)) {
        const std::vector<std::byte> data(3000, std::byte{'x'});
        (void)client.write(*file, 0, data);
    }
    client.close();
    fuzz::check(!client.stat("/a"), "nothing succeeds after close");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A reply that names no waiting request is dropped, and the request then times out at
    // once: with answers given before the wait, no timeout is needed.
    auto client = start_sftp(std::make_unique<ReplayServer>(fuzz::as_bytes(data, size)),
                             std::chrono::milliseconds(0));
    if (client) {
        run_session(**client);
    }
    return 0;
}
