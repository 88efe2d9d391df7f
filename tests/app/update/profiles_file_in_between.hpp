#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/app_fixture.hpp"
#include "ui/app/persist/profiles_file.hpp"

namespace tidewell::testing {

// A profiles file caught in between (an editor's half-written file, a folder in its place, a
// file the user may not read) is not the user's list. Every change to the profiles then
// leaves its bytes alone and starts no keyring task (whose clean-up deletes the passwords of
// every login not in the list), and every tab, a new one too, still lists every profile with
// the change made. Once the file is whole again, the next change is written as usual.
class ProfilesFileInBetween : public AppFixture {
  protected:
    using Changes = std::function<void()>;

    std::filesystem::path file() const { return config() / "connections.json"; }

    // `spoil` turns the whole file into one caught in between; `run` makes the changes, as it
    // is given them.
    void check(
        const std::function<void()>& spoil, const std::function<void(const Changes&)>& run =
                                                [](const Changes& changes) { changes(); }) {
        namespace fs = std::filesystem;
        const std::vector<app::ConnectionProfile> two = {
            {"a", "a.example", 22, "u", app::ProfileAuth{app::ProfileAuth::Password{"pw-a"}}, false,
             std::nullopt},
            {"b", "b.example", 22, "u", app::ProfileAuth{app::ProfileAuth::Agent{}}, false,
             std::nullopt}};
        const auto names = [](const std::vector<app::ConnectionProfile>& profiles) {
            std::vector<std::string> out;
            for (const app::ConnectionProfile& p : profiles) {
                out.push_back(p.name + (p.favorite ? "*" : ""));
            }
            return out;
        };
        const auto bytes = [&] {
            return fs::is_directory(file()) ? "<folder>" : read_file(file());
        };
        fs::remove_all(file());
        ASSERT_TRUE(save_profiles(config_dir(), two));
        reset_app();
        send(app::msg::NewTab{});
        spoil();
        const std::string before = bytes();

        std::vector<app::Task> tasks;
        const auto keep = [&](std::vector<app::Task> more) {
            tasks.insert(tasks.end(), more.begin(), more.end());
        };
        run([&] {
            keep(send(app::msg::SelectTab{0}));
            form(app::form::HostChanged{"new.example"});
            form(app::form::UsernameChanged{"ann"});
            const auto started = tasks_of<app::task::Connect>(form(app::form::Connect{}));
            ASSERT_EQ(started.size(), 1u);
            keep(send(app::msg::SessionOpened{
                tab().tab_id, fake_session(), "/home/ann", {}, started[0].attempt}));  // auto-save
            keep(form(app::form::ToggleFavorite{"a"}));
            EXPECT_EQ(tab().status, "Favorited \"a\"");
            keep(send(app::msg::ShowSaveConnection{}));
            keep(send(app::msg::SaveConnectionNameChanged{"mine"}));
            keep(send(app::msg::ConfirmSaveConnection{}));
            keep(send(app::msg::SelectTab{1}));
            keep(form(app::form::DeleteProfile{"ann@new.example"}));
            keep(send(app::msg::NewTab{}));
        });
        if (HasFatalFailure()) {
            return;
        }

        EXPECT_EQ(bytes(), before);
        EXPECT_TRUE(tasks_of<app::task::SavePasswords>(tasks).empty());
        ASSERT_EQ(app.tabs.size(), 3u);
        for (const app::Tab& t : app.tabs) {
            EXPECT_EQ(names(t.form.profiles), (std::vector<std::string>{"a*", "b", "mine"}))
                << t.tab_id;
        }

        // Whole again: the next change is written, and its passwords go to the keyring.
        fs::remove_all(file());
        ASSERT_TRUE(save_profiles(config_dir(), two));
        const auto saved = tasks_of<app::task::SavePasswords>(form(app::form::ToggleFavorite{"b"}));
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(names(saved[0].profiles), (std::vector<std::string>{"a", "b*"}));
        EXPECT_EQ(names(app::load_profiles(config_dir())), (std::vector<std::string>{"a", "b*"}));
    }
};

}  // namespace tidewell::testing
