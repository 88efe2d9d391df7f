/*
 * Builds the settings card: a Dark and a Light theme column, two install mode buttons with a line
 * describing the current mode, and a Close button. Each theme button sends SetTheme with its own
 * theme. The current theme is prefixed "> " and the others two spaces, so the names line up. The
 * mode buttons send SetInstallMode with true for Installed and false for Portable, and the current
 * mode carries a check icon.
 */
#include "ui/app/views/settings_view.hpp"

#include <string>
#include <utility>
#include <vector>

#include "ui/app/views/controls_view.hpp"
#include "ui/elements/theme.hpp"

namespace tidewell::app {

namespace {

Element theme_column(std::string header, bool light, ui::AppTheme current) {
    std::vector<Element> buttons;
    for (const ui::AppTheme theme : ui::themes_in_group(light)) {
        const std::string name{ui::theme_display_name(theme)};
        // The marker is added to the visible label only.
        Button button = text_button((theme == current ? "> " : "  ") + name, 12, ui::Padding{4, 10},
                                    msg::SetTheme{theme});
        button.width = ui::fill();
        // The accessible name is the bare theme name, without the "> " or space prefix.
        button.accessible_name = name;
        buttons.push_back(std::move(button));
    }
    // Each column scrolls within 220 px, and portion(1) on both columns splits the row evenly
    // between them.
    return Column{.children = {ui::Text{.content = std::move(header), .size = 12},
                               Scrollable{.content = Column{.children = std::move(buttons),
                                                            .spacing = 2,
                                                            .width = ui::fill()},
                                          .height = ui::px(220)}},
                  .spacing = 4,
                  .width = ui::portion(1)};
}

Element mode_button(std::string label, bool current, bool installed) {
    const ui::Padding padding{6, 12};
    // The current mode gets the check icon with a leading space before its label; the other is
    // plain text. Both send the same message for their mode.
    if (current) {
        return icon_label_button(ui::IconKind::Check, 12, " " + label, 12, padding,
                                 msg::SetInstallMode{installed});
    }
    return text_button(std::move(label), 12, padding, msg::SetInstallMode{installed});
}

}  // namespace

Element settings_view(ui::AppTheme theme, std::optional<InstallMode> install_mode) {
    // An empty optional compares unequal to Installed, so a mode not yet chosen marks Portable as
    // current and shows the portable line.
    const bool installed = install_mode == InstallMode::Installed;
    return Column{
        .children = {ui::Text{.content = "Settings", .size = 20},
                     ui::Text{.content = "Theme", .size = 14},
                     Row{.children = {theme_column("Dark", false, theme),
                                      theme_column("Light", true, theme)},
                         .spacing = 12,
                         .width = ui::fill()},
                     ui::Rule{}, ui::Text{.content = "Installation", .size = 14},
                     Row{.children = {mode_button("Portable", !installed, false),
                                      mode_button("Installed", installed, true)},
                         .spacing = 8},
                     ui::Text{.content = installed
                                             ? "App is registered in your system application menu."
                                             : "Running as portable binary. No system integration.",
                              .size = 11,
                              .tone = ui::TextTone::Muted},
                     ui::Rule{}, text_button("Close", 12, ui::Padding{5, 10}, msg::CloseDialog{})},
        .spacing = 10,
        .width = ui::fill(),
        .max_width = 440,
    };
}

}  // namespace tidewell::app
