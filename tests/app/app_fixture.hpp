/*
 * Gives each app test a fresh scratch root holding a home folder from TestHome, a runtime folder
 * for KeyringOutOfReach and a config folder, plus an App with one tab built by the update logic.
 * Tests drive the app only through send and its wrappers, which pass a message to handle_message
 * with the time from now(). The returned tasks are inspected with tasks_of and only_task, never
 * run. Time moves only when a test calls advance. SetUp must finish before any other member is
 * used, and TearDown undoes the environment before it deletes the root.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/fixture_system.hpp"
#include "ui/app/loop/main_loop.hpp"
#include "ui/app/update/new_tab.hpp"
#include "ui/app/update/update.hpp"

namespace tidewell::testing {

// A throw-away home and configuration folder per test, no keyring, an App with one fresh tab
// that is given that folder, and a clock the test moves by hand.
class AppFixture : public ::testing::Test {
  protected:
    // The keyring and home overrides are in place before reset_app makes the first tab.
    void SetUp() override {
        root_ = test_support::make_private_temp_dir("tidewell-app-");
        keyring_ = std::make_unique<test_support::KeyringOutOfReach>(root_);
        home_ = std::make_unique<test_support::TestHome>(root_);
        std::filesystem::create_directories(root_ / "config");
        reset_app();
    }

    // Home is reset first, which on Windows puts back set-aside entries and reports leftover
    // names, while the root still exists. Errors from the final removal are ignored, so teardown
    // never throws.
    void TearDown() override {
        home_.reset();
        keyring_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Replaces the whole App, so a test can start over with a single tab under the same config
    // folder.
    void reset_app() {
        app = app::App{};
        app.config_dir = config_dir();
        app.tabs.push_back(make_tab());
    }

    // A new tab as the update logic makes one; the tasks that starts are left out.
    app::Tab make_tab() {
        // Whatever tasks new_tab starts land here and are dropped with it.
        std::vector<app::Task> started;
        const app::Now at = now();
        app::UpdateContext ctx{app, at, started};
        return app::new_tab(ctx);
    }

    std::filesystem::path home() const { return home_->path(); }
    // `name` in the home folder, for the test to fill.
    std::filesystem::path in_home(const std::string& name) { return home_->claim(name); }
    std::filesystem::path config() const { return root_ / "config" / "quayline"; }
    std::string config_dir() const { return config().string(); }

    // The steady instant starts one hour past the Instant epoch and adds elapsed. For example,
    // after advance(500ms) twice it is epoch + 1 h + 1 s. The wall-clock part never moves.
    app::Now now() const {
        return {app::Instant{} + std::chrono::hours(1) + elapsed,
                std::chrono::system_clock::time_point{} + std::chrono::seconds(1'700'000'000)};
    }
    void advance(std::chrono::milliseconds by) { elapsed += by; }

    std::vector<app::Task> send(app::Message message) {
        return handle_message(app, std::move(message), now());
    }
    std::vector<app::Task> form(app::FormMessage message) {
        return send(app::msg::Form{std::move(message)});
    }
    std::vector<app::Task> local(app::PaneMessage message) {
        return send(app::msg::LocalPane{std::move(message)});
    }
    std::vector<app::Task> remote(app::PaneMessage message) {
        return send(app::msg::RemotePane{std::move(message)});
    }
    std::vector<app::Task> key(app::Key k, app::Modifiers mods = {}) {
        return send(app::msg::KeyPressed{k, mods});
    }

    app::Tab& tab() { return app.tabs[app.active_tab]; }

    static session::SessionPtr fake_session() {
        return std::make_shared<const session::RemoteSession>();
    }

    static RemoteEntry dir(std::string name) { return {std::move(name), 0, 0, 040755, true}; }
    static RemoteEntry file(std::string name, std::uint32_t mode = 0100644) {
        return {std::move(name), 10, 0, mode, false};
    }

    // Connects the active tab to host/user and delivers the opened session with `listing`.
    session::SessionPtr connect(const std::string& host = "example.org",
                                const std::string& user = "ann", RemoteListing listing = {}) {
        form(app::form::HostChanged{host});
        form(app::form::UsernameChanged{user});
        // The first Connect task's attempt is echoed back in SessionOpened so it matches the
        // connect the form started. It is 0 if no Connect was returned.
        const auto started = tasks_of<app::task::Connect>(form(app::form::Connect{}));
        session::SessionPtr session = fake_session();
        // With the defaults, the start directory is "/home/ann".
        send(app::msg::SessionOpened{tab().tab_id, session, "/home/" + user, std::move(listing),
                                     started.empty() ? 0 : started.front().attempt});
        return session;
    }

    static void touch(const std::filesystem::path& path, const std::string& text = "x") {
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so the text is written and the file closed by the end of this
        // statement.
        std::ofstream(path) << text;
    }

    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file unchanged, since binary mode skips newline translation.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Index of the row named `name` in the pane, or -1.
    static long row_of(const std::vector<helpers::FileEntry>& entries, const std::string& name) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == name) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    // The row of `name` in the active tab's pane; a missing name fails the test.
    std::size_t local_row(const std::string& name) {
        const long row = row_of(tab().local_entries, name);
        EXPECT_GE(row, 0) << name;
        return static_cast<std::size_t>(row);
    }
    std::size_t remote_row(const std::string& name) {
        const long row = row_of(tab().remote_entries, name);
        EXPECT_GE(row, 0) << name;
        return static_cast<std::size_t>(row);
    }

    template <typename T>
    static std::vector<T> tasks_of(const std::vector<app::Task>& tasks) {
        std::vector<T> found;
        for (const app::Task& t : tasks) {
            if (const auto* v = app::task::get_if<T>(t)) {
                found.push_back(*v);
            }
        }
        return found;
    }

    template <typename T>
    static T only_task(const std::vector<app::Task>& tasks) {
        // Two checks: the list holds exactly one task in all, and exactly one of kind T. If the
        // kind check fails, a default T is returned so the test can go on reporting.
        EXPECT_EQ(tasks.size(), 1u);
        const auto found = tasks_of<T>(tasks);
        if (found.size() != 1) {
            ADD_FAILURE() << "expected exactly one task of the kind";
            return T{};
        }
        return found.front();
    }

    app::App app;
    // The only input to the steady part of now(); only advance changes it.
    std::chrono::milliseconds elapsed{0};

  private:
    std::filesystem::path root_;
    std::unique_ptr<test_support::KeyringOutOfReach> keyring_;
    std::unique_ptr<test_support::TestHome> home_;
};

}  // namespace tidewell::testing
