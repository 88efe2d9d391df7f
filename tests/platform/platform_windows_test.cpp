// The Windows branches of the platform layer, run under Wine.
// Winsock's header must come before the rest of the Windows API's.
#include <winsock2.h>
//
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text_conversion.hpp"
#include "core/platform/agent_endpoint.hpp"
#include "core/platform/child_process.hpp"
#include "core/platform/local_file.hpp"
#include "core/platform/paths.hpp"
#include "core/platform/process.hpp"
#include "core/platform/secret_store.hpp"
#include "core/platform/sockets.hpp"

namespace tidewell::platform {
namespace {

namespace fs = std::filesystem;

TEST(WindowsKnownFolders, AreExistingAbsoluteFolders) {
    // Each folder must be found, absolute and existing; path_from_utf8 turns the UTF-8 answer into
    // a path, so non-ASCII folder names still resolve.
    for (const auto& folder : {home_dir(), roaming_data_dir(), local_data_dir()}) {
        ASSERT_TRUE(folder.has_value());
        const fs::path path = path_from_utf8(*folder);
        EXPECT_TRUE(path.is_absolute()) << *folder;
        EXPECT_TRUE(fs::is_directory(path)) << *folder;
    }
    EXPECT_NE(*roaming_data_dir(), *local_data_dir());
}

TEST(WindowsKnownFolders, CurrentExecutableIsThisTest) {
    auto running = current_executable();
    ASSERT_TRUE(running) << running.error();
    EXPECT_EQ(path_from_utf8(*running).filename(), "platform_tests.exe");
}

TEST(WindowsProcess, CapturesBothStreamsAndExitCode) {
    // The blank before 1>&2 becomes part of the echoed text, hence "err ". Each echo ends in CR
    // LF, and exit /b 3 sets the exit code.
    auto result = run_process("cmd.exe", {"/c", "echo out& echo err 1>&2& exit /b 3"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exit_code, 3);
    EXPECT_EQ(result->standard_output, "out\r\n");
    EXPECT_EQ(result->standard_error, "err \r\n");
}

TEST(WindowsProcess, MissingProgramFailsWithTheSystemsText) {
    auto result = run_process("no-such-program-tidewell.exe", {});
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
}

// Of the four input lines only gamma and hammer hold "mm". end_child_input closes the child's
// input; without it find would keep waiting and the reading loop would never end.
TEST(WindowsChildProcess, WritesToTheChildAndReadsItsOutput) {
    // `find` passes on the lines of its input that hold the text, until the input ends.
    auto child = start_child("find.exe", {"mm"});
    ASSERT_TRUE(child) << child.error();
    const std::string input = "alpha\r\ngamma\r\nbeta\r\nhammer\r\n";
    ASSERT_TRUE(write_child(*child, std::as_bytes(std::span(input))));
    end_child_input(*child);
    std::string output;
    std::byte buffer[256];
    // Reads until read_child returns zero or less, so output arriving in several pieces is all
    // collected.
    for (long n; (n = read_child(*child, buffer, sizeof buffer)) > 0;) {
        output.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    reap_child(*child);
    EXPECT_EQ(output, "gamma\r\nhammer\r\n");
}

TEST(WindowsLocalFile, UploadSourceOpensWhileAnotherProgramWritesAndNewFilesAreNew) {
    // A fixed name with a space, removed first so create_new starts from no file.
    const fs::path file = fs::temp_directory_path() / "tidewell share mode.txt";
    const std::string path = path_to_utf8(file);
    fs::remove(file);
    {
        // The block ends with created destroyed after its close, so no handle of ours stays open
        // on the file.
        auto created = LocalFile::create_new(path);
        ASSERT_TRUE(created) << created.error();
        const std::string text = "content";
        ASSERT_TRUE(created->write(std::as_bytes(std::span(text))));
        ASSERT_TRUE(created->close());
    }
    EXPECT_FALSE(LocalFile::create_new(path)) << "an existing file is never overwritten";
    // An editor or a log writer holding the file open for writing, sharing it for reading.
    const HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    // The writer's handle has write access and shares only reading. A later open succeeds only if
    // it asks for read access alone and itself allows writing by others.
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    auto reader = LocalFile::open_for_reading(path);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_TRUE(LocalFile::open_for_reading(path)) << "a second reader is let in";
    std::array<std::byte, 16> buffer{};
    auto got = reader->read(buffer);
    ASSERT_TRUE(got) << got.error();
    // "content" is 7 bytes and the buffer holds 16, so one read returns them all.
    EXPECT_EQ(*got, 7u);
    ASSERT_TRUE(reader->close());
    CloseHandle(writer);
    fs::remove(file);
}

TEST(WindowsCredentialManager, StoresReadsListsAndDeletes) {
    auto store = open_secret_store();
    ASSERT_TRUE(store) << store.error().text;
    // Uses an IPv6 host, a non-default port, a user with a non-ASCII letter and a slash, the Jump
    // role and a non-ASCII secret, all of which must survive the store.
    const SecretLogin login{
        .host = "fe80::1", .port = 2222, .username = "caf\xC3\xA9/user", .role = SecretRole::Jump};
    ASSERT_TRUE(store_secret(*store, login, "s3cret \xE2\x82\xAC"));
    auto found = lookup_secret(*store, login);
    ASSERT_TRUE(found) << found.error().text;
    EXPECT_EQ(*found, "s3cret \xE2\x82\xAC");
    // Same host, port and user under the Main role must find nothing: the role is part of what
    // identifies a secret.
    SecretLogin other_role = login;
    other_role.role = SecretRole::Main;
    auto absent = lookup_secret(*store, other_role);
    // A missing secret is a success holding no value, not an error.
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
    auto listed = stored_logins(*store);
    ASSERT_TRUE(listed) << listed.error().text;
    // The store may hold other logins, so the test only looks for ours among them.
    bool listed_ours = false;
    for (const auto& l : *listed) {
        listed_ours = listed_ours || (l.host == login.host && l.port == login.port &&
                                      l.username == login.username && l.role == login.role);
    }
    EXPECT_TRUE(listed_ours);
    ASSERT_TRUE(remove_secret(*store, login));
    auto gone = lookup_secret(*store, login);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->has_value());
}

bool running_under_wine() {
    // Wine's ntdll exports wine_get_version and Windows's does not, so the lookup tells the two
    // apart.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Stands in for the OpenSSH agent on its pipe (the Wine prefix is a throw-away one): reads
// one request of `request_size` bytes, answers it reversed, then hangs up.
class FakeAgentPipe {
  public:
    // AgentEndpoint::connect must open this same name, since the test expects it to reach this
    // server.
    static constexpr const wchar_t* PIPE_NAME = L"\\\\.\\pipe\\openssh-ssh-agent";

    explicit FakeAgentPipe(std::size_t request_size) {
        // One instance, byte mode, blocking calls. If creation fails, pipe_ is
        // INVALID_HANDLE_VALUE, which open() reports, and the server thread's connect fails and it
        // ends.
        pipe_ = CreateNamedPipeW(PIPE_NAME, PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                 nullptr);
        server_ = std::thread([this, request_size] {
            // ERROR_PIPE_CONNECTED means the client came between creating and waiting, which still
            // counts as a connection.
            if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
                return;
            }
            connected_ = true;
            std::string request(request_size, '\0');
            std::size_t filled = 0;
            // A read may deliver fewer bytes than asked, so it loops until request_size bytes
            // arrived; a failed read ends the thread without an answer.
            while (filled < request.size()) {
                DWORD got = 0;
                if (!ReadFile(pipe_, request.data() + filled,
                              static_cast<DWORD>(request.size() - filled), &got, nullptr)) {
                    return;
                }
                filled += got;
            }
            // What the client allowed its server to do in its name.
            if (ImpersonateNamedPipeClient(pipe_)) {
                HANDLE token = nullptr;
                // TRUE opens the token with the process's own rights rather than the impersonated
                // client's, so an identification-level client still lets it be read.
                if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
                    SECURITY_IMPERSONATION_LEVEL level{};
                    DWORD size = 0;
                    if (GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level,
                                            &size)) {
                        client_level_ = level;
                    }
                    CloseHandle(token);
                }
                // Impersonation ends before the answer is written, so the thread acts as itself
                // again.
                RevertToSelf();
            }
            // The answer is the request reversed, so "hello" comes back as "olleh".
            const std::string answer(request.rbegin(), request.rend());
            DWORD written = 0;
            WriteFile(pipe_, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
            // Waits until the client has read the answer, so the disconnect, the hang-up the test
            // sees, throws away no bytes.
            FlushFileBuffers(pipe_);
            DisconnectNamedPipe(pipe_);
        });
    }
    ~FakeAgentPipe() {
        // A test that failed before connecting leaves the server waiting for a client.
        if (!connected_) {
            // Connecting once as a client lets ConnectNamedPipe return. Closing it right away
            // makes the server's read fail, so the thread ends and can be joined.
            const HANDLE client = CreateFileW(PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, 0, nullptr);
            if (client != INVALID_HANDLE_VALUE) {
                CloseHandle(client);
            }
        }
        server_done_wait();
        CloseHandle(pipe_);
    }
    bool open() const { return pipe_ != INVALID_HANDLE_VALUE; }
    // The impersonation level the client granted, once a request was served; -1 if unknown.
    int client_level() {
        // Joining first makes the value final; it stays -1 if no full request was served or the
        // token could not be read.
        server_done_wait();
        return client_level_;
    }

  private:
    void server_done_wait() {
        if (server_.joinable()) {
            server_.join();
        }
    }

    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::thread server_;
    std::atomic<bool> connected_{false};
    std::atomic<int> client_level_{-1};
};

// One test for both, since the pipe's name is fixed: tests run side by side would meet.
TEST(WindowsAgentPipe, FailsWithoutAnAgentThenExchangesBytesAndSeesItHangUp) {
    auto none = AgentEndpoint::connect();
    ASSERT_FALSE(none);
    EXPECT_FALSE(none.error().empty());

    FakeAgentPipe agent(5);
    ASSERT_TRUE(agent.open());
    auto endpoint = AgentEndpoint::connect();
    ASSERT_TRUE(endpoint) << endpoint.error();
    const std::string request = "hello";
    // Five bytes match the five the server waits for, so it answers only after all arrive.
    ASSERT_TRUE(endpoint->write_all(std::as_bytes(std::span(request))));
    std::string answer(5, '\0');
    auto read =
        endpoint->read_exact(std::as_writable_bytes(std::span(answer)), std::chrono::seconds(10));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(answer, "olleh");
    std::byte more[1];
    EXPECT_FALSE(endpoint->read_exact(more, std::chrono::seconds(10)))
        << "the agent hung up, so nothing more can be read";
    // A program serving the pipe in the agent's place may see who we are, not act as us.
    // Wine 8 ignores the level a pipe client asks for and always grants impersonation
    // (tests/wine/pipe_impersonation_probe.c shows it), so only Windows can check it.
    const int level = agent.client_level();
    if (!running_under_wine()) {
        EXPECT_EQ(level, SecurityIdentification);
    }
}

TEST(WindowsSockets, PairCarriesBytesBothWaysAndEndsOnShutdown) {
    auto pair = socket_pair();
    ASSERT_TRUE(pair) << pair.error();
    auto& [left, right] = *pair;
    const std::string text = "ping";
    bool would_block = false;
    ASSERT_EQ(send_some(left.get(), std::as_bytes(std::span(text)), would_block), 4);
    std::string got(4, '\0');
    std::size_t filled = 0;
    // A stream read may return fewer bytes than asked, so it loops, each time into the part of got
    // still unfilled.
    while (filled < got.size()) {
        const long n = recv_some(
            right.get(), std::as_writable_bytes(std::span(got)).subspan(filled), would_block);
        ASSERT_GT(n, 0) << last_socket_error();
        filled += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, "ping");
    // Shutting down the right side's sending makes the left side's next read return 0.
    shutdown_send(right.get());
    std::byte rest[8];
    EXPECT_EQ(recv_some(left.get(), rest, would_block), 0) << "end of stream after shutdown";
}

TEST(WindowsSockets, ConnectsOverLoopback) {
    auto pair = socket_pair();  // starts Winsock as any first socket call must
    ASSERT_TRUE(pair) << pair.error();
    const NativeSocket listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Zeroed, so port 0: bind picks a free port, and getsockname reads it back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // A backlog of 1 lets the connection complete without an accept call.
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    auto connected = tcp_connect("127.0.0.1", ntohs(address.sin_port), std::chrono::seconds(10));
    EXPECT_TRUE(connected) << connected.error();
    closesocket(listener);
}

}  // namespace
}  // namespace tidewell::platform
