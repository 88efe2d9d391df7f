#pragma once

#include <string>
#include <vector>

#include "core/base/remote_entry.hpp"
#include "ui/helpers/file_entry.hpp"

namespace tidewell::helpers {

// ".." followed by the directory's entries, directories first, then by name byte by byte;
// dot-entries are dropped unless show_hidden. An unreadable directory gives only "..".
std::vector<FileEntry> list_local_dir(const std::string& path, bool show_hidden);

// ".." followed by the remote entries in the order received, dot-entries dropped unless
// show_hidden. No sorting.
std::vector<FileEntry> entries_from_remote(const RemoteListing& remote, bool show_hidden);

// Stable sort of rows 1.. (row 0, the parent entry, stays put): directories first in
// either direction, then by the column; `ascending` false reverses only the column order.
void sort_entries(std::vector<FileEntry>& entries, SortColumn column, bool ascending);

// Whether `name` contains `lower_filter` (already lower-cased), ignoring case.
bool name_matches_filter(const std::string& name, const std::string& lower_filter);

// Positions in `entries` of the rows a pane's filter lets through; ".." always stays. What is
// selected by range or "all" is taken from these, so a hidden row is never acted on.
std::vector<std::size_t> visible_rows(const std::vector<FileEntry>& entries,
                                      const std::string& filter);

// Full Unicode lower-casing (root locale) of a UTF-8 text, as the name sort compares it.
std::string lower_case_name(const std::string& name);

}  // namespace tidewell::helpers
