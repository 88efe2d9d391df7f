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
    void SetUp() override {
        root_ = test_support::make_private_temp_dir("tidewell-app-");
        keyring_ = std::make_unique<test_support::KeyringOutOfReach>(root_);
        home_ = std::make_unique<test_support::TestHome>(root_);
        std::filesystem::create_directories(root_ / "config");
        reset_app();
    }

    void TearDown() override {
        home_.reset();
        keyring_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    void reset_app() {
        app = App{};
        app.config_dir = config_dir();
        app.tabs.push_back(make_tab());
    }

    // A new tab as the update logic makes one; the tasks that starts are left out.
    Tab make_tab() {
        std::vector<Task> started;
        const Now at = now();
        UpdateContext ctx{app, at, started};
        return new_tab(ctx);
    }

    std::filesystem::path home() const { return home_->path(); }
    // `name` in the home folder, for the test to fill.
    std::filesystem::path in_home(const std::string& name) { return home_->claim(name); }
    std::filesystem::path config() const { return root_ / "config" / "quayline"; }
    std::string config_dir() const { return config().string(); }

    Now now() const {
        return {Instant{} + std::chrono::hours(1) + elapsed,
                std::chrono::system_clock::time_point{} + std::chrono::seconds(1'700'000'000)};
    }
    void advance(std::chrono::milliseconds by) { elapsed += by; }

    std::vector<Task> send(Message message) {
        return handle_message(app, std::move(message), now());
    }
    std::vector<Task> form(FormMessage message) { return send(msg::Form{std::move(message)}); }
    std::vector<Task> local(PaneMessage message) {
        return send(msg::LocalPane{std::move(message)});
    }
    std::vector<Task> remote(PaneMessage message) {
        return send(msg::RemotePane{std::move(message)});
    }
    std::vector<Task> key(Key k, Modifiers mods = {}) { return send(msg::KeyPressed{k, mods}); }

    Tab& tab() { return app.tabs[app.active_tab]; }

    static SessionPtr fake_session() { return std::make_shared<const RemoteSession>(); }

    static RemoteEntry dir(std::string name) { return {std::move(name), 0, 0, 040755, true}; }
    static RemoteEntry file(std::string name, std::uint32_t mode = 0100644) {
        return {std::move(name), 10, 0, mode, false};
    }

    // Connects the active tab to host/user and delivers the opened session with `listing`.
    SessionPtr connect(const std::string& host = "example.org", const std::string& user = "ann",
                       RemoteListing listing = {}) {
        form(form::HostChanged{host});
        form(form::UsernameChanged{user});
        const auto started = tasks_of<task::Connect>(form(form::Connect{}));
        SessionPtr session = fake_session();
        send(msg::SessionOpened{tab().tab_id, session, "/home/" + user, std::move(listing),
                                started.empty() ? 0 : started.front().attempt});
        return session;
    }

    static void touch(const std::filesystem::path& path, const std::string& text = "x") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Index of the row named `name` in the pane, or -1.
    static long row_of(const std::vector<FileEntry>& entries, const std::string& name) {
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
    static std::vector<T> tasks_of(const std::vector<Task>& tasks) {
        std::vector<T> found;
        for (const Task& t : tasks) {
            if (const auto* v = task::get_if<T>(t)) {
                found.push_back(*v);
            }
        }
        return found;
    }

    template <typename T>
    static T only_task(const std::vector<Task>& tasks) {
        EXPECT_EQ(tasks.size(), 1u);
        const auto found = tasks_of<T>(tasks);
        if (found.size() != 1) {
            ADD_FAILURE() << "expected exactly one task of the kind";
            return T{};
        }
        return found.front();
    }

    App app;
    std::chrono::milliseconds elapsed{0};

  private:
    std::filesystem::path root_;
    std::unique_ptr<test_support::KeyringOutOfReach> keyring_;
    std::unique_ptr<test_support::TestHome> home_;
};

}  // namespace tidewell::testing
