#pragma once
// The developer tool's enumerations and their names. Names travel in draw-command parameters
// ("btn-primary", the FormInput "type", the ContextBegin "theme", CSS property keys), so every
// enumeration here has a name table. UIEnumTraits<T> lists the names of an enumeration for
// FormSelect<T> and parses them back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QOV::DevTool {

enum class UIDrawCmdType : int32_t {
    BeginGroup,
    EndGroup,
    Button,
    Text,
    Alert,
    Bandage,
    SidebarBegin,
    SidebarEnd,
    SidebarItem,
    FlexBegin,
    FlexEnd,
    FlexItemBegin,
    FlexItemEnd,
    Input,
    Divider,
    CardBegin,
    CardEnd,
    ListBegin,
    ListItemNext,
    ListEnd,
    CollapseBegin,
    CollapseEnd,
    TabBegin,
    TabEnd,
    FormBegin,
    FormEnd,
    FormSelect,
    FormInput,
    FormCheckbox,
    FormTextArea,
    FormRangeInput,
    FormRadio,
    Element,
    BeginChildren,
    EndChildren,
    HTML,
    FormButton,
    FormNumber,
    FormVec2,
    FormVec3,
    FormVec4,
    Icon,
    JSX,
    ButtonGroupBegin,
    ButtonGroupEnd,
    ContextBegin,
    ContextEnd,
    TreeBegin,
    TreeEnd
};
inline constexpr int32_t UIDrawCmdTypeCount = 49;

enum class UIButtonTheme : int32_t { none, primary, secondary, success, warning, danger, info, light, dark };
enum class UIContextType : int32_t { none, overlay, mask };
enum class UIInputType : int32_t { text, email, password, number, datetime, file };
enum class UIVerifyStatus : int32_t { Success, Failed, Pending };
enum class UIActionType : int32_t { Toast, Query, Notify };
enum class UIDefineType : int32_t { script, style };

// CSS property keys; the name is written with '_' turned into '-'.
enum class CSS : int32_t {
    background,
    color,
    width,
    height,
    margin,
    padding,
    border,
    border_left,
    border_right,
    border_top,
    border_bottom,
    border_radius,
    transition,
    align_items,
    font_size,
    vertical_align,
    user_select,
    position,
    min_width,
    min_height,
    top,
    left,
    z_index,
    text_align,
    display,
    flex,
    line_height
};

// Names as declared ("" for a value outside the enumeration).
std::string_view EnumName(UIDrawCmdType v);
std::string_view EnumName(UIButtonTheme v);
std::string_view EnumName(UIContextType v);
std::string_view EnumName(UIInputType v);
std::string_view EnumName(UIVerifyStatus v);
std::string_view EnumName(UIActionType v);
std::string_view EnumName(UIDefineType v);
std::string_view EnumName(CSS v);
// CSS property key: "border_left" -> "border-left".
std::string CssKey(CSS v);

namespace Detail {
template <typename T, size_t N>
struct EnumTable {
    std::array<std::string_view, N> names;
    std::vector<std::pair<std::string, T>> Items() const {
        std::vector<std::pair<std::string, T>> out;
        for (size_t i = 0; i < N; ++i)
            out.emplace_back(std::string(names[i]), static_cast<T>(i));
        return out;
    }
};
}  // namespace Detail

// Lists the names of an enumeration usable with FormSelect<T>. Specialise it for an enumeration
// of your own with a static Items() returning (name, value) pairs in declaration order.
template <typename T>
struct UIEnumTraits;

// T is a type: it cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QOV_DEVTOOL_ENUM_TRAITS(T, COUNT)                                                      \
    template <>                                                                                \
    struct UIEnumTraits<T> {                                                                   \
        static std::vector<std::pair<std::string, T>> Items() {                                \
            std::vector<std::pair<std::string, T>> out;                                        \
            out.reserve(COUNT);                                                                \
            for (int32_t i = 0; i < (COUNT); ++i)                                              \
                out.emplace_back(std::string(EnumName(static_cast<T>(i))), static_cast<T>(i)); \
            return out;                                                                        \
        }                                                                                      \
    }
// NOLINTEND(bugprone-macro-parentheses)

QOV_DEVTOOL_ENUM_TRAITS(UIButtonTheme, 9);
QOV_DEVTOOL_ENUM_TRAITS(UIContextType, 3);
QOV_DEVTOOL_ENUM_TRAITS(UIInputType, 6);
QOV_DEVTOOL_ENUM_TRAITS(UIVerifyStatus, 3);
QOV_DEVTOOL_ENUM_TRAITS(UIActionType, 3);
QOV_DEVTOOL_ENUM_TRAITS(CSS, 27);

// Parses a name back to its value through UIEnumTraits<T>.
template <typename T>
std::optional<T> ParseEnumName(std::string_view name) {
    for (auto& [n, v] : UIEnumTraits<T>::Items())
        if (n == name) return v;
    return std::nullopt;
}

}  // namespace QOV::DevTool
