/*
 * Checks the connection profiles file from JSON text to disk: profiles_json and parse_profiles
 * turn a list of ConnectionProfile into an exact JSON layout and back, save_profiles writes that
 * layout under the folder config_dir_in picks with every password replaced by the keyring's
 * marker, and load_profiles reads it back with those passwords empty. parse_profiles refuses the
 * whole file on any single fault, while parse_legacy_profiles maps an older record shape with its
 * own defaults. import_legacy_profiles writes the converted legacy list only when the profiles
 * file is missing or holds `[]`, and until then load_profiles shows the legacy list without
 * writing. Tests that touch disk work inside the folders TempConfigDir gives.
 */
#include "ui/app/persist/profiles_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/text_conversion.hpp"
#include "tests/app/temp_config_dir.hpp"

namespace tidewell::app {
namespace {

using test_support::TempConfigDir;

// One helper per variant of the auth method, so the profile lists below read as one call per kind
// of login.
ProfileAuth password(std::string text) {
    return {ProfileAuth::Password{std::move(text)}};
}
ProfileAuth key_file(std::string path) {
    return {ProfileAuth::KeyFile{std::move(path)}};
}
ProfileAuth agent() {
    return {ProfileAuth::Agent{}};
}

// file() is the profiles file inside the new config folder; legacy_file() is the older file in a
// sibling folder of root(), the one import_legacy_profiles reads.
class ProfilesFileTest : public TempConfigDir {
  protected:
    std::filesystem::path file() const { return config() / "connections.json"; }
    std::filesystem::path legacy_file() const { return root() / "ferrydeck" / "connections.json"; }
};

TEST_F(ProfilesFileTest, ConfigDirIsTheRoamingFolderWithQuayline) {
    // Compared as paths: Windows takes either separator.
    EXPECT_EQ(path_from_utf8(config_dir_in(path_to_utf8(root()))), config());
    // With no roaming folder the result is a relative path, kept as a plain string with a forward
    // slash.
    EXPECT_EQ(config_dir_in(std::nullopt), "./quayline");
}

TEST_F(ProfilesFileTest, SavesExactBytesAndLoadsThemBack) {
    // The three profiles cover a password with a quote, a backslash and a non-ASCII letter, a key
    // path with backslashes, an empty username, and ports 0 and 65535, so every escape and both
    // port limits show in the expected bytes.
    const std::vector<ConnectionProfile> profiles = {
        {"web", "example.org", 2222, "deploy", password("p\"w\\ö"), true,
         JumpHostConfig{"bastion", 22, "jump", key_file("/home/me/.ssh/id_ed25519")}},
        {"Zürich box", "10.0.0.7", 22, "root", key_file("C:\\keys\\id"), false, std::nullopt},
        {"agent", "h", 0, "", agent(), false, JumpHostConfig{"j", 65535, "u", agent()}},
    };
    // Keys follow the field order, indentation is two spaces, an agent login is a bare string
    // while password and key file are one-key objects, and a profile with no jump host leaves the
    // key out instead of writing null.
    const std::string expected = R"([
  {
    "name": "web",
    "host": "example.org",
    "port": 2222,
    "username": "deploy",
    "auth": {
      "Password": "p\"w\\ö"
    },
    "favorite": true,
    "jump_host": {
      "host": "bastion",
      "port": 22,
      "username": "jump",
      "auth": {
        "KeyFile": "/home/me/.ssh/id_ed25519"
      }
    }
  },
  {
    "name": "Zürich box",
    "host": "10.0.0.7",
    "port": 22,
    "username": "root",
    "auth": {
      "KeyFile": "C:\\keys\\id"
    },
    "favorite": false
  },
  {
    "name": "agent",
    "host": "h",
    "port": 0,
    "username": "",
    "auth": "Agent",
    "favorite": false,
    "jump_host": {
      "host": "j",
      "port": 65535,
      "username": "u",
      "auth": "Agent"
    }
  }
])";
    EXPECT_EQ(profiles_json(profiles), expected);

