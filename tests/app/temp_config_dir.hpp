#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace tidewell::test_support {

// A fresh roaming folder for one test, with the configuration folder inside it given to the
// functions under test as a value. The session bus is hidden meanwhile, so storing a
// password never reaches the keyring of the user running the tests.
class TempConfigDir : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : SAVED_VARIABLES) {
            const char* old = std::getenv(name);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tidewell-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }

    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                ::setenv(SAVED_VARIABLES[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(SAVED_VARIABLES[i]);
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path root() const { return root_; }
    std::filesystem::path config() const { return root_ / "quayline"; }
    std::string dir() const { return config().string(); }

    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    static std::optional<std::string> read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

  private:
    static constexpr const char* SAVED_VARIABLES[] = {"DBUS_SESSION_BUS_ADDRESS",
                                                      "XDG_RUNTIME_DIR"};
    std::filesystem::path root_;
    std::vector<std::optional<std::string>> saved_;
};

// Lets this process write at most `bytes` bytes into any one file, so a write fails part-way
// as it would on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*old_handler_)(int) = SIG_DFL;
};

// Deterministic byte-level mutations of a valid document, for the loaders' robustness tests.
class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : state_(seed ? seed : 1) {}

    std::uint32_t next() {
        // xorshift32: fixed sequence on every platform, unlike the standard distributions.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    std::string mutate(std::string text) {
        static constexpr std::string_view TOKENS[] = {"{",
                                                      "}",
                                                      "[",
                                                      "]",
                                                      ",",
                                                      ":",
                                                      "\"",
                                                      "null",
                                                      "true",
                                                      "-1",
                                                      "70000",
                                                      "1e3",
                                                      "\"\\u0000\"",
                                                      "\"\\ud800\"",
                                                      "\xff",
                                                      "\xc3",
                                                      "\xed\xa0\x80",
                                                      " ",
                                                      "\"name\""};
        int edits = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < edits; ++i) {
            std::size_t at = text.empty() ? 0 : next() % (text.size() + 1);
            switch (next() % 5) {
                case 0:  // flip a byte
                    if (at < text.size()) {
                        text[at] = static_cast<char>(next() & 0xff);
                    }
                    break;
                case 1:  // drop a stretch
                    text.erase(at, next() % 8);
                    break;
                case 2:  // insert a token
                    text.insert(at, TOKENS[next() % std::size(TOKENS)]);
                    break;
                case 3:  // truncate
                    text.resize(at);
                    break;
                default:  // repeat a stretch, which tends to duplicate keys
                    text.insert(at, text.substr(next() % (text.size() + 1), next() % 40));
                    break;
            }
        }
        return text;
    }

  private:
    std::uint32_t state_;
};

inline unsigned file_mode(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

inline ino_t file_inode(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

}  // namespace tidewell::test_support
