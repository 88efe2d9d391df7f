/*
 * Shared scaffolding for the app tests: a gtest fixture giving each test its own temporary folder
 * tree with whole-file read and write helpers, and a seeded mutator that makes broken variants of
 * a document. SetUp must run before any path accessor is used, since root_ is empty until then,
 * and TearDown undoes SetUp in reverse order. The mutator's output depends only on its seed and
 * its input, so tests built on it repeat exactly.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/app/fixture_system.hpp"

namespace tidewell::test_support {

// A fresh roaming folder for one test, with the configuration folder inside it given to the
// functions under test as a value, and the user's keyring out of reach where the system
// allows (KeyringOutOfReach).
class TempConfigDir : public ::testing::Test {
  protected:
    // The keyring guard is handed the new root, so it is made only after the folder exists.
    void SetUp() override {
        root_ = make_private_temp_dir("tidewell-config-");
        keyring_ = std::make_unique<KeyringOutOfReach>(root_);
    }

    void TearDown() override {
        // The guard goes first, then the tree it was given: the reverse of SetUp.
        keyring_.reset();
        // The error_code overload keeps a failed cleanup from throwing out of TearDown after the
        // test's checks have run.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path root() const { return root_; }
    // SetUp does not create this subfolder; tests rely on it being absent until the code under
    // test writes into it.
    std::filesystem::path config() const { return root_ / "quayline"; }
    // The functions under test take the folder as a string, so tests pass this rather than a path.
    std::string dir() const { return config().string(); }

    // Parent folders are made first so a test can place a file before the code under test has made
    // its folder; binary and trunc leave exactly `bytes` on disk with no newline translation.
    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Gives nullopt when the file cannot be opened, so tests can compare the result directly
    // against a string literal or against an earlier read.
    static std::optional<std::string> read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

  private:
    std::filesystem::path root_;
    std::unique_ptr<KeyringOutOfReach> keyring_;
};

// Deterministic byte-level mutations of a valid document, for the loaders' robustness tests.
class Mutator {
  public:
    // A zero seed is replaced by 1, because xorshift from zero yields zero forever.
    explicit Mutator(std::uint32_t seed) : state_(seed ? seed : 1) {}

    // Each call advances state_, so every draw in mutate moves the sequence on.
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
        // next() % 4 is 0 to 3, so each call makes 1 to 4 edits.
        int edits = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < edits; ++i) {
            // at runs from 0 to size inclusive so insertions can append; on empty text no number
            // is drawn, which shifts every later draw for the same seed.
            std::size_t at = text.empty() ? 0 : next() % (text.size() + 1);
            // Branches draw different counts of numbers, so changing any branch changes every
            // later edit for a given seed.
            switch (next() % 5) {
                case 0:  // flip a byte
                    // at may equal size, where there is no byte to flip.
                    if (at < text.size()) {
                        text[at] = static_cast<char>(next() & 0xff);
                    }
                    break;
                case 1:  // drop a stretch
                    // Removes 0 to 7 bytes; erase stops at the end of the text, and at == size
                    // removes nothing.
                    text.erase(at, next() % 8);
                    break;
                case 2:  // insert a token
                    // The tokens mix JSON punctuation, literals, numbers, escapes inside strings,
                    // raw bytes and a quoted name, so inserts can break structure, encoding or key
                    // uniqueness.
                    text.insert(at, TOKENS[next() % std::size(TOKENS)]);
                    break;
                case 3:  // truncate
                    // Cuts everything from at onward; at == size leaves the text as it was.
                    text.resize(at);
                    break;
                default:  // repeat a stretch, which tends to duplicate keys
                    // Copies up to 39 bytes from a random start (substr clamps the length, and a
                    // start equal to size gives an empty copy) and inserts them at at.
                    text.insert(at, text.substr(next() % (text.size() + 1), next() % 40));
                    break;
            }
        }
        return text;
    }

  private:
    // Never zero after construction, since xorshift maps any nonzero state to another nonzero
    // state.
    std::uint32_t state_;
};

}  // namespace tidewell::test_support
