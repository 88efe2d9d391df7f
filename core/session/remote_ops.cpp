/*
 * Carries out single SFTP operations for a session and builds sorted directory listings from
 * READDIR batches. Each operation first checks that the session still holds an SFTP client, then
 * forwards one request and passes the client's error text back unchanged. list_dir reads batches
 * until the end-of-directory answer and enforces the entry, byte and empty-batch bounds before it
 * turns any name into an entry. remove_dir_all walks depth first through list_dir, remove_file and
 * RMDIR, carrying a depth counter that too_deep checks at each directory.
 */
#include "core/session/remote_ops.hpp"

#include <algorithm>

#include "core/sftp/sftp_client.hpp"

namespace tidewell::session {
namespace {

// The file-type field of a POSIX mode: 040755 & 0170000 gives 040000, a directory, while the
// permission bits below it are masked away.
constexpr std::uint32_t TYPE_MASK = 0170000;
constexpr std::uint32_t TYPE_DIRECTORY = 0040000;

// The raw pointer stays valid only while the caller's session reference keeps sftp alive; a null
// sftp becomes "SFTP session closed".
Result<sftp::SftpClient*> client_of(const RemoteSession& session) {
    if (!session.sftp) {
        return std::unexpected("SFTP session closed");
    }
    return session.sftp.get();
}

// Runs one request on the session's client.
template <typename Request>
auto with_client(const RemoteSession& session, Request request)
    -> decltype(request(std::declval<sftp::SftpClient&>())) {
    // The return type is whatever the request returns, so the closed-session text must convert to
    // that Result; the request runs at most once.
    if (!session.sftp) {
        return std::unexpected("SFTP session closed");
    }
    return request(*session.sftp);
}

}  // namespace

// Attributes the server left out become 0; with no permissions at all, is_dir stays false and the
// entry counts as a file.
RemoteEntry remote_entry_from(std::string name, const sftp::SftpAttributes& attrs) {
    RemoteEntry e;
    e.name = std::move(name);
    e.size = attrs.size.value_or(0);
    e.mtime = attrs.mtime.value_or(0);
    e.permissions = attrs.permissions.value_or(0);
    // A link's mode, e.g. 0120777, masks to 0120000 and so is never a directory.
    e.is_dir = attrs.permissions && (*attrs.permissions & TYPE_MASK) == TYPE_DIRECTORY;
    return e;
}

void sort_listing(RemoteListing& listing) {
    // Stable, so entries equal in both keys keep the server's order; the comparator returns true
    // when only `a` is a directory, which puts directories first.
    std::ranges::stable_sort(listing, [](const RemoteEntry& a, const RemoteEntry& b) {
        if (a.is_dir != b.is_dir) {
            return a.is_dir;
        }
        return a.name < b.name;  // std::string compares bytes as unsigned char
    });
}

// With dir "/" and name "etc" the result is "//etc".
std::string remote_child(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir).append("/").append(name);
    return path;
}

Result<std::string> canonicalize(const RemoteSession& session, std::string_view path) {
    return with_client(session, [&](sftp::SftpClient& c) { return c.realpath(path); });
}

