#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error_text.hpp"
#include "core/session/remote_session.hpp"
#include "core/session/transfer_types.hpp"

namespace tidewell::session {

// Receives the progress of the file being copied: once per chunk, then once with finished.
using ProgressSink = std::function<void(const ProgressUpdate&)>;

// Copies one file to the server (OPEN with WRITE|CREAT|TRUNC), replacing an existing one, in
// CHUNK_SIZE pieces with one request in flight.
[[nodiscard]] Result<void> upload_file(const RemoteSession& session, const std::string& local_path,
                                       const std::string& remote_path,
                                       const ProgressSink& progress);

// Copies one file from the server, replacing an existing local one; one READ in flight. The
// copy grows under a temporary name and replaces the target only when complete; on failure
// the target is left as it was.
[[nodiscard]] Result<void> download_file(const RemoteSession& session,
                                         const std::string& remote_path,
                                         const std::string& local_path,
                                         const ProgressSink& progress);

// Copies a local tree into a remote directory, which may already exist (merge). Entries are
// taken in the operating system's order; links to directories are copied as files.
[[nodiscard]] Result<void> upload_dir(const RemoteSession& session, const std::string& local_dir,
                                      const std::string& remote_dir, const ProgressSink& progress);

// Copies a remote tree into a local directory (created with its parents when missing). Every
// name of a remote listing must be a plain file name before anything of it is copied.
[[nodiscard]] Result<void> download_dir(const RemoteSession& session, const std::string& remote_dir,
                                        const std::string& local_dir, const ProgressSink& progress);

// Why a name the server sent cannot become part of a local path: empty, "." or "..", or
// holding a path separator or NUL. nullopt for a plain name.
std::optional<ErrorText> unsafe_local_name(std::string_view name);

// Why some of `names` (remote names, or the local paths they would get) cannot all be copied
// into one local folder: two of them are one file to the local file system (on Windows, names
// that differ only in letter case), so one copy would overwrite the other. `shown` gives the
// text naming each. nullopt when every name is a file of its own.
std::optional<ErrorText> local_name_clash(const std::vector<std::string>& names,
                                          const std::vector<std::string>& shown);

}  // namespace tidewell::session
