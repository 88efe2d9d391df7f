/*
 * Checks the session file: session_json and parse_session turn a SavedSession, made of tabs each
 * with an optional server, a local path, a sort column and a direction, plus an active tab index,
 * into an exact JSON layout and back. save_session writes session.json in the config folder and
 * returns nothing, so each test judges a save by reading the file and calling load_session.
 * parse_session accepts keys in any order, unknown keys and an active tab past the last tab, but
 * gives nullopt for the whole file on any missing key, wrong type, unknown sort name, duplicate
 * key, trailing text or refused string. Only session.json is read, never its temporary sibling.
 */
#include "ui/app/persist/session_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/temp_config_dir.hpp"

namespace tidewell::app {
namespace {

using test_support::TempConfigDir;

class SessionFileTest : public TempConfigDir {
  protected:
    std::filesystem::path file() const { return config() / "session.json"; }
    std::filesystem::path temporary() const { return config() / "session.json.tmp"; }
};

// One tab with a server and non-ASCII paths, one local tab with a backslash path, so both UTF-8
// text and escaping show in the expected bytes.
const SavedSession TWO_TABS = {
    {
        {SavedServer{"example.org", 2222, "deploy", "/var/www/ünï"}, "/home/me/Документы",
         helpers::SortColumn::Modified, false},
        {std::nullopt, "C:\\Users\\me", helpers::SortColumn::Permissions, true},
    },
    1,
};

TEST_F(SessionFileTest, SavesExactBytesAndLoadsThemBack) {
    struct Case {
        SavedSession session;
        const char* bytes;
    };
    // The second case stores the largest 64-bit unsigned value as active_tab, written in full
    // digits, and loads it back unchanged, so the index is never checked against the two tabs; the
    // third shows an empty tab list.
    const Case cases[] = {
        {TWO_TABS, R"({
  "tabs": [
    {
      "server": {
        "host": "example.org",
        "port": 2222,
        "username": "deploy",
        "remote_path": "/var/www/ünï"
      },
      "local_path": "/home/me/Документы",
      "sort_column": "Modified",
      "sort_ascending": false
    },
    {
      "server": null,
      "local_path": "C:\\Users\\me",
      "sort_column": "Permissions",
      "sort_ascending": true
    }
  ],
  "active_tab": 1
})"},
        {{{{std::nullopt, "/", helpers::SortColumn::Name, true},
           {std::nullopt, "/", helpers::SortColumn::Size, true}},
          18446744073709551615u},
         R"({
  "tabs": [
    {
      "server": null,
      "local_path": "/",
      "sort_column": "Name",
      "sort_ascending": true
    },
    {
      "server": null,
      "local_path": "/",
      "sort_column": "Size",
      "sort_ascending": true
    }
  ],
  "active_tab": 18446744073709551615
})"},
        {{{}, 0}, "{\n  \"tabs\": [],\n  \"active_tab\": 0\n}"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the file of the one before, and no temporary file may be left after
        // any of them.
        save_session(dir(), c.session);
        EXPECT_EQ(read(file()), c.bytes);
        EXPECT_EQ(load_session(dir()), c.session);
        EXPECT_FALSE(std::filesystem::exists(temporary()));
    }
}

TEST_F(SessionFileTest, ReadsValidVariants) {
    struct Case {
        const char* text;
        SavedSession expected;
    };
    // The first case has no server key, which loads as no server, and an active tab of 7 with one
    // tab; the second skips unknown keys in the server, the tab and the top level and accepts port
    // 0 and an empty local path.
    const Case cases[] = {
        // No server key at all, an active tab past the end, keys in any order.
        {R"({"active_tab": 7, "tabs": [{"sort_ascending": false, "sort_column": "Size",
             "local_path": "/tmp"}]})",
         {{{std::nullopt, "/tmp", helpers::SortColumn::Size, false}}, 7}},
        {R"({"tabs": [{"server": {"remote_path": "/", "username": "u", "port": 0,
             "host": "h", "alias": "x"}, "local_path": "", "sort_column": "Name",
             "sort_ascending": true, "filter": "*.txt"}], "active_tab": 0, "version": 3}
           )",
         {{{SavedServer{"h", 0, "u", "/"}, "", helpers::SortColumn::Name, true}}, 0}},
    };
    for (const auto& c : cases) {
        write(file(), c.text);
        EXPECT_EQ(load_session(dir()), c.expected) << c.text;
    }
}