Result<RemoteListing> list_dir(const RemoteSession& session, std::string_view dir) {
    auto client = client_of(session);
    if (!client) {
        return std::unexpected(client.error());
    }
    auto handle = (*client)->open_dir(dir);
    if (!handle) {
        return std::unexpected(handle.error());
    }
    RemoteListing listing;
    std::size_t received = 0;
    std::size_t received_bytes = 0;
    // Counts consecutive empty batches only; any non-empty batch resets it to 0.
    std::size_t empty_in_a_row = 0;
    while (true) {
        auto batch = (*client)->read_dir(*handle);
        if (!batch) {
            return std::unexpected(batch.error());
        }
        // An absent batch is the end of the directory; an empty batch is a different case, counted
        // below.
        if (!*batch) {
            break;
        }
        empty_in_a_row = (*batch)->empty() ? empty_in_a_row + 1 : 0;
        if (empty_in_a_row >= MAX_EMPTY_BATCHES) {
            return std::unexpected("Bad message: " + std::to_string(MAX_EMPTY_BATCHES) +
                                   " empty directory batches in a row");
        }
        // Counts "." and ".." too, and is checked before this batch is converted: 999,990 received
        // plus a batch of 20 gives 1,000,010 and fails.
        received += (*batch)->size();
        if (received > MAX_LISTING_ENTRIES) {
            return std::unexpected("Listing too long: more than " +
                                   std::to_string(MAX_LISTING_ENTRIES) + " entries");
        }
        // A few names of megabytes each pass the count long before they reach it.
        for (const auto& name : **batch) {
            // A name "a.txt" with a 60-byte long form adds 5 + 60 + 32 = 97 bytes.
            received_bytes += name.filename.size() + name.longname.size() + LISTING_ATTRS_SIZE;
        }
        if (received_bytes > MAX_LISTING_BYTES) {
            return std::unexpected("Listing too long: more than " +
                                   std::to_string(MAX_LISTING_BYTES) + " bytes of names");
        }
        // Names are moved out of the batch, which is not read again.
        for (auto& name : **batch) {
            if (name.filename == "." || name.filename == "..") {
                continue;
            }
            listing.push_back(remote_entry_from(std::move(name.filename), name.attrs));
        }
    }
    // CLOSE comes only after the last batch, and a failing CLOSE fails the whole listing even
    // though every name was read.
    if (auto closed = handle->close(); !closed) {
        return std::unexpected(closed.error());
    }
    sort_listing(listing);
    return listing;
}

Result<void> make_dir(const RemoteSession& session, std::string_view path) {
    return with_client(session, [&](sftp::SftpClient& c) { return c.mkdir(path); });
}

Result<void> remove_file(const RemoteSession& session, std::string_view path) {
    return with_client(session, [&](sftp::SftpClient& c) { return c.remove(path); });
}

std::optional<ErrorText> too_deep(std::size_t depth, std::string_view dir) {
    // Depth 0 is the top directory, so depth 256 still passes and 257 fails.
    if (depth <= MAX_TREE_DEPTH) {
        return std::nullopt;
    }
    return "Directory tree deeper than " + std::to_string(MAX_TREE_DEPTH) +
           " levels: " + std::string(dir);
}

namespace {

Result<void> remove_tree(const RemoteSession& session, std::string_view dir, std::size_t depth) {
    // Checked before listing, so a directory past the limit is never even opened.
    if (auto deep = too_deep(depth, dir)) {
        return std::unexpected(*deep);
    }
    auto listing = list_dir(session, dir);
    if (!listing) {
        return std::unexpected(listing.error());
    }
    // Children go in sorted order, so subdirectories are emptied before the files beside them.
    for (const RemoteEntry& entry : *listing) {
        const std::string child = remote_child(dir, entry.name);
        // A link is never is_dir (listings do not follow links), so REMOVE takes the link only.
        auto removed =
            entry.is_dir ? remove_tree(session, child, depth + 1) : remove_file(session, child);
        if (!removed) {
            return removed;
        }
    }
    // RMDIR is sent only after every child has been removed.
    return with_client(session, [&](sftp::SftpClient& c) { return c.rmdir(dir); });
}

}  // namespace

Result<void> remove_dir_all(const RemoteSession& session, std::string_view dir) {
    return remove_tree(session, dir, 0);
}

Result<void> rename(const RemoteSession& session, std::string_view from, std::string_view to) {
    return with_client(session, [&](sftp::SftpClient& c) { return c.rename(from, to); });
}

Result<void> set_permissions(const RemoteSession& session, std::string_view path,
                             std::uint32_t mode) {
    // Every other attribute stays unset, so only the permissions are sent.
    sftp::SftpAttributes attrs;
    attrs.permissions = mode;
    return with_client(session, [&](sftp::SftpClient& c) { return c.setstat(path, attrs); });
}

}  // namespace tidewell::session