    // The file never holds the password: the keyring's marker stands in its place, and a
    // load gives it back empty, to be read from the keyring.
    auto on_disk = profiles;
    // Only the password variant is swapped for the marker; key-file and agent logins reach the
    // file unchanged.
    std::get<ProfileAuth::Password>(on_disk[0].auth.method).password = "__keychain__";
    ASSERT_TRUE(save_profiles(dir(), profiles));
    // save_profiles must write exactly the bytes profiles_json gives for the marked copy, so the
    // saved file and the encoder cannot differ.
    EXPECT_EQ(read(file()), profiles_json(on_disk).value());
    auto loaded = profiles;
    // The marker read back becomes an empty password rather than the marker text, which tells the
    // caller to fetch the password from the keyring.
    std::get<ProfileAuth::Password>(loaded[0].auth.method).password.clear();
    EXPECT_EQ(load_profiles(dir()), loaded);
    EXPECT_FALSE(std::filesystem::exists(config() / "connections.json.tmp"));

    ASSERT_TRUE(save_profiles(dir(), {}));
    // An empty list is written as `[]` on one line, not in the indented layout.
    EXPECT_EQ(read(file()), "[]");
}

TEST_F(ProfilesFileTest, ReadsOptionalFieldsAndIgnoresUnknownKeys) {
    // Keys come in any order, favorite is missing from the first record, jump_host is null in the
    // second, unknown keys such as color and note are skipped at both levels, and whitespace after
    // the array is accepted.
    write(file(), R"([
      {"auth": "Agent", "username": "u", "port": 22, "host": "a", "name": "no favorite"},
      {"name": "null jump", "host": "b", "port": 1, "username": "u", "auth": "Agent",
       "jump_host": null, "favorite": true, "color": "red"},
      {"name": "jump", "host": "c", "port": 2, "username": "u", "auth": {"Password": ""},
       "jump_host": {"host": "j", "port": 3, "username": "v", "auth": "Agent", "note": 1}}
    ]  )");
    const std::vector<ConnectionProfile> expected = {
        {"no favorite", "a", 22, "u", agent(), false, std::nullopt},
        {"null jump", "b", 1, "u", agent(), true, std::nullopt},
        {"jump", "c", 2, "u", password(""), false, JumpHostConfig{"j", 3, "v", agent()}},
    };
    EXPECT_EQ(load_profiles(dir()), expected);

    // Written back without the absent jump host and with every favourite flag.
    ASSERT_TRUE(save_profiles(dir(), expected));
    // A jump host read as null is written back by leaving the key out.
    EXPECT_EQ(read(file())->find("\"jump_host\": null"), std::string::npos);
    // The empty password stands for whatever the keyring may still hold for that login.
    auto on_disk = expected;
    on_disk[2].auth = password("__keychain__");
    // The third profile's password is empty, yet the file still gets the marker: any password auth
    // is written as the marker, whatever its text.
    EXPECT_EQ(parse_profiles(*read(file())), on_disk);
}

TEST(ProfilesParse, AnyFaultInvalidatesTheWholeFile) {
    const std::string valid =
        R"({"name": "n", "host": "h", "port": 22, "username": "u", "auth": "Agent"})";
    // Drops the closing brace of the valid record and appends one field, so with(R"("x": 1)")
    // gives the valid record followed by `, "x": 1}` inside an array.
    auto with = [&](const std::string& field) {
        return "[" + valid.substr(0, valid.size() - 1) + ", " + field + "}]";
    };
    // Each case breaks the valid record in one way: a required key missing, a port outside 0 to
    // 65535 or not a whole number, a wrong type or null, a misspelt or malformed auth, a bad jump
    // host, a duplicate key at any depth, a second invalid record, trailing text or comma, raw
    // bytes spliced into the text, a bare object instead of an array, or no text.
    const std::string cases[] = {
        R"([{"host": "h", "port": 22, "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "port": 22, "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "host": "h", "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "host": "h", "port": 22, "auth": "Agent"}])",
        R"([{"name": "n", "host": "h", "port": 22, "username": "u"}])",
        R"([{"name": "n", "host": "h", "port": 70000, "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "host": "h", "port": 65536, "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "host": "h", "port": -1, "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "host": "h", "port": 22.0, "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "host": "h", "port": "22", "username": "u", "auth": "Agent"}])",
        R"([{"name": 1, "host": "h", "port": 22, "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "host": null, "port": 22, "username": "u", "auth": "Agent"}])",
        R"([{"name": "n", "host": "h", "port": 22, "username": "u", "auth": "agent"}])",
        R"([{"name": "n", "host": "h", "port": 22, "username": "u", "auth": "Password"}])",
        R"([{"name": "n", "host": "h", "port": 22, "username": "u", "auth": {"Agent": null}}])",
        R"([{"name": "n", "host": "h", "port": 22, "username": "u", "auth": {"password": "x"}}])",
        R"([{"name": "n", "host": "h", "port": 22, "username": "u", "auth": {"Password": 1}}])",
        R"([{"name": "n", "host": "h", "port": 22, "username": "u", "auth": {}}])",
        R"([{"name": "n", "host": "h", "port": 22, "username": "u",
             "auth": {"Password": "a", "KeyFile": "b"}}])",
        with(R"("favorite": "yes")"),
        with(R"("favorite": null)"),
        with(R"("jump_host": "bastion")"),
        with(R"("jump_host": {"host": "j", "username": "u", "auth": "Agent"})"),
        with(R"("jump_host": {"host": "j", "port": 70000, "username": "u", "auth": "Agent"})"),
        // Duplicated keys: profile level, inside auth, inside the jump host, in unknown data.
        with(R"("name": "again")"),
        R"([{"name": "n", "host": "h", "port": 22, "username": "u",
             "auth": {"Password": "a", "Password": "a"}}])",
        with(R"("jump_host": {"host": "j", "port": 1, "port": 1, "username": "u",
                              "auth": "Agent"})"),
        with(R"("extra": [{"k": 1, "k": 2}])"),
        "[" + valid + ", " + R"({"name": "second"})" + "]",
        "[" + valid + "] ]",
        "[" + valid + "] x",
        "[" + valid + ",]",
        "[" + valid.substr(0, 10) + "\xe2\x82" + valid.substr(10) + "]",
        valid,
        "",
    };
    // The valid record alone parses, so each failure below comes from the one change its case
    // makes.
    ASSERT_TRUE(parse_profiles("[" + valid + "]"));
    for (const auto& text : cases) {
        EXPECT_EQ(parse_profiles(text), std::nullopt) << text;
    }
}

