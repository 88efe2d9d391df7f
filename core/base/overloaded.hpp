#pragma once

namespace tidewell {

// Builds one visitor from several lambdas.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace tidewell
