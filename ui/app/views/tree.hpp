#pragma once

// The element tree over the application's messages: what every view returns.

#include <string>

#include "ui/app/model/messages.hpp"
#include "ui/elements/element.hpp"

namespace tidewell::app {

using Element = ui::basic::Element<Message>;
using Column = ui::basic::Column<Message>;
using Row = ui::basic::Row<Message>;
using Button = ui::basic::Button<Message>;
using TextInput = ui::basic::TextInput<Message>;
using PickList = ui::basic::PickList<Message>;
using Scrollable = ui::basic::Scrollable<Message>;
using Container = ui::basic::Container<Message>;
using Stack = ui::basic::Stack<Message>;
using MouseArea = ui::basic::MouseArea<Message>;
using FileListColumn = ui::basic::FileListColumn<Message>;
using FileList = ui::basic::FileList<Message>;
// Gives an element a stable identity among its siblings.
inline Element keyed(std::string key, Element element) {
    return ui::basic::keyed<Message>(std::move(key), std::move(element));
}

}  // namespace tidewell::app
