#pragma once

// The element tree over the application's messages: what every view returns.

#include <string>

#include "ui/app/model/messages.hpp"
#include "ui/elements/element.hpp"

namespace tidewell::ui {

using Element = basic::Element<Message>;
using Column = basic::Column<Message>;
using Row = basic::Row<Message>;
using Button = basic::Button<Message>;
using TextInput = basic::TextInput<Message>;
using PickList = basic::PickList<Message>;
using Scrollable = basic::Scrollable<Message>;
using Container = basic::Container<Message>;
using Stack = basic::Stack<Message>;
using MouseArea = basic::MouseArea<Message>;
using FileListColumn = basic::FileListColumn<Message>;
using FileList = basic::FileList<Message>;
// Gives an element a stable identity among its siblings.
inline Element keyed(std::string key, Element element) {
    return basic::keyed<Message>(std::move(key), std::move(element));
}

}  // namespace tidewell::ui
