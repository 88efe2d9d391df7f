/*
 * Builds the Tab order of the rendered controls by walking the widget tree, and decides where each
 * key press goes: focus movement, the focused control or the window's shortcuts. collect does the
 * single walk. It goes down through stacks, scroll areas and layouts in layout order and stops at
 * each control or file list. In a stack it starts from the topmost layer that covers those
 * beneath. tab_chain and first_control run that walk under different ChainRules. move_focus
 * rebuilds the chain on every call and finds the focused control's place in it, so nothing is kept
 * between key presses.
 */
#include "ui/toolkit/keyboard_focus.hpp"

#include <QLayout>
#include <QScrollArea>

#include <algorithm>

#include "ui/toolkit/file_list_widget.hpp"
#include "ui/toolkit/widgets.hpp"

namespace tidewell::ui {

namespace {

// Only these three widget types are controls; every other widget is walked into or handled on its
// own in collect.
bool is_control(const QWidget* widget) {
    return qobject_cast<const ButtonWidget*>(widget) != nullptr ||
           qobject_cast<const InputWidget*>(widget) != nullptr ||
           qobject_cast<const PickWidget*>(widget) != nullptr;
}

// A layer that keeps the user's hands off everything beneath it.
bool covers(const QWidget* layer) {
    if (auto* container = qobject_cast<const ContainerWidget*>(layer)) {
        return container->role() == StyleRole::CardBackdrop;
    }
    if (auto* button = qobject_cast<const ButtonWidget*>(layer)) {
        return button->style() == ButtonStyle::ContextMenuBackdrop;
    }
    if (auto* stack = qobject_cast<const StackWidget*>(layer)) {
        // A stack covers when any of its own layers does, so a card inside an inner stack still
        // blocks the outer stack's lower layers.
        return std::ranges::any_of(stack->layers(), covers);
    }
    return false;
}

// What to collect, and which widgets count as shown.
struct ChainRules {
    bool with_lists = false;
    bool pending_shown = false;  // a widget the latest render made and its layout will show
};

bool hidden(const QWidget* widget, const ChainRules& rules) {
    if (!widget->isHidden()) {
        return false;
    }
    // While pending_shown is set, a hidden widget still counts as shown unless show or hide was
    // called on it explicitly; a widget that is only waiting for its layout to show it has no such
    // flag yet.
    return !rules.pending_shown || widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void collect(QWidget* widget, std::vector<QWidget*>& out, const ChainRules& rules) {
    if (widget == nullptr || hidden(widget, rules)) {
        return;
    }
    // A control ends the descent: its children are never collected, and a disabled control is left
    // out together with them.
    if (is_control(widget)) {
        if (widget->isEnabled()) {
            out.push_back(widget);
        }
        return;
    }
    if (auto* list = qobject_cast<FileListWidget*>(widget)) {
        // Where the window binds Tab, the panes take keys through its shortcuts instead.
        if (rules.with_lists && list->isEnabled()) {
            // The focus goes to the table inside the list, not to the list widget itself.
            out.push_back(list->table());
        }
        return;
    }
    if (auto* stack = qobject_cast<StackWidget*>(widget)) {
        const std::vector<QWidget*>& layers = stack->layers();
        // Searches from the topmost layer down for the first one that covers. Because base()
        // points one past it, std::prev gives that layer itself, and collection runs from there to
        // the top. For layers [page, backdrop, card] where only backdrop covers, backdrop and card
        // are visited; when none covers, collection starts at page.
        auto top = std::find_if(layers.rbegin(), layers.rend(), covers);
        for (auto it = top == layers.rend() ? layers.begin() : std::prev(top.base());
             it != layers.end(); ++it) {
            collect(*it, out, rules);
        }
        return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        collect(area->widget(), out, rules);
        return;
    }
    // Boxes, containers and mouse areas hold their children in their layout, in the order
    // the elements list them.
    if (QLayout* layout = widget->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            // itemAt also returns spacers and nested layouts, whose widget() is null; collect
            // returns at once on null.
            collect(layout->itemAt(i)->widget(), out, rules);
        }
    }
}

bool is_tab(const QKeyEvent& event) {
    // Ctrl, Alt or Meta make the key a shortcut; Shift passes, so Shift+Tab still counts whether
    // it arrives as Backtab or as Tab.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    return event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
}

}  // namespace

std::vector<QWidget*> tab_chain(QWidget* root, bool with_lists) {
    std::vector<QWidget*> out;
    // pending_shown stays false here, so only widgets that are already shown count.
    collect(root, out, {.with_lists = with_lists});
    return out;
}

QWidget* first_control(QWidget* root) {
    // Under a card or a menu the controls are out of reach.
    for (QWidget *child = root, *parent = root->parentWidget(); parent != nullptr;
         child = parent, parent = parent->parentWidget()) {
        if (auto* stack = qobject_cast<StackWidget*>(parent)) {
            const std::vector<QWidget*>& layers = stack->layers();
            const auto at = std::ranges::find(layers, child);
            if (at != layers.end() && std::any_of(std::next(at), layers.end(), covers)) {
                return nullptr;
            }
        }
    }
    std::vector<QWidget*> out;
    // pending_shown lets the walk pick a control that the latest render built but its layout has
    // not shown yet.
    collect(root, out, {.pending_shown = true});
    return out.empty() ? nullptr : out.front();
}

QWidget* focused_control(QWidget* root, bool with_lists) {
    // Climbs from the focused widget to the nearest control, so the line edit inside a drop-down
    // maps to the drop-down. The climb stops at root, and the ancestor check rejects a control
    // found outside root's subtree.
    for (QWidget* w = root->window()->focusWidget(); w != nullptr && w != root;
         w = w->parentWidget()) {
        if (is_control(w) || (with_lists && qobject_cast<FileTable*>(w) != nullptr)) {
            return root->isAncestorOf(w) ? w : nullptr;
        }
    }
    return nullptr;
}

bool move_focus(QWidget* root, bool forward, bool with_lists) {
    const std::vector<QWidget*> chain = tab_chain(root, with_lists);
    if (chain.empty()) {
        return false;
    }
    const auto count = static_cast<std::ptrdiff_t>(chain.size());
    // Yields count when no control is focused or the focused one is not in this chain, for example
    // a disabled one.
    const auto at = std::ranges::find(chain, focused_control(root, with_lists)) - chain.begin();
    std::ptrdiff_t next = forward ? 0 : count - 1;
    if (at != count) {
        // Adding count - 1 steps back without going negative. With 3 controls and focus at 0,
        // backward gives (0 + 2) % 3 = 2; forward from 2 gives 3 % 3 = 0.
        next = (at + (forward ? 1 : count - 1)) % count;
    }
    QWidget* target = chain[static_cast<std::size_t>(next)];
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Every enclosing scroll area is asked in turn, so nested areas all bring the target into
    // view, with a 4-pixel margin.
    for (QWidget* w = target->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(target, 4, 4);
        }
    }
    return true;
}

