/*
 * Installs by copying the running executable under a temporary name and renaming it over the
 * target. It places a Desktop Entry under the local data folder's "applications" directory.
 * desktop_entry renders the entry text from the UTF-8 paths, and write_whole_file stores it. Both
 * write paths report failure: install_program_copy as an error code and create_menu_entry as text.
 */
#include "core/base/text_conversion.hpp"
#include "core/platform/files.hpp"
#include "core/platform/menu_entry.hpp"
#include "core/platform/paths.hpp"
#include "core/platform/shortcut_text.hpp"

namespace tidewell::platform {

namespace fs = std::filesystem;

std::string_view installed_program_name() {
    return "tidewell";
}

std::optional<fs::path> menu_entry_path() {
    const auto base = local_data_dir();
    if (!base) {
        return std::nullopt;
    }
    return path_from_utf8(*base) / "applications" / "tidewell.desktop";
}

std::error_code install_program_copy(const fs::path& from, const fs::path& to) {
    // Copy beside the target and rename over it: truncating an installed copy that is
    // running fails with "Text file busy", while a rename leaves that process its file.
    std::error_code error;
    // The staging name is the target plus ".new", so "/home/u/bin/tidewell" is staged as
    // "/home/u/bin/tidewell.new" in the same folder, which lets the rename replace the target in
    // one step.
    fs::path staging = to;
    staging += ".new";
    fs::copy_file(from, staging, fs::copy_options::overwrite_existing, error);
    if (!error) {
        // The mode is set to 0755 explicitly because copy_file keeps the source's mode, and the
        // installed program must be executable by all.
        fs::permissions(staging,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
    }
    if (!error) {
        fs::rename(staging, to, error);
    }
    // On any failure the staging copy is removed. Its own error is ignored so that the first error
    // is the one reported.
    if (error) {
        std::error_code ignored;
        fs::remove(staging, ignored);
    }
    return error;
}

Result<void> create_menu_entry(const fs::path& entry, const fs::path& program, const fs::path& icon,
                               const fs::path& folder) {
    std::error_code error;
    // Creates the "applications" folder chain first, because a fresh data folder may not have it.
    fs::create_directories(entry.parent_path(), error);
    if (!error) {
        const std::string text =
            desktop_entry(path_to_utf8(program), path_to_utf8(icon), path_to_utf8(folder));
        error = write_whole_file(
            entry, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    }
    if (error) {
        return std::unexpected("Failed to create shortcut: " + error.message());
    }
    return {};
}

}  // namespace tidewell::platform