TEST(SessionParse, AnyFaultInvalidatesTheWholeFile) {
    // tab leaves off its closing brace so fields can be appended; session wraps the given tabs in
    // a top-level object with active_tab 0 unless rest replaces that part.
    const std::string tab = R"({"local_path": "/", "sort_column": "Name", "sort_ascending": true)";
    const std::string server = R"("host": "h", "port": 22, "username": "u", "remote_path": "/")";
    auto session = [](const std::string& tabs, const std::string& rest = R"("active_tab": 0)") {
        return "{\"tabs\": [" + tabs + "], " + rest + "}";
    };
    // Appends a server object built from the given fields to the tab and closes it.
    auto with_server = [&](const std::string& fields) {
        return session(tab + ", \"server\": {" + fields + "}}");
    };
    const std::string cases[] = {
        "",
        "[]",
        R"({"active_tab": 0})",
        R"({"tabs": []})",
        R"({"tabs": {}, "active_tab": 0})",
        session("", R"("active_tab": -1)"),
        session("", R"("active_tab": 1.5)"),
        session("", R"("active_tab": "0")"),
        session("", R"("active_tab": null)"),
        session(R"({"sort_column": "Name", "sort_ascending": true})"),
        session(R"({"local_path": "/", "sort_ascending": true})"),
        session(R"({"local_path": "/", "sort_column": "Name"})"),
        session(R"({"local_path": "/", "sort_column": "name", "sort_ascending": true})"),
        session(R"({"local_path": "/", "sort_column": "Type", "sort_ascending": true})"),
        session(R"({"local_path": "/", "sort_column": 0, "sort_ascending": true})"),
        session(R"({"local_path": "/", "sort_column": "Name", "sort_ascending": 1})"),
        session(R"({"local_path": 5, "sort_column": "Name", "sort_ascending": true})"),
        session(tab + R"(, "server": "h"})"),
        with_server(R"("host": "h", "port": 70000, "username": "u", "remote_path": "/")"),
        with_server(R"("host": "h", "port": -22, "username": "u", "remote_path": "/")"),
        with_server(R"("host": "h", "port": 22.5, "username": "u", "remote_path": "/")"),
        with_server(R"("host": "h", "username": "u", "remote_path": "/")"),
        with_server(R"("host": "h", "port": 22, "username": "u")"),
        // Duplicated keys at the top, in a tab, in a server, in ignored data.
        session("", R"("active_tab": 0, "active_tab": 0)"),
        session(tab + R"(, "sort_column": "Name"})"),
        with_server(server + R"(, "host": "h")"),
        session("", R"("active_tab": 0, "extra": {"a": {"b": 1, "b": 1}})"),
        session("") + "x",
        session("") + "{}",
        session("", "\"active_tab\": 0, \"x\": \"\xed\xa0\x80\""),
        session("", R"("active_tab": 0, "x": "\ud800")"),
    };
    // The full form with a server parses, so each case fails only for the fault it adds.
    ASSERT_TRUE(parse_session(with_server(server)));
    for (const auto& text : cases) {
        EXPECT_EQ(parse_session(text), std::nullopt) << text;
    }
}

TEST_F(SessionFileTest, TemporaryFileIsNeverRead) {
    // A whole, valid session sits only in the temporary file; load_session still finds nothing, so
    // a leftover from a cut-short save is never taken for the session.
    write(temporary(), *session_json(TWO_TABS));
    EXPECT_EQ(load_session(dir()), std::nullopt);
}

TEST_F(SessionFileTest, FailedWriteLeavesTheOldFileWhole) {
    save_session(dir(), TWO_TABS);
    const auto before = read(file());

    // A name that cannot be written as UTF-8 text fails the save before anything is touched.
    save_session(dir(), {{{std::nullopt, "/bad\xff", helpers::SortColumn::Name, true}}, 0});
    // save_session reports nothing, so the refused save shows only as an unchanged file that still
    // loads.
    EXPECT_EQ(read(file()), before);
    EXPECT_EQ(load_session(dir()), TWO_TABS);

    // The next save after a failure replaces the file as usual.
    const SavedSession next = {{{std::nullopt, "/next", helpers::SortColumn::Size, false}}, 0};
    save_session(dir(), next);
    EXPECT_EQ(load_session(dir()), next);
    EXPECT_FALSE(std::filesystem::exists(temporary()));
}

TEST(SessionParse, SurvivesMutatedInput) {
    // A seed written by session_json, so it starts out valid and each mutation breaks it a little.
    const std::string seed = *session_json(TWO_TABS);
    test_support::Mutator mutator(42);
    for (int i = 0; i < 4000; ++i) {
        std::string text = mutator.mutate(seed);
        // The fixed seed repeats the same 4000 mutations; any text that still parses must encode
        // and parse back to the same session.
        if (auto session = parse_session(text)) {
            auto again = session_json(*session);
            ASSERT_TRUE(again) << text;
            EXPECT_EQ(parse_session(*again), session) << text;
        }
    }
}

}  // namespace
}  // namespace tidewell::app