KeyRoute route_key(QWidget* root, const QKeyEvent& event, bool tab_is_shortcut) {
    QWidget* control = focused_control(root);
    if (is_tab(event)) {
        // The file tables join the chain only when the window does not bind Tab.
        if (control == nullptr && tab_is_shortcut) {
            return KeyRoute::Shortcut;
        }
        const bool forward =
            event.key() == Qt::Key_Tab && !event.modifiers().testFlag(Qt::ShiftModifier);
        move_focus(root, forward, !tab_is_shortcut);
        return KeyRoute::FocusMoved;
    }
    // Any key with Ctrl or Alt goes to the window even while a control has the focus.
    if (control == nullptr || event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        return KeyRoute::Shortcut;
    }
    const int key = event.key();
    if (qobject_cast<ButtonWidget*>(control) != nullptr) {
        const bool presses = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        return presses ? KeyRoute::Control : KeyRoute::Shortcut;
    }
    // An editable drop-down takes none of these keys here; they fall through to Shortcut.
    if (auto* pick = qobject_cast<PickWidget*>(control); pick != nullptr && !pick->isEditable()) {
        switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Space:
                return KeyRoute::Control;
            default:
                break;
        }
    }
    return KeyRoute::Shortcut;
}

}  // namespace tidewell::ui
