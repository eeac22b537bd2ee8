/*
 * Exposes the text, time, colour, digest and sorting helpers to Lua under fixed names. Most
 * entries are small lambdas whose arguments and results the binding layer converts, while
 * ToLanguage and Insert work on the Lua stack directly. RegisterUtilScriptBindings has to run on a
 * state before its scripts use these names.
 */
#include "util/ScriptBindings.h"

#include "script/Binding.h"
#include "util/ColorHelper.h"
#include "util/MD5Helper.h"
#include "util/SortHelper.h"
#include "util/StringHelper.h"
#include "util/TimeHelper.h"

namespace Core {

namespace {
// Collects the arguments from index first up to the top of the stack; there are none when first
// lies above the top.
std::vector<std::string> Strings(lua_State* L, int first) {
    std::vector<std::string> args;
    for (int i = first; i <= lua_gettop(L); ++i) {
        size_t n = 0;
        const char* s = luaL_tolstring(L, i, &n);
        // Copied before the pop, because the pointer is only sure to stay valid while the string
        // is on the stack. The explicit length keeps embedded zero bytes.
        args.emplace_back(s, n);
        // luaL_tolstring pushes its result. Without this pop the top would grow with each pass and
        // the loop would never reach its end.
        lua_pop(L, 1);
    }
    return args;
}

// StringHelper.ToLanguage(format, ...): values are turned into text as tostring does.
int ToLanguage(lua_State* L) {
    const auto format = Script::Traits<std::string>::Get(L, 1, "Core.StringHelper.ToLanguage");
    const auto args = Strings(L, 2);
    const auto text = StringHelper::ToLanguage(format, std::span<const std::string>(args));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// SortHelper.Insert(list, condition): sorts the table in place (stable insertion sort).
int Insert(lua_State* L) {
    const char* fn = "Core.SortHelper.Insert";
    if (!lua_istable(L, 1)) {
        Script::ArgError(L, 1, fn, "table");
    }
    if (!lua_isfunction(L, 2)) {
        Script::ArgError(L, 2, fn, "function");
    }
    if (lua_gettop(L) > 2) {
        Script::Detail::TooMany(L, fn, 2, lua_gettop(L));
    }
    // Sorts a native copy of the table's elements. The Lua table itself is not written until the
    // sort has succeeded, so a failing condition leaves it in its former order.
    auto list = Script::Traits<std::vector<Script::ScriptRef>>::Get(L, 1, fn);
    std::exception_ptr failure;
    try {
        auto condition = Script::ScriptDelegate::Make<bool(Script::ScriptObject, Script::ScriptObject)>(
            Script::ScriptRef::FromStack(L, 2));
        SortHelper::Insert(list, condition);
    } catch (const std::exception&) {
        // Keeps the exception so that it is raised in Lua after the catch block has ended, not
        // from inside the handler.
        failure = std::current_exception();
    }
    if (failure) {
        Script::ErrorObject::RaiseNative(L, failure);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].Push(L);
        // Lua sequences start at 1, so list[0] goes to index 1. The raw write bypasses a
        // __newindex metamethod.
        lua_rawseti(L, 1, static_cast<lua_Integer>(i) + 1);
    }
    return 0;
}
}  // namespace

void RegisterUtilScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    // These strings are the names scripts call, so changing one breaks its callers. IsNullOrEmpty
    // takes an optional, which lets nil count as empty. ToLanguage is registered raw because its
    // argument count varies, and so states its signature by hand.
    Static(L, "Core.StringHelper")
        .Function("ReplaceLine", [](std::string_view s) { return StringHelper::ReplaceLine(s); })
        .Raw("ToLanguage", ToLanguage, {{"string", "any"}, "string"})
        .Function("Length", [](std::string_view s) { return StringHelper::Length(s); })
        .Function("IsEnglishOrNumber", [](std::string_view s) { return StringHelper::IsEnglishOrNumber(s); })
        .Function("IsNullOrEmpty", [](std::optional<std::string> s) { return !s || s->empty(); })
        .Function("ToChinese", [](std::int64_t n) { return StringHelper::ToChinese(n); });
    Class<DateTime>(L, "Core.DateTime")
        .Property("Year", &DateTime::Year)
        .Property("Month", &DateTime::Month)
        .Property("Day", &DateTime::Day)
        .Property("Hour", &DateTime::Hour)
        .Property("Minute", &DateTime::Minute)
        .Property("Second", &DateTime::Second);
    // Copies the date into shared ownership, so the object handed to the script does not depend on
    // the temporary that ToDateTime returned.
    auto owned = [](const DateTime& d) { return std::make_shared<DateTime>(d); };
    Static(L, "Core.TimeHelper")
        .Function("CurrentTimestamp", [] { return TimeHelper::CurrentTimestamp(); })
        .Function("ToDateTime", [owned](std::int64_t t) { return owned(TimeHelper::ToDateTime(t)); })
        .Function("FormatDayTime2", [](std::int64_t s) { return TimeHelper::FormatDayTime2(s); })
        .Function("FormatTime2", [](std::int64_t s) { return TimeHelper::FormatTime2(s); })
        .Function("UtcNow", [] { return TimeHelper::UtcNow(); })
        .Function("IsMiddleByCurrTime", [](std::string_view a, std::string_view b) {
            return TimeHelper::IsMiddleByCurrTime(a, b);
        });
    // The two ToColor overloads differ in their second argument: hex text or a colour value.
    Static(L, "Core.ColorHelper")
        .Overloads(
            "ToColor", [](std::string_view s, std::string_view hex) { return ColorHelper::ToColor(s, hex); },
            [](std::string_view s, const Engine::Color& c) { return ColorHelper::ToColor(s, c); })
        .Function("HexToColor", [](std::string_view hex) { return ColorHelper::HexToColor(hex); });
    Static(L, "Helper.MD5Helper").Function("string2md5", [](std::string_view s) {
        return Helper::MD5Helper::string2md5(s);
    });
    // The signature names a table and a function and no result, matching Insert, which changes the
    // table in place and returns 0 values.
    Static(L, "Core.SortHelper").Raw("Insert", Insert, {{"table", "function"}, ""});
}

}  // namespace Core
