#pragma once

#include <expected>
#include <string>

namespace tidewell {

// The one human-readable text with which every engine operation fails.
using ErrorText = std::string;

template <typename T>
using Result = std::expected<T, ErrorText>;

}  // namespace tidewell
