#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error_text.hpp"
#include "core/base/remote_entry.hpp"
#include "core/session/remote_session.hpp"
#include "core/sftp/sftp_wire.hpp"

namespace tidewell::session {

// Single remote operations through a session's SFTP client. Each fails with the client's text.

// Bounds that keep a faulty or hostile server from growing a listing or a tree walk forever.
// Names received in one listing ("." and ".." included), past which it fails with
// "Listing too long: more than 1000000 entries".
inline constexpr std::size_t MAX_LISTING_ENTRIES = 1'000'000;
// Bytes of the names received in one listing (each name, its long form and its attributes
// counted as LISTING_ATTRS_SIZE), past which it fails with
// "Listing too long: more than 268435456 bytes of names". A million names of the longest
// usual length (255 bytes, a long form of about 320) stay below a third of it.
inline constexpr std::size_t MAX_LISTING_BYTES = std::size_t{256} << 20;
// What a name's attributes count towards MAX_LISTING_BYTES: their largest encoding without
// extended attributes (flags, size, owner, group, permissions, times).
inline constexpr std::size_t LISTING_ATTRS_SIZE = 32;
// Empty name batches in a row, past which a listing fails with
// "Bad message: 100 empty directory batches in a row".
inline constexpr std::size_t MAX_EMPTY_BATCHES = 100;
// Directory levels below the top one that a tree delete or download enters; a deeper
// directory fails it with "Directory tree deeper than 256 levels: " and that directory's path.
inline constexpr std::size_t MAX_TREE_DEPTH = 256;

// REALPATH: the first name of the reply.
[[nodiscard]] Result<std::string> canonicalize(const RemoteSession& session, std::string_view path);

// OPENDIR, READDIR to the end, CLOSE; without "." and "..", sorted by sort_listing(). A
// failure part-way returns no partial listing.
[[nodiscard]] Result<RemoteListing> list_dir(const RemoteSession& session, std::string_view dir);

[[nodiscard]] Result<void> make_dir(const RemoteSession& session, std::string_view path);
[[nodiscard]] Result<void> remove_file(const RemoteSession& session, std::string_view path);

// Depth first: children in listing order, then RMDIR. Links (also to directories) are removed
// as links. The first failure stops it; what was deleted stays deleted. At most
// MAX_TREE_DEPTH levels deep.
[[nodiscard]] Result<void> remove_dir_all(const RemoteSession& session, std::string_view dir);

[[nodiscard]] Result<void> rename(const RemoteSession& session, std::string_view from,
                                  std::string_view to);

// SETSTAT carrying only the permissions attribute, the mode unchanged.
[[nodiscard]] Result<void> set_permissions(const RemoteSession& session, std::string_view path,
                                           std::uint32_t mode);

// A listing entry from the server's attributes (links not followed).
RemoteEntry remote_entry_from(std::string name, const sftp::SftpAttributes& attrs);

// Directories first, then by name byte by byte; stable.
void sort_listing(RemoteListing& listing);

// The child of a remote directory: parent, "/", name, with no normalisation.
std::string remote_child(std::string_view dir, std::string_view name);

// The failure of a tree walk that reached `dir` at a depth past MAX_TREE_DEPTH, if it did.
[[nodiscard]] std::optional<ErrorText> too_deep(std::size_t depth, std::string_view dir);

}  // namespace tidewell::session
