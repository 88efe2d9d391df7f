#pragma once

// The embedded icons: SVG documents with a 24 by 24 view box, stroke width 2, round caps and
// joins. They draw in `currentColor`; the renderer substitutes the colour it paints with.
// The toolkit draws them itself and reads only path (M, L, H, V, A, Z), polygon, polyline,
// circle and rect elements; its tests fail on a drawing that uses anything else.

#include <string>
#include <string_view>

#include "ui/elements/element.hpp"

namespace tidewell::ui {

namespace icon_detail {

inline std::string_view drawing(IconKind kind) {
    switch (kind) {
        case IconKind::ArrowLeft:
            return R"(<path d="m12 19-7-7 7-7"/><path d="M19 12H5"/>)";
        case IconKind::Star:
        case IconKind::StarFilled:
            return R"(<polygon points="12 2 15.09 8.26 22 9.27 17 14.14 18.18 21.02 12 17.77 5.82 21.02 7 14.14 2 9.27 8.91 8.26"/>)";
        case IconKind::Close:
            return R"(<path d="M18 6 6 18"/><path d="m6 6 12 12"/>)";
        case IconKind::Key:
            return R"(<circle cx="7.5" cy="15.5" r="5.5"/><path d="M21 2l-9.6 9.6"/><path d="m15.5 7.5 3 3L22 7l-3-3"/>)";
        case IconKind::File:
            return R"(<path d="M15 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V7Z"/><path d="M15 2v5h5"/>)";
        case IconKind::House:
            return R"(<path d="M3 10 12 2.5 21 10v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2Z"/><path d="M9 21v-9h6v9"/>)";
        case IconKind::Lock:
            return R"(<rect x="3" y="11" width="18" height="11" rx="2" ry="2"/><path d="M7 11V7a5 5 0 0 1 10 0v4"/>)";
        case IconKind::User:
            return R"(<circle cx="12" cy="7" r="4"/><path d="M19 21v-2a4 4 0 0 0-4-4H9a4 4 0 0 0-4 4v2"/>)";
        case IconKind::Check:
            return R"(<path d="M20 6 9 17l-5-5"/>)";
        case IconKind::Folder:
            return R"(<path d="M2 5a2 2 0 0 1 2-2h5l2 3h9a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2Z"/>)";
        case IconKind::Paperclip:
            return R"(<path d="m21.44 11.05-9.19 9.19a6 6 0 0 1-8.49-8.49l8.57-8.57A4 4 0 1 1 18 8.84l-8.59 8.57a2 2 0 0 1-2.83-2.83l8.49-8.48"/>)";
        case IconKind::Refresh:
            return R"(<path d="M21 12a9 9 0 0 0-9-9 9.75 9.75 0 0 0-6.74 2.74L3 8"/><path d="M3 3v5h5"/><path d="M3 12a9 9 0 0 0 9 9 9.75 9.75 0 0 0 6.74-2.74L21 16"/><path d="M16 16h5v5"/>)";
        case IconKind::Download:
            return R"(<path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4"/><polyline points="7 10 12 15 17 10"/><path d="M12 15V3"/>)";
        case IconKind::Gear:
            return R"(<path d="M19.03 10.43 21.92 10.7v2.6l-2.89.27-.95 2.29 1.85 2.23-1.84 1.84-2.23-1.85-2.29.95-.27 2.89h-2.6l-.27-2.89-2.29-.95-2.23 1.85-1.84-1.84 1.85-2.23-.95-2.29-2.89-.27v-2.6l2.89-.27.95-2.29-1.85-2.23 1.84-1.84 2.23 1.85 2.29-.95.27-2.89h2.6l.27 2.89 2.29.95 2.23-1.85 1.84 1.84-1.85 2.23Z"/><circle cx="12" cy="12" r="3"/>)";
        case IconKind::Terminal:
            return R"(<polyline points="4 17 10 11 4 5"/><path d="M12 19h8"/>)";
    }
    return {};
}

}  // namespace icon_detail

// The complete SVG document of an icon, drawn in `color` (any SVG colour text).
inline std::string icon_svg(IconKind kind, std::string_view color = "currentColor") {
    const std::string c(color);
    const std::string fill = kind == IconKind::StarFilled ? c : "none";
    std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill=")" +
        fill + R"(" stroke=")" + c +
        R"(" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";
    svg += icon_detail::drawing(kind);
    svg += "</svg>";
    return svg;
}

// A short word for screen readers when an icon stands alone on a button.
inline std::string_view icon_word(IconKind kind) {
    switch (kind) {
        case IconKind::ArrowLeft:
            return "Up";
        case IconKind::Star:
            return "Add to favourites";
        case IconKind::StarFilled:
            return "Remove from favourites";
        case IconKind::Close:
            return "Close";
        case IconKind::Key:
            return "Key file";
        case IconKind::File:
            return "File";
        case IconKind::House:
            return "Home";
        case IconKind::Lock:
            return "Password";
        case IconKind::User:
            return "Agent";
        case IconKind::Check:
            return "Selected";
        case IconKind::Folder:
            return "Folder";
        case IconKind::Paperclip:
            return "Upload";
        case IconKind::Refresh:
            return "Refresh";
        case IconKind::Download:
            return "Download";
        case IconKind::Gear:
            return "Settings";
        case IconKind::Terminal:
            return "Terminal";
    }
    return {};
}

}  // namespace tidewell::ui
