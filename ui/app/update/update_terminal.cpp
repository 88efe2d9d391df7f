// The terminal panel: single remote commands, their history and their output.

#include <string>
#include <utility>

#include "ui/app/update/update_context.hpp"

namespace tidewell::app {
namespace {

// Strips spaces, tabs, carriage returns, line feeds, form feeds and vertical tabs from both ends,
// so "  ls -l \n" becomes "ls -l"; input that is all blanks gives an empty string.
std::string trimmed(const std::string& text) {
    constexpr const char* BLANKS = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

void run_command(UpdateContext& ctx, Tab& tab) {
    std::string command = trimmed(tab.terminal_input);
    // Only one command runs at a time: input that trims to nothing, or that is submitted while an
    // earlier command runs, is ignored and left in the input box as typed.
    if (command.empty() || tab.command_running) {
        return;
    }
    // The command enters history before it is sent, because command_result labels the output it
    // receives with the newest history entry.
    tab.terminal_history.push_back(command);
    tab.history_cursor.reset();
    tab.terminal_input.clear();
    tab.command_running = true;
    if (tab.session) {
        ctx.start(task::RunCommand{tab.tab_id, tab.session, std::move(command)});
    } else {
        // Without a session the command is answered at once with an error entry, and the running
        // flag is lowered again so the next command can be entered.
        tab.terminal_output.push_back({std::move(command), "Not connected", true});
        tab.command_running = false;
    }
}

void command_result(Tab& tab, std::string text, bool is_error) {
    // With empty history the output entry gets an empty command label.
    const std::string command = tab.terminal_history.empty() ? "" : tab.terminal_history.back();
    tab.terminal_output.push_back({command, std::move(text), is_error});
    tab.command_running = false;
}

}  // namespace

void on(UpdateContext& ctx, msg::ToggleTerminal&) {
    Tab& tab = ctx.active();
    tab.terminal_visible = !tab.terminal_visible;
}

void on(UpdateContext& ctx, msg::TerminalInputChanged& m) {
    Tab& tab = ctx.active();
    tab.terminal_input = std::move(m.text);
    // Typing leaves any history browsing, so a later history step starts from the newest entry
    // again.
    tab.history_cursor.reset();
}

void on(UpdateContext& ctx, msg::RunCommand&) {
    run_command(ctx, ctx.active());
}

void on(UpdateContext& ctx, msg::CommandOutput& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) { command_result(t, std::move(m.text), false); });
}

void on(UpdateContext& ctx, msg::CommandFailed& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) { command_result(t, std::move(m.text), true); });
}

void on(UpdateContext& ctx, msg::ClearTerminal&) {
    ctx.active().terminal_output.clear();
}

}  // namespace tidewell::app
