#pragma once

// The per-system socket calls that sockets.cpp is written over, one definition of each in
// sockets_posix.cpp and sockets_windows.cpp. For core/platform's own files only.

#include <cstddef>
#include <span>

#include "core/platform/sockets.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace tidewell::platform::system {

// Makes the socket calls usable (Winsock refuses every call until it is started); safe to
// call any number of times.
void start_sockets();

// The error code of this thread's last failed socket call, and what it means.
int last_error_code();
bool is_would_block(int code);
bool is_interrupted(int code);
// A non-blocking connect that goes on in the background.
bool is_in_progress(int code);
// The code of a connect that took too long.
int timed_out_code();

// A new socket that child processes do not inherit.
NativeSocket open_socket(int family, int type, int protocol);
void close_socket(NativeSocket fd);

// One call each, as the system makes it: -1 and last_error_code() on failure.
long send_once(NativeSocket fd, std::span<const std::byte> bytes);
long recv_once(NativeSocket fd, std::span<std::byte> bytes);
int poll_once(std::span<PollEntry> entries, int timeout_ms);

enum class Direction { Send, Both };
void shutdown_socket(NativeSocket fd, Direction direction);

}  // namespace tidewell::platform::system