TEST(ProfilesParse, LegacyRecordsMapToProfiles) {
    struct Case {
        const char* record;
        ConnectionProfile expected;
    };
    // Legacy records take user for username, default the port to 22 and the username to empty,
    // never set favorite or a jump host, and pick auth in this order: use_agent true gives agent,
    // else a non-empty key_path gives a key file, else a password other than empty or the marker
    // gives that password, else agent. Record d shows key_path winning over password.
    const Case cases[] = {
        {R"({"name": "a", "host": "h", "user": "u", "port": 2200, "use_agent": true,
             "key_path": "/k", "password": "pw"})",
         {"a", "h", 2200, "u", agent(), false, std::nullopt}},
        {R"({"name": "b", "host": "h", "use_agent": false, "key_path": "",
             "password": "__keychain__"})",
         {"b", "h", 22, "", agent(), false, std::nullopt}},
        {R"({"name": "c", "host": "h", "use_agent": false, "password": "secret"})",
         {"c", "h", 22, "", password("secret"), false, std::nullopt}},
        {R"({"name": "d", "host": "h", "key_path": "/k", "password": "pw"})",
         {"d", "h", 22, "", key_file("/k"), false, std::nullopt}},
        {R"({"name": "e", "host": "h", "key_path": null, "password": null, "group": "x"})",
         {"e", "h", 22, "", agent(), false, std::nullopt}},
        {R"({"name": "f", "host": "h", "password": ""})",
         {"f", "h", 22, "", agent(), false, std::nullopt}},
    };
    // Each record is wrapped in a one-element array, since parse_legacy_profiles reads a whole
    // file.
    for (const auto& c : cases) {
        std::string text = std::string("[") + c.record + "]";
        EXPECT_EQ(parse_legacy_profiles(text), std::vector{c.expected}) << c.record;
    }

    // Records with an empty host are dropped; the rest keep file order.
    EXPECT_EQ(parse_legacy_profiles(R"([{"name": "x", "host": ""}, {"name": "y", "host": "h"},
                                        {"name": "z", "host": "g"}])"),
              (std::vector<ConnectionProfile>{{"y", "h", 22, "", agent(), false, std::nullopt},
                                              {"z", "g", 22, "", agent(), false, std::nullopt}}));

    // Legacy parsing is still strict: name and host are required, the port must fit 0 to 65535,
    // user may not be null although key_path and password may, use_agent and password must have
    // their types, duplicate keys fail, and the top level must be an array.
    const char* invalid[] = {
        R"([{"host": "h"}])",
        R"([{"name": "n"}])",
        R"([{"name": "n", "host": "h", "port": 70000}])",
        R"([{"name": "n", "host": "h", "user": null}])",
        R"([{"name": "n", "host": "h", "use_agent": "yes"}])",
        R"([{"name": "n", "host": "h", "password": 5}])",
        R"([{"name": "n", "host": "h", "host": "h"}])",
        R"({"name": "n", "host": "h"})",
    };
    for (const char* text : invalid) {
        EXPECT_EQ(parse_legacy_profiles(text), std::nullopt) << text;
    }
}

