// The update logic never calls the keyring itself: against a live keyring, a form shows a
// stored password only once the read task's answer came back, and the keyring changes only
// when the save task runs.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/keyring/private_keyring.hpp"
#include "ui/app/loop/runtime.hpp"
#include "ui/app/persist/profile_passwords.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/update/new_tab.hpp"
#include "ui/app/update/update.hpp"

namespace tidewell {
namespace {

using test_support::keyring_lookup;
using test_support::PrivateKeyring;
using test_support::run_command;

// Runs one task on a real runtime and gives its one result message.
std::optional<app::Message> run_task(app::EngineTask task) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<app::Message> result;
    app::Runtime runtime([&](app::Message message) {
        std::lock_guard lock(mutex);
        result = std::move(message);
        arrived.notify_all();
    });
    runtime.spawn(std::move(task));
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(30), [&] { return result.has_value(); });
    return result;
}

template <typename T>
T only(const std::vector<app::Task>& tasks) {
    EXPECT_EQ(tasks.size(), 1u);
    for (const app::Task& task : tasks) {
        if (const auto* found = app::task::get_if<T>(task)) {
            return *found;
        }
    }
    ADD_FAILURE() << "no task of the kind";
    return T{};
}

class KeyringEffects : public ::testing::Test {
  protected:
    void SetUp() override {
        run_command({"secret-tool", "clear", "xdg:schema", "org.tidewell.Login"});
        dir_ = PrivateKeyring::instance().root() / "effects" / "quayline";
        std::filesystem::create_directories(dir_);
        app_.config_dir = dir_.string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_.parent_path()); }

    std::vector<app::Task> send(app::Message message) {
        return update(app_, std::move(message), app::Now::current());
    }
    app::ConnectionForm& form() { return app_.tabs.at(0).form; }

    std::filesystem::path dir_;
    app::App app_;
};

TEST_F(KeyringEffects, TheUpdateLogicReachesTheKeyringOnlyThroughTasks) {
    const app::ConnectionProfile web{"web",
                                     "example.org",
                                     2222,
                                     "deploy",
                                     app::ProfileAuth{app::ProfileAuth::Password{"stored"}},
                                     false,
                                     std::nullopt};
    ASSERT_TRUE(app::save_profiles(app_.config_dir, {web}));
    ASSERT_EQ(app::store_passwords({web}), app::ProfilesSaved{});
    {
        std::vector<app::Task> started;
        const app::Now at = app::Now::current();
        app::UpdateContext ctx{app_, at, started};
        app_.tabs.push_back(app::new_tab(ctx));
    }

    // Reading: the form stays empty until the task has asked the keyring.
    const auto read =
        only<app::task::LoadPasswords>(send(app::msg::Form{app::form::SelectProfile{"web"}}));
    EXPECT_EQ(form().password, "");
    auto loaded = run_task(read);
    ASSERT_TRUE(loaded);
    send(std::move(*loaded));
    EXPECT_EQ(form().password, "stored");

    // Saving: the update writes the file, the keyring keeps the old entry until the task runs.
    send(app::msg::Form{app::form::PasswordChanged{"changed"}});
    const auto connect = only<app::task::Connect>(send(app::msg::Form{app::form::Connect{}}));
    std::vector<app::Task> opened =
        send(app::msg::SessionOpened{app_.tabs[0].tab_id,
                                     std::make_shared<const session::RemoteSession>(),
                                     "/",
                                     {},
                                     connect.attempt});
    const auto save = only<app::task::SavePasswords>(opened);
    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), "stored");
    auto saved = run_task(save);
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::get<app::msg::PasswordsSaved>(*saved).outcome, app::ProfilesSaved{});
    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), "changed");

    // Deleting: the entry goes only with the task.
    const auto removal =
        only<app::task::SavePasswords>(send(app::msg::Form{app::form::DeleteProfile{"web"}}));
    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), "changed");
    ASSERT_TRUE(run_task(removal));
    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), std::nullopt);
}

}  // namespace
}  // namespace tidewell
