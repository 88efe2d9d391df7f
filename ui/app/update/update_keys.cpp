// Key bindings. The window delivers only keys that no focused text input consumed, plus
// Escape, so typing in the filter box, terminal line or form never reaches these bindings.

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>

#include "core/base/overloaded.hpp"
#include "ui/app/model/pane_message.hpp"
#include "ui/app/update/update_context.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell::app {
namespace {

// The rows the filter shows, in order; keys move and select only among these.
std::vector<std::size_t> shown_rows(const PaneRef& pane) {
    return helpers::visible_rows(pane.entries, pane.filter);
}

// The anchor, else the lowest selected row, else row 0.
std::size_t cursor_row(const PaneRef& pane) {
    if (pane.anchor) {
        return *pane.anchor;
    }
    return pane.selection.empty() ? 0 : *pane.selection.begin();
}

// The shown row after (or before) `row`; `row`'s own neighbour when it is hidden itself, and
// the last (first) shown row at the end.
std::optional<std::size_t> step(const PaneRef& pane, std::size_t row, bool forward) {
    // Both searches need `shown` in ascending order. With shown rows {0, 2, 5}: from row 3,
    // forward gives 5 and backward gives 2. From 5, forward stays on 5; from 0, backward stays on
    // 0.
    const auto shown = shown_rows(pane);
    if (shown.empty()) {
        return std::nullopt;
    }
    if (forward) {
        const auto next = std::ranges::upper_bound(shown, row);
        return next == shown.end() ? shown.back() : *next;
    }
    const auto at = std::ranges::lower_bound(shown, row);
    return at == shown.begin() ? shown.front() : *std::prev(at);
}

// An empty `row` (nothing shown) leaves selection and anchor untouched. With `extend` false, the
// selection collapses to the single row; with `extend` true, the row is added to what is already
// selected.
void move_cursor(PaneRef pane, std::optional<std::size_t> row, bool extend) {
    if (!row) {
        return;
    }
    if (!extend) {
        pane.selection.clear();
    }
    pane.selection.insert(*row);
    pane.anchor = *row;
}

// The first type is sent when the remote pane is active and the second otherwise. For example,
// Enter on a file sends Download from the remote pane and Upload from the local pane.
template <typename RemoteMsg, typename LocalMsg>
void by_pane(UpdateContext& ctx, PaneSide side) {
    if (side == PaneSide::Remote) {
        dispatch(ctx, RemoteMsg{});
    } else {
        dispatch(ctx, LocalMsg{});
    }
}

// Acts on the tab's active pane. Every case returns on its own, and keys not listed are ignored.
void named_key(UpdateContext& ctx, Tab& tab, NamedKey key, const Modifiers& held) {
    const PaneSide side = tab.active_pane;
    PaneRef pane = pane_of(tab, side);
    switch (key) {
        case NamedKey::Enter: {
            if (pane.selection.empty()) {
                return;
            }
            // Enter uses the lowest selected row, not the anchor. That row is checked against
            // `entries` because the selection holds plain indices that may no longer match the
            // current listing.
            const std::size_t row = *pane.selection.begin();
            if (row >= pane.entries.size()) {
                return;
            }
            if (pane.entries[row].is_dir) {
                open_row(ctx, tab, side, row);
            } else {
                by_pane<msg::Download, msg::Upload>(ctx, side);
            }
            return;
        }
        case NamedKey::Tab:
            // Ctrl+Tab cycles tabs forward and Ctrl+Shift+Tab cycles backward. Plain Tab swaps the
            // active pane within this tab.
            if (held.ctrl) {
                held.shift ? dispatch(ctx, msg::PrevTab{}) : dispatch(ctx, msg::NextTab{});
            } else {
                tab.active_pane = side == PaneSide::Local ? PaneSide::Remote : PaneSide::Local;
            }
            return;
        case NamedKey::Space: {
            if (!pane.anchor) {
                return;
            }
            const std::size_t row = *pane.anchor;
            // `erase` returns 0 when the row was not selected, so the row is inserted instead,
            // toggling its membership. The cursor then advances to the next shown row with
            // `extend` true, which also adds that row to the selection.
            if (!pane.selection.erase(row)) {
                pane.selection.insert(row);
            }
            move_cursor(pane, step(pane, row, true), true);
            return;
        }
        case NamedKey::ArrowDown:
            // Holding Shift extends the selection instead of replacing it.
            move_cursor(pane, step(pane, cursor_row(pane), true), held.shift);
            return;
        case NamedKey::ArrowUp:
            move_cursor(pane, step(pane, cursor_row(pane), false), held.shift);
            return;
        case NamedKey::Home: {
            // Home clears the selection even when the filter shows no rows. End leaves it as is in
            // that case, since `move_cursor` is never called.
            pane.selection.clear();
            const auto shown = shown_rows(pane);
            if (!shown.empty()) {
                move_cursor(pane, shown.front(), false);
            }
            return;
        }
        case NamedKey::End: {
            const auto shown = shown_rows(pane);
            if (!shown.empty()) {
                move_cursor(pane, shown.back(), false);
            }
            return;
        }
        case NamedKey::Backspace:
            dispatch(ctx, pane_message(side, pane::GoUp{}));
            return;
        case NamedKey::Delete:
        case NamedKey::F8:
            by_pane<msg::ShowDeleteRemote, msg::ShowDeleteLocal>(ctx, side);
            return;
        case NamedKey::F2:
            by_pane<msg::ShowRenameRemote, msg::ShowRenameLocal>(ctx, side);
            return;
        case NamedKey::F4:
            dispatch(ctx, msg::ToggleTerminal{});
            return;
        case NamedKey::F5:
            // Ctrl+F5 is ignored here; only plain F5 starts a transfer.
            if (!held.ctrl) {
                by_pane<msg::Download, msg::Upload>(ctx, side);
            }
            return;
        case NamedKey::F6:
            by_pane<msg::MoveToLocal, msg::MoveToRemote>(ctx, side);
            return;
        case NamedKey::F7:
            by_pane<msg::ShowNewRemoteDir, msg::ShowNewLocalDir>(ctx, side);
            return;
        default:
            return;
    }
}

// The all-digits check rejects signs, spaces and an empty string before parsing. `from_chars`
// still fails on values too large for `size_t`, which also yields nullopt. For example, "07" gives
// 7.
std::optional<std::size_t> decimal(const std::string& text) {
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Paths are joined with newlines. If `pane.path` is "/srv" and rows a and b are selected, the
// clipboard gets "/srv/a\n/srv/b" and the status reads "Copied 2 path(s)".
void copy_selected_paths(UpdateContext& ctx, Tab& tab, const PaneRef& pane) {
    const auto rows = selected_rows(pane);
    if (rows.empty()) {
        return;
    }
    std::string text;
    for (const std::size_t row : rows) {
        if (!text.empty()) {
            text += '\n';
        }
        text += pane.path + "/" + pane.entries[row].name;
    }
    copy_to_clipboard(ctx, std::move(text));
    tab.status = "Copied " + std::to_string(rows.size()) + " path(s)";
}

void character_key(UpdateContext& ctx, Tab& tab, const std::string& text, const Modifiers& held) {
    // Only Ctrl chords are handled; a character typed without Ctrl does nothing.
    if (!held.ctrl) {
        return;
    }
    PaneRef pane = pane_of(tab, tab.active_pane);
    if (text == "a") {
        pane.selection.clear();
        for (const std::size_t row : shown_rows(pane)) {
            // Select-all replaces the selection with every shown row except row 0.
            if (row != 0) {
                pane.selection.insert(row);
            }
        }
    } else if (text == "i") {
        // Inverting considers shown rows only and never includes row 0. Any row selected but
        // currently hidden by the filter drops out of the selection.
        std::set<std::size_t> inverted;
        for (const std::size_t row : shown_rows(pane)) {
            if (row != 0 && !pane.selection.contains(row)) {
                inverted.insert(row);
            }
        }
        pane.selection = std::move(inverted);
    } else if (text == "c") {
        copy_selected_paths(ctx, tab, pane);
    } else if (text == "h") {
        dispatch(ctx, msg::ToggleHidden{});
    } else if (text == "b") {
        dispatch(ctx, msg::ToggleBookmarks{});
    } else if (text == "`") {
        dispatch(ctx, msg::ToggleTerminal{});
    } else if (text == "t") {
        dispatch(ctx, msg::NewTab{});
    } else if (text == "w") {
        dispatch(ctx, msg::CloseTab{ctx.app.active_tab});
    } else if (const auto n = decimal(text); n && *n >= 1 && *n <= ctx.app.tabs.size()) {
        dispatch(ctx, msg::SelectTab{*n - 1});
    }
}

}  // namespace

// Keeps the stored modifier state current when modifiers change without a key press.
void on(UpdateContext& ctx, msg::ModifiersChanged& m) {
    ctx.app.modifiers = m.modifiers;
}

void on(UpdateContext& ctx, msg::KeyPressed& pressed) {
    // The stored modifier state is refreshed first, so it matches this key press even when the key
    // is later swallowed.
    ctx.app.modifiers = pressed.modifiers;
    Tab& tab = ctx.active();
    const auto* named = std::get_if<key::Named>(&pressed.key);
    const bool escape = named != nullptr && named->key == NamedKey::Escape;
    // Any key closes an open context menu. Escape stops after that, while other keys go on to be
    // handled normally.
    if (tab.context_menu) {
        tab.context_menu.reset();
        if (escape) {
            return;
        }
    }
    // While a dialog is open, every key is swallowed; Escape also closes the dialog.
    if (!std::holds_alternative<dialog::NoDialog>(tab.dialog)) {
        if (escape) {
            tab.dialog = dialog::NoDialog{};
        }
        return;
    }
    // Bindings act only on a connected tab, so keys pressed while connecting or disconnected do
    // nothing.
    if (tab.connection_state != ConnectionState::Connected) {
        return;
    }
    std::visit(
        Overloaded{
            [&](const key::Named& k) { named_key(ctx, tab, k.key, pressed.modifiers); },
            [&](const key::Character& k) { character_key(ctx, tab, k.text, pressed.modifiers); },
            [](const key::Unidentified&) {},
        },
        pressed.key);
}

}  // namespace tidewell::app
