/*
 * Copies files and directory trees between the local file system and the server over a session's
 * SFTP client. Single-file copies move CHUNK_SIZE pieces, one request at a time, and report
 * progress after each chunk and once more when finished. Downloads write through a replacement
 * file that takes the target's place only on commit. Tree copies recurse: an upload walks the
 * local directory and creates each remote one, while a download lists each remote directory,
 * rejects names that are unsafe or would collide locally, then copies, with too_deep bounding the
 * download depth.
 */
#include "core/session/transfer_files.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "core/base/text_conversion.hpp"
#include "core/platform/local_file.hpp"
#include "core/platform/local_name.hpp"
#include "core/platform/replacement_file.hpp"
#include "core/session/remote_ops.hpp"
#include "core/sftp/sftp_client.hpp"

namespace tidewell::session {
namespace {

// A regular file's mode, e.g. 0100644, masks to 0100000.
constexpr std::uint32_t TYPE_MASK = 0170000;
constexpr std::uint32_t TYPE_REGULAR = 0100000;
// TRUNC makes a shorter local file leave no tail of an older remote one.
constexpr std::uint32_t UPLOAD_FLAGS = sftp::OPEN_WRITE | sftp::OPEN_CREAT | sftp::OPEN_TRUNC;

Result<sftp::SftpClient*> client_of(const RemoteSession& session) {
    if (!session.sftp) {
        return std::unexpected("SFTP session closed");
    }
    return session.sftp.get();
}

// A plain "/" join; download_tree checks each name with unsafe_local_name before it gets here.
std::string local_child(const std::string& dir, std::string_view name) {
    std::string path = dir;
    path.append("/").append(name);
    return path;
}

}  // namespace

std::optional<ErrorText> unsafe_local_name(std::string_view name) {
    if (!platform::is_safe_local_name(name)) {
        return "Refusing unsafe file name from server: \"" + std::string(name) + "\"";
    }
    return std::nullopt;
}

std::optional<ErrorText> local_name_clash(const std::vector<std::string>& names,
                                          const std::vector<std::string>& shown) {
    // Maps each local key to the index of the first name holding it; `shown` must have an entry
    // for every index of `names`. With names {"A", "b", "a"} and a key that folds case, "a" at
    // index 2 meets index 0 and yields "\"A\" and \"a\" would be the same local file".
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [at, fresh] = seen.emplace(platform::local_name_key(names[i]), i);
        if (!fresh) {
            return "\"" + shown[at->second] + "\" and \"" + shown[i] +
                   "\" would be the same local file";
        }
    }
    return std::nullopt;
}

Result<void> upload_file(const RemoteSession& session, const std::string& local_path,
                         const std::string& remote_path, const ProgressSink& progress) {
    auto client = client_of(session);
    if (!client) {
        return std::unexpected(client.error());
    }
    std::error_code ec;
    // The size is taken before the file is opened and serves only as the progress total.
    const std::uint64_t total = std::filesystem::file_size(path_from_utf8(local_path), ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    auto local = platform::LocalFile::open_for_reading(local_path);
    if (!local) {
        return std::unexpected(local.error());
    }
    // The remote file is opened only after the local one, so a local failure creates nothing on
    // the server.
    auto remote = (*client)->open(remote_path, UPLOAD_FLAGS);
    if (!remote) {
        return std::unexpected(remote.error());
    }
    // Not zero-filled: every byte used is read into it first.
    const auto storage = std::make_unique_for_overwrite<std::byte[]>(CHUNK_SIZE);
    const std::span<std::byte> buffer(storage.get(), CHUNK_SIZE);
    std::uint64_t transferred = 0;
    while (true) {
        auto n = local->read(buffer);
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            break;
        }
        // Each chunk is written at the offset reached so far: reads of 5 and then 3 bytes write at
        // 0 and then 5.
        if (auto written = (*client)->write(*remote, transferred, buffer.first(*n)); !written) {
            return written;
        }
        transferred += *n;
        progress({transferred, total, false});
    }
    // A failing CLOSE fails the upload, and the finished report comes only after a successful one.
    if (auto closed = remote->close(); !closed) {
        return closed;
    }
    progress({transferred, total, true});
    return {};
}

