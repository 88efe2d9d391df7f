/*
 * Builds the rows a file pane shows, either from a local directory read or from a remote listing,
 * always with the ".." parent row at position 0. It then sorts and filters those rows.
 * sort_entries and visible_rows both rely on that first row: sorting leaves it in place and the
 * filter keeps it. Name sorting and filtering share lower_case_name, which folds ASCII itself and
 * hands other text to the platform's lower-casing.
 */
#include "ui/helpers/listing.hpp"

#include <algorithm>
#include <numeric>

#include "core/platform/directory_entries.hpp"
#include "core/platform/lower_case.hpp"
#include "ui/helpers/format.hpp"

namespace tidewell::helpers {

namespace {

FileEntry parent_entry() {
    return FileEntry{.name = "..", .modified = {}, .permissions = {}, .size = 0, .is_dir = true};
}

bool is_hidden(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

bool is_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string lower_case_name(const std::string& name) {
    // Pure-ASCII names skip the platform call and only A to Z change, so "ReadMe" becomes
    // "readme".
    if (is_ascii(name)) {
        std::string lower = name;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return lower;
    }
    return platform::lower_case_text(name);
}

std::vector<FileEntry> list_local_dir(const std::string& path, bool show_hidden) {
    std::vector<platform::DirectoryEntry> found = platform::read_directory(path);
    // Sorting happens before hidden names are dropped. Being stable, it keeps entries that compare
    // equal in the order read_directory returned them.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.is_dir != b.is_dir) {
            return a.is_dir;
        }
        return a.name < b.name;
    });

    std::vector<FileEntry> entries;
    entries.reserve(found.size() + 1);
    entries.push_back(parent_entry());
    for (auto& entry : found) {
        if (!show_hidden && is_hidden(entry.name)) {
            continue;
        }
        // A zero or negative modification time becomes 0, which format_mtime shows as empty.
        const auto mtime = entry.mtime > 0 ? static_cast<std::uint64_t>(entry.mtime) : 0;
        entries.push_back(FileEntry{.name = std::move(entry.name),
                                    .modified = format_mtime(mtime),
                                    .permissions = {},
                                    .size = entry.size,
                                    .is_dir = entry.is_dir});
    }
    return entries;
}

std::vector<FileEntry> entries_from_remote(const RemoteListing& remote, bool show_hidden) {
    std::vector<FileEntry> entries;
    entries.reserve(remote.size() + 1);
    entries.push_back(parent_entry());
    for (const RemoteEntry& entry : remote) {
        if (!show_hidden && is_hidden(entry.name)) {
            continue;
        }
        entries.push_back(FileEntry{.name = entry.name,
                                    .modified = format_mtime(entry.mtime),
                                    .permissions = format_permissions(entry.permissions),
                                    .size = entry.size,
                                    .is_dir = entry.is_dir});
    }
    return entries;
}

void sort_entries(std::vector<FileEntry>& entries, SortColumn column, bool ascending) {
    // With only ".." and at most one other row, there is nothing to reorder.
    if (entries.size() <= 2) {
        return;
    }
    // Sort positions 1.. by index; names are lower-cased once per entry, not per comparison.
    std::vector<std::string> keys;
    if (column == SortColumn::Name) {
        // Keys are built for every row, ".." included, so keys[i] lines up with entries[i] for the
        // indices the comparator receives.
        keys.reserve(entries.size());
        for (const FileEntry& entry : entries) {
            keys.push_back(lower_case_name(entry.name));
        }
    }
    // -1, 0, 1 as a orders before, with or after b by the column alone.
    auto compare_column = [&](std::size_t a, std::size_t b) -> int {
        const FileEntry& x = entries[a];
        const FileEntry& y = entries[b];
        switch (column) {
            case SortColumn::Name:
                return keys[a].compare(keys[b]);
            case SortColumn::Size:
                return x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
            case SortColumn::Modified:
                // Modified text is zero-padded "YYYY-MM-DD HH:MM", so comparing it as text is
                // chronological. An unknown (empty) time sorts before any date.
                return x.modified.compare(y.modified);
            case SortColumn::Permissions:
                return x.permissions.compare(y.permissions);
        }
        return 0;
    };
    std::vector<std::size_t> order(entries.size() - 1);
    std::iota(order.begin(), order.end(), std::size_t{1});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].is_dir != entries[b].is_dir) {
            return entries[a].is_dir;
        }
        const int result = compare_column(a, b);
        // Equal column values give false both ways, so stable_sort keeps their earlier order in
        // either direction.
        return ascending ? result < 0 : result > 0;
    });

    std::vector<FileEntry> sorted;
    sorted.reserve(entries.size());
    // Row 0 is moved over untouched, every other row is moved in sorted order, and the moved-from
    // vector is then replaced whole.
    sorted.push_back(std::move(entries[0]));
    for (std::size_t index : order) {
        sorted.push_back(std::move(entries[index]));
    }
    entries = std::move(sorted);
}

}  // namespace tidewell::helpers

namespace tidewell::helpers {

// ASCII names are compared without building a lower-cased copy; others go through full
// Unicode lower-casing.
bool name_matches_filter(const std::string& name, const std::string& lower_filter) {
    if (lower_filter.empty()) {
        return true;
    }
    // Any byte with the high bit set marks UTF-8 beyond ASCII.
    const bool ascii = std::ranges::all_of(name, [](char c) { return (c & 0x80) == 0; });
    if (!ascii) {
        return lower_case_name(name).find(lower_filter) != std::string::npos;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // The fold is projected onto the name's characters only, and the filter is compared as given.
    // So "read" matches "README.md", but "READ" never matches anything with letters.
    return !std::ranges::search(name, lower_filter, {}, lower).empty();
}

std::vector<std::size_t> visible_rows(const std::vector<FileEntry>& entries,
                                      const std::string& filter) {
    std::vector<std::size_t> visible;
    // The filter is lower-cased once here instead of once per row.
    const std::string needle = filter.empty() ? std::string{} : lower_case_name(filter);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // ".." passes only at position 0 and with that exact name. An empty needle lets every row
        // through.
        if (needle.empty() || (i == 0 && entries[i].name == "..") ||
            name_matches_filter(entries[i].name, needle)) {
            visible.push_back(i);
        }
    }
    return visible;
}

}  // namespace tidewell::helpers