TEST_F(ProfilesFileTest, ImportsTheLegacyFileWhenNoProfileLoads) {
    write(legacy_file(), R"([
      {"name": "old", "host": "legacy.example", "user": "me", "port": 2022,
       "password": "__keychain__"},
      {"name": "gone", "host": ""},
      {"name": "pw", "host": "h2", "password": "hunter2"}
    ])");
    // The empty-host record is dropped and the marker password maps to an agent login, as in the
    // mapping above.
    const std::vector<ConnectionProfile> imported = {
        {"old", "legacy.example", 2022, "me", agent(), false, std::nullopt},
        {"pw", "h2", 22, "", password("hunter2"), false, std::nullopt},
    };
    // The file takes the keyring's marker; the clear password comes back to be stored there.
    auto on_disk = imported;
    // Three views of the same import: what it returns holds the clear password, the file holds the
    // marker, and a later load gives the password empty.
    on_disk[1].auth = password("__keychain__");
    auto loaded = imported;
    loaded[1].auth = password("");

    // Until the import has run, a load reads the legacy file as it is and writes nothing.
    EXPECT_EQ(load_profiles(dir()), imported);
    EXPECT_FALSE(std::filesystem::exists(file()));

    // A profiles file that exists but is not whole (invalid, cut short, a folder) may be an
    // editor's file half-written: the legacy list is shown, but nothing is written over it.
    const std::string whole = profiles_json(on_disk).value();
    // The first text is valid JSON with a wrong field type, the second is the whole file cut in
    // half; both are faulty profiles files that the import must leave in place.
    const std::string in_between[] = {"[{\"name\": 1}]", whole.substr(0, whole.size() / 2)};
    for (const auto& text : in_between) {
        write(file(), text);
        EXPECT_EQ(import_legacy_profiles(dir()), std::nullopt) << text;
        EXPECT_EQ(read(file()), text);
        EXPECT_EQ(load_profiles(dir()), imported) << text;
        // Unlike load_profiles on the line before, reread_profiles does not fall back to the
        // legacy list and gives nullopt for a faulty file.
        EXPECT_EQ(reread_profiles(dir()), std::nullopt) << text;
    }
    std::filesystem::remove(file());
    // A folder stands where the file should be, with something inside it so that any removal by
    // the import would show.
    std::filesystem::create_directories(file() / "inside");
    EXPECT_EQ(import_legacy_profiles(dir()), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(file() / "inside"));
    EXPECT_EQ(reread_profiles(dir()), std::nullopt);
    std::filesystem::remove_all(file());

    // Only a missing file and one holding `[]` make room for the import, which then replaces
    // them.
    const std::optional<std::string> starts[] = {std::nullopt, "[]"};
    for (const auto& start : starts) {
        std::filesystem::remove(file());
        if (start) {
            write(file(), *start);
        }
        // The import returns the list it wrote with the clear password still in it, so the caller
        // can hand it to the keyring, while the file gets only the marker.
        EXPECT_EQ(import_legacy_profiles(dir()), imported);
        EXPECT_EQ(read(file()), profiles_json(on_disk).value());
        EXPECT_EQ(read(file())->find("hunter2"), std::string::npos);
    }

    // Once imported, the profiles file is read and the legacy file no longer matters.
    write(legacy_file(), R"([{"name": "other", "host": "x"}])");
    // The profiles file now holds profiles, so the import refuses even though the legacy file
    // changed, and a load reads the profiles file.
    EXPECT_EQ(import_legacy_profiles(dir()), std::nullopt);
    EXPECT_EQ(load_profiles(dir()), loaded);
}

// When every legacy record is dropped the import still writes `[]` and returns an empty list
// instead of nullopt, so a run that imported nothing differs from one that did not run.
TEST_F(ProfilesFileTest, LegacyImportWritesEvenAnEmptyResult) {
    write(legacy_file(), R"([{"name": "gone", "host": ""}])");
    EXPECT_EQ(import_legacy_profiles(dir()), std::vector<ConnectionProfile>{});
    EXPECT_EQ(read(file()), "[]");
    EXPECT_EQ(load_profiles(dir()), std::vector<ConnectionProfile>{});
}