namespace {

// A listed entry that is a regular file, as opposed to a link (whose listed size is the link's
// own) or a file without a reported type.
bool is_regular_file(const RemoteEntry& entry) {
    // An entry with no reported permissions has 0 here and is not regular, so it gets a STAT.
    return (entry.permissions & TYPE_MASK) == TYPE_REGULAR;
}

// For a regular file that a listing just reported, its listed size is what a STAT would
// answer, which saves that round trip per file of a tree.
Result<void> download_one(const RemoteSession& session, const std::string& remote_path,
                          const std::string& local_path, const RemoteEntry* listed,
                          const ProgressSink& progress) {
    auto client = client_of(session);
    if (!client) {
        return std::unexpected(client.error());
    }
    std::uint64_t total = 0;
    // STAT follows links, so a link is sized by its target rather than by its own listed size.
    if (listed && is_regular_file(*listed)) {
        total = listed->size;
    } else {
        auto attrs = (*client)->stat(remote_path);
        if (!attrs) {
            return std::unexpected(attrs.error());
        }
        // A reply without a size gives a progress total of 0.
        total = attrs->size.value_or(0);
    }
    // The remote file is opened before the local file is created, so a failing OPEN leaves no
    // local file behind.
    auto remote = (*client)->open(remote_path, sftp::OPEN_READ);
    if (!remote) {
        return std::unexpected(remote.error());
    }
    auto local = platform::ReplacementFile::create(local_path);
    if (!local) {
        return std::unexpected(local.error());
    }
    // Not zero-filled: every byte used is read into it first.
    const auto storage = std::make_unique_for_overwrite<std::byte[]>(CHUNK_SIZE);
    const std::span<std::byte> buffer(storage.get(), CHUNK_SIZE);
    std::uint64_t transferred = 0;
    while (true) {
        // Reads at the running offset; 0 bytes marks the end of the file.
        auto n = (*client)->read(*remote, transferred, buffer);
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            break;
        }
        if (auto written = local->write(buffer.first(*n)); !written) {
            return written;
        }
        transferred += *n;
        progress({transferred, total, false});
    }
    // Commit puts the complete copy in place of the target; every earlier return leaves the target
    // untouched.
    if (auto committed = local->commit(); !committed) {
        return committed;
    }
    // The file is complete locally; a failing CLOSE of a read handle loses nothing.
    (void)remote->close();
    progress({transferred, total, true});
    return {};
}

}  // namespace

Result<void> download_file(const RemoteSession& session, const std::string& remote_path,
                           const std::string& local_path, const ProgressSink& progress) {
    // No listed entry, so the size always comes from a STAT.
    return download_one(session, remote_path, local_path, nullptr, progress);
}

Result<void> upload_dir(const RemoteSession& session, const std::string& local_dir,
                        const std::string& remote_dir, const ProgressSink& progress) {
    // An existing remote directory is reused, so MKDIR's answer does not matter.
    (void)make_dir(session, remote_dir);
    std::error_code ec;
    std::filesystem::directory_iterator it(path_from_utf8(local_dir), ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    // The increment's error is checked at the top of the next pass; an error that also ends the
    // loop is caught after it.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return std::unexpected(ec.message());
        }
        const auto& entry = *it;
        const std::string name = platform::local_name_text(entry.path().filename());
        // The local side keeps the name's own bytes, which stay readable even when they are
        // not valid text; the remote side gets the name as text.
        const std::string local = path_to_utf8(entry.path());
        const std::string remote = remote_child(remote_dir, name);
        // symlink_status does not follow links, so a link to a directory goes to upload_file,
        // which reads through it.
        const bool is_dir =
            entry.symlink_status(ec).type() == std::filesystem::file_type::directory;
        if (ec) {
            return std::unexpected(ec.message());
        }
        // Uploads recurse with no depth counter.
        auto copied = is_dir ? upload_dir(session, local, remote, progress)
                             : upload_file(session, local, remote, progress);
        if (!copied) {
            return copied;
        }
    }
    if (ec) {
        return std::unexpected(ec.message());
    }
    return {};
}

namespace {

Result<void> download_tree(const RemoteSession& session, const std::string& remote_dir,
                           const std::string& local_dir, std::size_t depth,
                           const ProgressSink& progress) {
    if (auto deep = too_deep(depth, remote_dir)) {
        return std::unexpected(*deep);
    }
    std::error_code ec;
    // The local directory is created before listing, so a failing listing leaves it in place,
    // empty.
    std::filesystem::create_directories(path_from_utf8(local_dir), ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    auto listing = list_dir(session, remote_dir);
    if (!listing) {
        return std::unexpected(listing.error());
    }
    // A server's names are data: one that could climb out of local_dir ends the download
    // before anything of this directory is written.
    std::vector<std::string> names;
    names.reserve(listing->size());
    // Every name is checked before any child is copied, so a single bad name writes nothing of
    // this directory.
    for (const RemoteEntry& entry : *listing) {
        if (auto unsafe = unsafe_local_name(entry.name)) {
            return std::unexpected(*unsafe);
        }
        names.push_back(entry.name);
    }
    // The remote names are both the keys and the text of the message.
    if (auto clash = local_name_clash(names, names)) {
        return std::unexpected(*clash);
    }
    for (const RemoteEntry& entry : *listing) {
        const std::string remote = remote_child(remote_dir, entry.name);
        const std::string local = local_child(local_dir, entry.name);
        // Passing the listed entry lets a regular file skip its STAT.
        auto copied = entry.is_dir ? download_tree(session, remote, local, depth + 1, progress)
                                   : download_one(session, remote, local, &entry, progress);
        if (!copied) {
            return copied;
        }
    }
    return {};
}

}  // namespace

Result<void> download_dir(const RemoteSession& session, const std::string& remote_dir,
                          const std::string& local_dir, const ProgressSink& progress) {
    // The top directory is depth 0.
    return download_tree(session, remote_dir, local_dir, 0, progress);
}

}  // namespace tidewell::session
