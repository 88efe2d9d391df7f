/*
 * Tests build the settings and welcome views as element trees and query them: the themes sit in a
 * dark column and a light column, the current theme marked with "> " and the others padded with
 * two spaces. The install-mode buttons show the chosen mode with a leading space plus an icon and
 * a matching description. Each test also checks which message a button press sends. theme_labels
 * finds the row holding both column headings and reads the button labels from one column.
 */
#include "ui/app/views/settings_view.hpp"

#include <gtest/gtest.h>

#include "tests/app/view_query.hpp"
#include "ui/app/views/welcome_view.hpp"

namespace tidewell::app {
namespace {

using namespace view_query;

// The theme buttons in order, by the column they are listed in.
std::vector<std::string> theme_labels(const Element& view, std::size_t column) {
    // The first Row in walk order whose content holds both "Dark" and "Light" is kept, and the
    // !columns check ignores later matches. The view must contain such a row, since the result is
    // dereferenced below.
    const Element* columns = nullptr;
    walk(view, [&](const Element& e) {
        if (!columns && e.is<Row>() && has_text(e, "Dark") && has_text(e, "Light")) {
            columns = &e;
        }
    });
    std::vector<std::string> labels;
    // children.at throws std::out_of_range for a missing column. Column 0 holds the dark themes
    // and column 1 the light ones.
    for (const Button* b : all<Button>(columns->as<Row>().children.at(column))) {
        labels.push_back(label_of(*b));
    }
    return labels;
}

TEST(SettingsView, ThemesByGroupWithTheCurrentMarked) {
    // Solarized Light is current and no install mode is known, so only that theme gets the "> "
    // mark.
    Element view = settings_view(ui::AppTheme::SolarizedLight, std::nullopt);
    const std::vector<std::string> dark = theme_labels(view, 0);
    // Only the first four of the sixteen dark labels are checked in order. The two-space padding
    // lines them up with the marked entry.
    ASSERT_EQ(dark.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(dark.begin(), dark.begin() + 4),
              (std::vector<std::string>{"  Dark", "  Nord", "  Dracula", "  Solarized Dark"}));
    EXPECT_EQ(theme_labels(view, 1),
              (std::vector<std::string>{"  Light", "> Solarized Light", "  Gruvbox Light",
                                        "  Catppuccin Latte", "  Tokyo Night Light",
                                        "  Kanagawa Lotus"}));
    // The button is found by the bare theme name, without its two-space or "> " prefix.
    EXPECT_EQ(press_of(view, "Tokyo Night Light"),
              Message{msg::SetTheme{ui::AppTheme::TokyoNightLight}});
    EXPECT_EQ(press_of(view, "Close"), Message{msg::CloseDialog{}});
}

TEST(SettingsView, InstallModeButtons) {
    // The chosen mode's label starts with a space, which goes with the icon counted below. The
    // other label has no prefix.
    struct Case {
        std::optional<InstallMode> mode;
        std::string portable;
        std::string installed;
        std::string description;
    };
    // An unknown mode (nullopt) shows the same labels and description as Portable.
    const Case cases[] = {
        {std::nullopt, " Portable", "Installed",
         "Running as portable binary. No system integration."},
        {InstallMode::Portable, " Portable", "Installed",
         "Running as portable binary. No system integration."},
        {InstallMode::Installed, "Portable", " Installed",
         "App is registered in your system application menu."},
    };
    for (const Case& c : cases) {
        Element view = settings_view(ui::AppTheme::Dark, c.mode);
        const Button* portable = find_button(view, c.portable);
        const Button* installed = find_button(view, c.installed);
        ASSERT_NE(portable, nullptr);
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(*portable->on_press, Message{msg::SetInstallMode{false}});
        EXPECT_EQ(*installed->on_press, Message{msg::SetInstallMode{true}});
        // A portable label that starts with " " must have exactly one icon, and a plain one must
        // have none.
        EXPECT_EQ(count<ui::Icon>(*portable->content), c.portable.starts_with(" ") ? 1u : 0u);
        EXPECT_TRUE(has_text(view, c.description));
    }
}

TEST(WelcomeView, OffersBothWaysToRun) {
    Element view = welcome_view();
    EXPECT_TRUE(has_text(view, "Welcome to Tidewell"));
    EXPECT_TRUE(has_text(view, "How would you like to run the app?"));
    EXPECT_TRUE(has_text(view, "You can change this later in Settings."));
    const Button* portable = find_button(view, "Run Portable");
    const Button* install = find_button(view, "Add to Applications");
    ASSERT_NE(portable, nullptr);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(*portable->on_press, Message{msg::ChoosePortable{}});
    EXPECT_EQ(*install->on_press, Message{msg::ChooseInstall{}});
    // label_of joins the button's texts with no separator, so the title and the subtitle run
    // together.
    EXPECT_EQ(label_of(*install),
              "Add to ApplicationsCreate a desktop shortcut and menu entry for easy access.");
}

}  // namespace
}  // namespace tidewell::app
