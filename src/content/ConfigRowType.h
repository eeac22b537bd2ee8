#pragma once
// ConfigRowType: the run-time type descriptor of a config table's row type. Its simple name
// is the table's name ("Hero" reads "TextAsset/Config/Hero"); its converter turns one row's
// JSON text into an object of the type and throws on JSON that does not fit.
//
//   struct Hero { int id; std::string name; };              // with an nlohmann from_json
//   const auto& hero = Core::ConfigRowType::Native<Hero>("Hero");
//   auto row = Core::ConfigManager::GetCfg(1001, hero, true).As<Hero>();
//
// Native<T> makes (once per process) the descriptor of a C++ row type, converting through
// nlohmann's from_json of T; ConfigManager::RegisterRowType records it by name. A script host
// registers its script row types the same way: a descriptor with the script class's name, a
// type identity of its own and a converter that builds the script object. Descriptors are
// process metadata: they survive Runtime::ResetForTests. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include <nlohmann/json.hpp>

#include "engine/JsonParse.h"

namespace Core {

// A converted row: the object and the identity of the type that made it.
class ConfigObject {
public:
    ConfigObject() = default;
    ConfigObject(std::shared_ptr<void> object, std::type_index type)
        : m_object(std::move(object)), m_type(type) {}
    explicit operator bool() const { return m_object != nullptr; }
    const std::shared_ptr<void>& Object() const { return m_object; }
    std::type_index Type() const { return m_type; }
    // The object when it was made as a T, else null.
    template <class T>
    std::shared_ptr<T> As() const {
        return m_object && m_type == std::type_index(typeid(T)) ? std::static_pointer_cast<T>(m_object)
                                                                : nullptr;
    }

private:
    std::shared_ptr<void> m_object;
    std::type_index m_type = std::type_index(typeid(void));
};

class ConfigRowType {
public:
    using Converter = std::function<std::shared_ptr<void>(std::string_view json)>;

    ConfigRowType(std::string name, std::type_index type, Converter convert)
        : m_name(std::move(name)), m_type(type), m_convert(std::move(convert)) {}

    const std::string& Name() const { return m_name; }
    std::type_index Type() const { return m_type; }
    // Throws (nlohmann::json exceptions or the converter's own) on JSON that does not fit.
    ConfigObject Convert(std::string_view json) const { return {m_convert(json), m_type}; }

    template <class T>
    static const ConfigRowType& Native(std::string name) {
        static const ConfigRowType type(std::move(name), std::type_index(typeid(T)),
                                        [](std::string_view json) {
                                            return std::static_pointer_cast<void>(
                                                std::make_shared<T>(Engine::ParseSortedJson(json).get<T>()));
                                        });
        return type;
    }

private:
    std::string m_name;
    std::type_index m_type;
    Converter m_convert;
};

}  // namespace Core
