#include "devtool/messages/UIEnums.h"

namespace QOV::DevTool {

namespace {
template <size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& names, int32_t v) {
    return (v >= 0 && size_t(v) < N) ? names[size_t(v)] : std::string_view();
}

constexpr std::array<std::string_view, 49> DRAW_CMD_NAMES = {"BeginGroup",
                                                             "EndGroup",
                                                             "Button",
                                                             "Text",
                                                             "Alert",
                                                             "Bandage",
                                                             "SidebarBegin",
                                                             "SidebarEnd",
                                                             "SidebarItem",
                                                             "FlexBegin",
                                                             "FlexEnd",
                                                             "FlexItemBegin",
                                                             "FlexItemEnd",
                                                             "Input",
                                                             "Divider",
                                                             "CardBegin",
                                                             "CardEnd",
                                                             "ListBegin",
                                                             "ListItemNext",
                                                             "ListEnd",
                                                             "CollapseBegin",
                                                             "CollapseEnd",
                                                             "TabBegin",
                                                             "TabEnd",
                                                             "FormBegin",
                                                             "FormEnd",
                                                             "FormSelect",
                                                             "FormInput",
                                                             "FormCheckbox",
                                                             "FormTextArea",
                                                             "FormRangeInput",
                                                             "FormRadio",
                                                             "Element",
                                                             "BeginChildren",
                                                             "EndChildren",
                                                             "HTML",
                                                             "FormButton",
                                                             "FormNumber",
                                                             "FormVec2",
                                                             "FormVec3",
                                                             "FormVec4",
                                                             "Icon",
                                                             "JSX",
                                                             "ButtonGroupBegin",
                                                             "ButtonGroupEnd",
                                                             "ContextBegin",
                                                             "ContextEnd",
                                                             "TreeBegin",
                                                             "TreeEnd"};
constexpr std::array<std::string_view, 9> THEME_NAMES = {
    "none", "primary", "secondary", "success", "warning", "danger", "info", "light", "dark"};
constexpr std::array<std::string_view, 3> CONTEXT_NAMES = {"none", "overlay", "mask"};
constexpr std::array<std::string_view, 6> INPUT_NAMES = {"text",   "email",    "password",
                                                         "number", "datetime", "file"};
constexpr std::array<std::string_view, 3> VERIFY_NAMES = {"Success", "Failed", "Pending"};
constexpr std::array<std::string_view, 3> ACTION_NAMES = {"Toast", "Query", "Notify"};
constexpr std::array<std::string_view, 2> DEFINE_NAMES = {"script", "style"};
constexpr std::array<std::string_view, 27> CSS_NAMES = {
    "background", "color",       "width",        "height",         "margin",        "padding",
    "border",     "border_left", "border_right", "border_top",     "border_bottom", "border_radius",
    "transition", "align_items", "font_size",    "vertical_align", "user_select",   "position",
    "min_width",  "min_height",  "top",          "left",           "z_index",       "text_align",
    "display",    "flex",        "line_height"};
}  // namespace

std::string_view EnumName(UIDrawCmdType v) {
    return Lookup(DRAW_CMD_NAMES, int32_t(v));
}
std::string_view EnumName(UIButtonTheme v) {
    return Lookup(THEME_NAMES, int32_t(v));
}
std::string_view EnumName(UIContextType v) {
    return Lookup(CONTEXT_NAMES, int32_t(v));
}
std::string_view EnumName(UIInputType v) {
    return Lookup(INPUT_NAMES, int32_t(v));
}
std::string_view EnumName(UIVerifyStatus v) {
    return Lookup(VERIFY_NAMES, int32_t(v));
}
std::string_view EnumName(UIActionType v) {
    return Lookup(ACTION_NAMES, int32_t(v));
}
std::string_view EnumName(UIDefineType v) {
    return Lookup(DEFINE_NAMES, int32_t(v));
}
std::string_view EnumName(CSS v) {
    return Lookup(CSS_NAMES, int32_t(v));
}

std::string CssKey(CSS v) {
    std::string key(EnumName(v));
    for (char& c : key)
        if (c == '_') c = '-';
    return key;
}

}  // namespace QOV::DevTool