TEST_F(ProfilesFileTest, NothingToImportWritesNothing) {
    EXPECT_EQ(import_legacy_profiles(dir()), std::nullopt);
    EXPECT_EQ(load_profiles(dir()), std::vector<ConnectionProfile>{});
    EXPECT_FALSE(std::filesystem::exists(file()));

    // A legacy file that fails to parse, here with a duplicate key, counts as nothing to import
    // and creates no profiles file.
    write(legacy_file(), R"([{"name": "n", "host": "h", "host": "h"}])");
    EXPECT_EQ(import_legacy_profiles(dir()), std::nullopt);
    EXPECT_EQ(load_profiles(dir()), std::vector<ConnectionProfile>{});
    EXPECT_FALSE(std::filesystem::exists(file()));

    std::filesystem::remove(legacy_file());
    write(file(), "[]");
    // file_id is taken before the import so the last check shows the `[]` file was not rewritten,
    // not only that its content is the same.
    const auto id = test_support::file_id(file());
    EXPECT_EQ(import_legacy_profiles(dir()), std::nullopt);
    EXPECT_EQ(load_profiles(dir()), std::vector<ConnectionProfile>{});
    EXPECT_EQ(read(file()), "[]");
    EXPECT_EQ(test_support::file_id(file()), id);
}

TEST_F(ProfilesFileTest, FailedSaveReportsAndLeavesTheOldFileWhole) {
    const std::vector<ConnectionProfile> old = {
        {"keep", "h", 22, "u", key_file("/keys/id"), true, std::nullopt}};
    ASSERT_TRUE(save_profiles(dir(), old));
    const auto before = read(file());

    // One key path in the profile and one in its jump host hold bytes that the save refuses with
    // the UTF-8 error below; it fails before the old file is touched.
    const std::vector<ConnectionProfile> bad_paths[] = {
        {{"k", "h", 22, "u", key_file("/keys/\xff"), false, std::nullopt}},
        {{"k", "h", 22, "u", agent(), false, JumpHostConfig{"j", 22, "u", key_file("\xc3")}}},
    };
    for (const auto& profiles : bad_paths) {
        EXPECT_EQ(save_profiles(dir(), profiles),
                  Result<void>(std::unexpected("path contains invalid UTF-8 characters")));
        EXPECT_EQ(read(file()), before);
    }
    EXPECT_FALSE(std::filesystem::exists(config() / "connections.json.tmp"));
    EXPECT_EQ(load_profiles(dir()), old);
}

TEST_F(ProfilesFileTest, UnwritableConfigFolderIsReported) {
    // The roaming folder is a regular file, so "quayline" cannot be created under it.
    write(root() / "file", "");
    // The config folder would sit under a regular file, so creating it fails with the
    // not-a-directory error and save_profiles passes on that error's message.
    auto saved = save_profiles(config_dir_in((root() / "file").string()), {});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), std::make_error_code(std::errc::not_a_directory).message());
}

TEST(ProfilesParse, SurvivesMutatedInput) {
    const std::string seeds[] = {
        profiles_json({{"web", "example.org", 2222, "deploy", password("pw"), true,
                        JumpHostConfig{"bastion", 22, "jump", key_file("/k")}},
                       {"b", "h", 22, "u", agent(), false, std::nullopt}})
            .value(),
        R"([{"name": "a", "host": "h", "user": "u", "port": 2200, "use_agent": false,
             "key_path": null, "password": "pw"}])",
    };
    // The fixed seed makes the same 4000 mutations run each time, alternating between a
    // current-format seed and a legacy one.
    test_support::Mutator mutator(7);
    for (int i = 0; i < 4000; ++i) {
        std::string text = mutator.mutate(seeds[i % 2]);
        // Any text that parses must encode again and parse back to the same profiles; the legacy
        // parser's result is ignored, it only has to return.
        if (auto profiles = parse_profiles(text)) {
            auto again = profiles_json(*profiles);
            ASSERT_TRUE(again) << text;
            EXPECT_EQ(parse_profiles(*again), profiles) << text;
        }
        (void)parse_legacy_profiles(text);
    }
    // Deep nesting in data the reader ignores must not exhaust the stack.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets form valid nesting, so only depth is tested; the top-level array holds arrays
    // instead of records, which makes the result nullopt.
    EXPECT_EQ(parse_profiles(deep), std::nullopt);
}

}  // namespace
}  // namespace tidewell::app
