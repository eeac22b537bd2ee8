/*
 * Each builder call turns a C++ callable or value into something stored in a Lua table and records
 * it in BindingRegistry, where the stub writer finds it. A plain bound call runs Closure,
 * LoadCallable, Invoke and CallWith: the count is checked, TraitsOf picks the converter for each
 * parameter, and PushResult converts the return value. Overload sets put an Accepts test before
 * the same Invoke, while properties go through CallGetter and CallSetter, which use the stack
 * layout of __index and __newindex. Builders share one lua_State, which they do not own, and
 * create their class or namespace in the constructor, before members are added.
 */
#pragma once
// Binding: the template layer that makes C++ callable from Lua.
//
//   Script::Bind::Class<Engine::GameObject>(L, "Engine.GameObject")
//       .Base<Engine::Object>()
//       .Function("Find", &Engine::GameObject::Find)               // static: GameObject.Find(name)
//       .Method("SetActive", &Engine::GameObject::SetActive)       // go:SetActive(true)
//       .Property("name", &Engine::GameObject::name, &Engine::GameObject::SetName)
//       .Field("layer", &Engine::GameObject::layer);
//   Script::Bind::Static(L, "Core.Logger").Function("LogError", ...).Enum("Level", {...});
//
// Functions, methods, getters and setters may be function pointers, member pointers or
// lambdas (a lambda bound with Method takes the object as its first parameter). Overloads
// chooses among callables by argument count, then by argument types, in the order given.
// Every argument is checked on every call: a wrong type raises "bad argument #n to 'Owner.f'
// (T expected, got U)"; a missing one "... got no value"; surplus arguments (nil included)
// "too many arguments to 'Owner.f' (expected n, got m)". A C++ exception thrown by a bound
// callable becomes a Lua error object (ErrorObject.h); it never crosses into Lua unconverted.
// Each binding is recorded in BindingRegistry (docs, the walk test, the annotation stubs).
// Main thread only.
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "engine/GameObject.h"
#include "script/BindingRegistry.h"
#include "script/ErrorObject.h"
#include "script/ObjectHandle.h"
#include "script/ValueTypes.h"

namespace Script {

namespace Detail {

// ---- which traits an argument or result type uses ----
template <class D, bool isRef, class = void>
struct SelectD {
    using type = Traits<D>;
};
// Folds const T* into T*, so one Traits<T*> serves both. For example, a const GameObject*
// parameter resolves to Traits<GameObject*>. Pointers to non-class types stay with the primary
// template.
template <class T, bool isRef>
struct SelectD<const T*, isRef, std::enable_if_t<std::is_class_v<T>>> {
    using type = Traits<T*>;
};
// Chosen for a class taken by reference that has no Traits of its own, such as a bound object
// passed as T&. A class with defined Traits keeps them even when passed by reference, and the same
// class without Traits passed by value does not match here.
template <class D>
struct SelectD<D, true, std::enable_if_t<!Traits<D>::defined && std::is_class_v<D>>> {
    using type = RefTraits<D>;
};
// The reference is stripped from the type but kept as a flag, because SelectD needs both: const T&
// becomes SelectD<T, true>, and T becomes SelectD<T, false>.
template <class A>
using TraitsOf = typename SelectD<std::remove_cvref_t<A>, std::is_reference_v<A>>::type;

// ---- signatures of callables ----
template <class F>
struct Signature : Signature<decltype(&F::operator())> {
    // Hides the false inherited from the operator() signature. That base also reports member =
    // true and Class = the closure type, so CallableInfo has to mask the member flag. A generic
    // lambda or an overloaded operator() cannot be used, since &F::operator() would be ambiguous.
    static constexpr bool lambda = true;
};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    using Class = void;
    static constexpr bool member = false;
    static constexpr bool lambda = false;
};
// noexcept is part of the function type since C++17, so the plain pattern does not match such a
// pointer. Without this form it would fall to the primary template and fail looking for
// operator(). The noexcept member forms below exist for the same reason.
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    using Class = C;
    static constexpr bool member = true;
    static constexpr bool lambda = false;
};
// Const methods reuse the non-const form, so Class is plain C and a C* can call either kind.
// Lambdas that are not mutable also arrive here through their operator().
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...)> {};

// A callable whose member flag is meaningful: lambdas are free functions.
template <class F>
struct CallableInfo {
    using S = Signature<std::decay_t<F>>;
    using Ret = typename S::Ret;
    using Args = typename S::Args;
    // Without the lambda test, a closure would be taken for a member pointer and Lua argument 1
    // would be read as an object of the closure type.
    static constexpr bool member = S::member && !S::lambda;
    using Class = typename S::Class;
    // Counts Lua arguments, the object included. A member void (C::*)(bool) gives 1 + 1 = 2, and a
    // lambda (C&, bool) also gives 2 because its object is already in Args.
    static constexpr int arity = static_cast<int>(std::tuple_size_v<Args>) + (member ? 1 : 0);
};

// R is the declared return type, not a deduced one, so a result returned by reference can be told
// from one returned by value. ResultName follows the same three branches and must change together
// with this function.
template <class R>
void PushResult(lua_State* L, R&& value) {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<D>) {
        using T = std::remove_const_t<std::remove_pointer_t<D>>;
        // Constness is dropped so that const T* and T* results share one Traits<T*>, matching what
        // SelectD does for parameters.
        Traits<T*>::Push(L, const_cast<T*>(value));
    } else if constexpr (Traits<D>::defined) {
        Traits<D>::Push(L, value);
    } else {
        // The fallback passes the address of the result on, so it is limited to references. A
        // class without Traits returned by value would be a temporary that dies after this call,
        // and is rejected at compile time.
        static_assert(std::is_reference_v<R> && std::is_class_v<D>, "result type has no Lua form");
        // The referenced object belongs to the C++ side, so a callable returning a reference must
        // not return one to a local.
        PushObject<std::remove_const_t<D>>(L, const_cast<std::remove_const_t<D>*>(&value));
    }
}

// Both counts include the object for methods, as CallableInfo::arity does.
[[noreturn]] void TooMany(lua_State* L, const char* fn, int expected, int got);

// first is the stack index of the first parameter in Tuple: 2 for member pointers, whose object
// sits at 1, and 1 for everything else. With first = 2, parameter I = 1 is read from index 3.
template <class F, class Tuple, std::size_t... I>
int CallWith(lua_State* L, F& f, [[maybe_unused]] const char* name, [[maybe_unused]] int first,
             std::index_sequence<I...>) {
    using Info = CallableInfo<F>;
    using R = typename Info::Ret;
    // The object first, so that a call with '.' instead of ':' names argument #1.
    [[maybe_unused]] auto* self = [&] {
        if constexpr (Info::member) {
            return GetObject<std::remove_const_t<typename Info::Class>>(L, 1, name, false);
        } else {
            return static_cast<void*>(nullptr);
        }
    }();
    // The decltype operands are never evaluated, so the 0 index is only a placeholder. The tuple
    // stores exactly what Get returns, keeping references as references. Brace initialisation
    // fixes left-to-right order, so with several bad arguments the lowest-numbered one is
    // reported.
    std::tuple<decltype(TraitsOf<std::tuple_element_t<I, Tuple>>::Get(L, 0, name))...> args{
        TraitsOf<std::tuple_element_t<I, Tuple>>::Get(L, first + static_cast<int>(I), name)...};
    auto call = [&]() -> decltype(auto) {
        if constexpr (Info::member) {
            // Forwarding by the tuple's element type moves stored values into the call and leaves
            // lvalue references as they are. Each element is used once, so moving from it is fine.
            return (self->*f)(std::forward<std::tuple_element_t<I, decltype(args)>>(std::get<I>(args))...);
        } else {
            return f(std::forward<std::tuple_element_t<I, decltype(args)>>(std::get<I>(args))...);
        }
    };
    if constexpr (std::is_void_v<R>) {
        call();
        return 0;
    } else {
        // R is given explicitly because deduction from call() would lose the difference between a
        // T and a T&& result.
        PushResult<R>(L, call());
        return 1;
    }
}

// Checks the argument count, converts, calls, pushes; C++ exceptions become Lua errors.
// Inlined into each closure: a bound call is then one native frame, as a hand-written one is.
template <class F>
[[gnu::always_inline]] inline int Invoke(lua_State* L, F& f, const char* name) {
    using Info = CallableInfo<F>;
    // Read before anything is pushed, so it is the number of arguments the script passed.
    const int top = lua_gettop(L);
    // Only a surplus is refused here. Missing arguments go on to Get, which sees an index past the
    // top and decides for its own type.
    if (top > Info::arity) {
        TooMany(L, name, Info::arity, top);
    }
    // Declared outside the try so that the error is raised after the handler has ended. If Lua
    // raises by longjmp, leaving from inside the catch block would skip the end of the handler and
    // leave the exception marked as being handled.
    std::exception_ptr error;
    try {
        return CallWith<F, typename Info::Args>(
            L, f, name, Info::member ? 2 : 1,
            std::make_index_sequence<std::tuple_size_v<typename Info::Args>>{});
    } catch (const std::exception&) {
        // Only std::exception is matched. When Lua is built as C++ its own errors are thrown as
        // another type, so an argument error raised inside Get passes through instead of being
        // wrapped a second time.
        error = std::current_exception();
    }
    ErrorObject::RaiseNative(L, error);
}

template <class F, class Tuple, std::size_t... I>
bool AcceptsArgs([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) {
    // The fold stops at the first mismatch, and for an empty parameter list it is true, so a
    // candidate without parameters is decided by the count alone.
    return (TraitsOf<std::tuple_element_t<I, Tuple>>::Is(L, first + static_cast<int>(I)) && ...);
}
template <class F>
bool Accepts(lua_State* L) {
    using Info = CallableInfo<F>;
    // An exact match, unlike Invoke, which rejects only a surplus. With candidates (number) and
    // (number, string), a call with two arguments skips the first and tests the types of the
    // second. A trailing nil counts as an argument.
    if (lua_gettop(L) != Info::arity) {
        return false;
    }
    if constexpr (Info::member) {
        // Tested rather than fetched, so a wrong object makes this candidate fail and leaves the
        // others a chance.
        if (!IsObject<std::remove_const_t<typename Info::Class>>(L, 1, false)) {
            return false;
        }
    }
    return AcceptsArgs<F, typename Info::Args>(
        L, Info::member ? 2 : 1, std::make_index_sequence<std::tuple_size_v<typename Info::Args>>{});
}

// Lua-typed signature text for the registry and stubs: "(number, string): boolean".
template <class Tuple, std::size_t... I>
std::vector<std::string> ParamNames(std::index_sequence<I...>) {
    return {std::string(TraitsOf<std::tuple_element_t<I, Tuple>>::Name())...};
}
// An empty string stands for void, and WriteStubs then leaves out the return annotation. The
// builders also use an empty result to detect a property without a getter.
template <class R>
std::string ResultName() {
    if constexpr (std::is_void_v<R>) {
        return "";
    } else {
        using D = std::remove_cvref_t<R>;
        if constexpr (std::is_pointer_v<D>) {
            return Traits<std::remove_const_t<std::remove_pointer_t<D>>*>::Name();
        } else if constexpr (Traits<D>::defined) {
            return Traits<D>::Name();
        } else {
            return Traits<std::remove_const_t<D>*>::Name();
        }
    }
}
template <class F>
BindingSignature SignatureOf() {
    using Info = CallableInfo<F>;
    BindingSignature s;
    // For a member pointer the object is not in Args and so not listed. For a lambda it is the
    // first entry, which Class::Method removes before recording.
    s.params =
        ParamNames<typename Info::Args>(std::make_index_sequence<std::tuple_size_v<typename Info::Args>>{});
    s.result = ResultName<typename Info::Ret>();
    return s;
}

// A callable kept in a userdata upvalue (destroyed by __gc).
struct CallableBox {
    // Runs the destructor of the stored type. The box itself does not know that type, so
    // StoreCallable supplies a captureless lambda that does.
    void (*destroy)(void*) = nullptr;
    // Null once the callable has been destroyed, which LoadCallable checks before each use.
    void* object = nullptr;
};
void* NewCallableBox(lua_State* L, std::size_t size, void (*destroy)(void*));
template <class F>
F* StoreCallable(lua_State* L, F f) {
    // Leaves the box on the Lua stack, where PushFunction takes it as an upvalue. Lua owns the
    // memory, and the callable is constructed in place inside it.
    void* mem = NewCallableBox(L, sizeof(F), [](void* p) { static_cast<F*>(p)->~F(); });
    return new (mem) F(std::move(f));
}
[[noreturn]] void CallableGone(lua_State* L);
template <class F>
F& LoadCallable(lua_State* L, int upvalue) {
    auto* box = static_cast<CallableBox*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
    if (!box->object) {
        CallableGone(L);  // finalised already (a script finaliser revived the function)
    }
    return *static_cast<F*>(box->object);
}

// The name (upvalue 1) is read only when an error needs it (fn null means "this closure's").
template <class F>
int Closure(lua_State* L) {
    return Invoke<F>(L, LoadCallable<F>(L, 2), nullptr);
}

// Pushes a Lua function for f named name.
template <class F>
void PushFunction(lua_State* L, const std::string& name, F f) {
    // Push order sets the upvalue numbers: the name becomes 1 and the box 2, which is the index
    // Closure loads. lua_pushcclosure pops both and leaves only the function.
    lua_pushlstring(L, name.data(), name.size());
    StoreCallable<F>(L, std::move(f));
    lua_pushcclosure(L, &Closure<F>, 2);
}

// Overload sets: tried in order; the first whose count and types fit is called.
struct Overload {
    // Tests the whole stack, count and types, without calling anything.
    bool (*accepts)(lua_State* L);
    // f must be the pointer held in callable of the same Overload, because it is cast back to the
    // concrete type without a check.
    int (*call)(lua_State* L, void* f, const char* name);
    // The shared_ptr is made from the concrete type and remembers its deleter, so the right
    // destructor runs even though the type is erased to void.
    std::shared_ptr<void> callable;
    BindingSignature signature;
};
int OverloadDispatch(lua_State* L);
// All the type knowledge about F is packed into two plain function pointers here, so candidates of
// different types fit into one vector.
template <class F>
Overload MakeOverload(F f) {
    Overload o;
    o.accepts = &Accepts<F>;
    o.call = [](lua_State* L, void* p, const char* name) { return Invoke<F>(L, *static_cast<F*>(p), name); };
    o.callable = std::make_shared<F>(std::move(f));
    o.signature = SignatureOf<F>();
    return o;
}
void PushOverloads(lua_State* L, const std::string& name, std::vector<Overload> overloads);

// Accessors (getters with the object at 1, setters with the value at 3).
template <class G>
int CallGetter(lua_State* L, const Accessor& a) {
    // Drops the key that __index passes as the second argument. The object, or the table for a
    // static property, stays at 1 and the result is pushed above it.
    lua_settop(L, 1);
    using Info = CallableInfo<G>;
    G& g = *static_cast<G*>(a.callable.get());
    std::exception_ptr error;
    try {
        // Three shapes are handled: a member pointer called on the object, a callable without
        // parameters for static properties, and a callable that takes the object as its parameter.
        if constexpr (Info::member) {
            using C = std::remove_const_t<typename Info::Class>;
            C* self = GetObject<C>(L, 1, a.name.c_str(), false);
            PushResult<typename Info::Ret>(L, (self->*g)());
        } else if constexpr (Info::arity == 0) {
            PushResult<typename Info::Ret>(L, g());
        } else {
            using A0 = std::tuple_element_t<0, typename Info::Args>;
            PushResult<typename Info::Ret>(L, g(TraitsOf<A0>::Get(L, 1, a.name.c_str())));
        }
        return 1;
    } catch (const std::exception&) {
        error = std::current_exception();
    }
    ErrorObject::RaiseNative(L, error);
}
// Follows the __newindex layout: object or table at 1, key at 2, value at 3. The key is never read
// here, since the accessor was already selected by it. A one-parameter callable receives just the
// value; with two, the object comes first.
template <class S>
int CallSetter(lua_State* L, const Accessor& a) {
    using Info = CallableInfo<S>;
    S& s = *static_cast<S*>(a.callable.get());
    std::exception_ptr error;
    try {
        if constexpr (Info::member) {
            using C = std::remove_const_t<typename Info::Class>;
            using A0 = std::tuple_element_t<0, typename Info::Args>;
            C* self = GetObject<C>(L, 1, a.name.c_str(), false);
            (self->*s)(TraitsOf<A0>::Get(L, 3, a.name.c_str()));
        } else if constexpr (Info::arity == 1) {
            using A0 = std::tuple_element_t<0, typename Info::Args>;
            s(TraitsOf<A0>::Get(L, 3, a.name.c_str()));
        } else {
            using A0 = std::tuple_element_t<0, typename Info::Args>;
            using A1 = std::tuple_element_t<1, typename Info::Args>;
            s(TraitsOf<A0>::Get(L, 1, a.name.c_str()), TraitsOf<A1>::Get(L, 3, a.name.c_str()));
        }
        return 0;
    } catch (const std::exception&) {
        error = std::current_exception();
    }
    ErrorObject::RaiseNative(L, error);
}

// Class plumbing (Binding.cpp).
void CreateClass(lua_State* L, ClassInfo* info);
// toParent converts a pointer to the class into a pointer to its parent, see Class::Base.
void SetParent(lua_State* L, ClassInfo* info, const ClassInfo* parent, void* (*toParent)(void*));
void AddMethod(lua_State* L, const ClassInfo* info, const std::string& name);  // pops the function
// tableIndex should be absolute, which is why the callers pass lua_gettop and not -1: pushes made
// inside would shift a relative index.
void AddAccessor(lua_State* L, int tableIndex, bool setter, const std::string& key, Accessor* accessor);
// The class table (statics) of info, or a namespace table at path; pushed.
void PushClassTable(lua_State* L, const ClassInfo* info);
void PushNamespace(lua_State* L, const std::string& path);
// Takes ownership and returns a plain pointer to the same accessor, which is then handed to
// AddAccessor. The static variant is keyed by owner path because a namespace has no ClassInfo.
Accessor* OwnAccessor(ClassInfo* info, std::unique_ptr<Accessor> accessor);
Accessor* OwnStaticAccessor(const std::string& path, std::unique_ptr<Accessor> accessor);

}  // namespace Detail

namespace Bind {

// Members of a table of static functions, properties, enums and events.
template <class Derived>
class TableBuilder {
public:
    // Stack use is the same in all these members: push the table, push the value, lua_setfield
    // pops the value into the table at -2, then the table is popped. The stack ends as it began,
    // so calls can be chained freely.
    template <class F>
    Derived& Function(const std::string& name, F f) {
        Push();
        Detail::PushFunction(L(), Qualified(name), std::move(f));
        lua_setfield(L(), -2, name.c_str());
        lua_pop(L(), 1);
        BindingRegistry::Add({Owner(), name, BindingKind::Function, Detail::SignatureOf<F>()});
        return Self();
    }
    template <class... F>
    Derived& Overloads(const std::string& name, F... f) {
        // Brace initialisation keeps the candidates in the order written, which is the order they
        // are tried in.
        std::vector<Detail::Overload> list{Detail::MakeOverload(std::move(f))...};
        // One registry entry per candidate, recorded before the list is moved away. WriteStubs
        // turns the first into the function declaration and the others into overload annotations.
        for (const auto& o : list) {
            BindingRegistry::Add({Owner(), name, BindingKind::Function, o.signature});
        }
        Push();
        Detail::PushOverloads(L(), Qualified(name), std::move(list));
        lua_setfield(L(), -2, name.c_str());
        lua_pop(L(), 1);
        return Self();
    }
    // A raw Lua C function (variadic helpers such as the logger); signature for the stubs.
    Derived& Raw(const std::string& name, lua_CFunction fn, BindingSignature signature) {
        Push();
        lua_pushstring(L(), Qualified(name).c_str());
        // The qualified name is upvalue 1, the same place PushFunction puts it. Argument checks
        // are left to fn, since no Invoke stands in between.
        lua_pushcclosure(L(), fn, 1);
        lua_setfield(L(), -2, name.c_str());
        lua_pop(L(), 1);
        BindingRegistry::Add({Owner(), name, BindingKind::Function, std::move(signature)});
        return Self();
    }
    // Static property: getter () -> T, setter (T) (either may be nullptr).
    template <class G, class S = std::nullptr_t>
    Derived& StaticProperty(const std::string& name, G getter, S setter = nullptr) {
        Push();
        const int table = lua_gettop(L());
        BindingSignature sig;
        // Passing nullptr makes the type nullptr_t and removes this half at compile time, so
        // CallGetter is never instantiated for it.
        if constexpr (!std::is_same_v<G, std::nullptr_t>) {
            auto a = std::make_unique<Accessor>();
            a->name = Qualified(name);
            a->call = &Detail::CallGetter<G>;
            a->callable = std::make_shared<G>(std::move(getter));
            sig.result = Detail::SignatureOf<G>().result;
            Detail::AddAccessor(L(), table, false, name, Detail::OwnStaticAccessor(Owner(), std::move(a)));
        }
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            auto a = std::make_unique<Accessor>();
            a->name = Qualified(name);
            a->call = &Detail::CallSetter<S>;
            a->callable = std::make_shared<S>(std::move(setter));
            // Still empty only when there is no getter, so a write-only property takes its type
            // from the setter's value parameter.
            if (sig.result.empty()) {
                sig.result = Detail::SignatureOf<S>().params.at(0);
            }
            Detail::AddAccessor(L(), table, true, name, Detail::OwnStaticAccessor(Owner(), std::move(a)));
        }
        sig.readable = !std::is_same_v<G, std::nullptr_t>;
        sig.writable = !std::is_same_v<S, std::nullptr_t>;
        lua_pop(L(), 1);
        BindingRegistry::Add({Owner(), name, BindingKind::Property, sig});
        return Self();
    }
    Derived& Enum(const std::string& name,
                  std::initializer_list<std::pair<const char*, lua_Integer>> values) {
        Push();
        // Sized for the exact number of names, with no array part, since all keys are strings.
        lua_createtable(L(), 0, static_cast<int>(values.size()));
        BindingSignature sig;
        for (const auto& [key, value] : values) {
            lua_pushinteger(L(), value);
            lua_setfield(L(), -2, key);
            // Only the names go into the registry, in declaration order; the numbers live in the
            // Lua table alone.
            sig.params.emplace_back(key);
        }
        lua_setfield(L(), -2, name.c_str());
        lua_pop(L(), 1);
        BindingRegistry::Add({Owner(), name, BindingKind::Enum, std::move(sig)});
        return Self();
    }
    template <class T>
    Derived& Constant(const std::string& name, const T& value) {
        Push();
        // Converted once, at binding time. The explicit const T& selects the by-reference form of
        // PushResult.
        Detail::PushResult<const T&>(L(), value);
        lua_setfield(L(), -2, name.c_str());
        lua_pop(L(), 1);
        BindingSignature sig;
        sig.result = Detail::ResultName<T>();
        BindingRegistry::Add({Owner(), name, BindingKind::Constant, sig});
        return Self();
    }
    // Event: add(handler) -> id and remove(id), bound as Owner.name:Add(f) / :Remove(f).
    template <class Handler>
    Derived& Event(const std::string& name, std::function<std::int64_t(Handler)> add,
                   const std::function<void(std::int64_t)>& remove);

protected:
    // These helpers reach into Derived, which must provide m_L, PushTable and OwnerName and, as
    // they are private there, befriend this base. PushTable must push exactly one value, because
    // each member pops one.
    lua_State* L() { return static_cast<Derived*>(this)->m_L; }
    Derived& Self() { return *static_cast<Derived*>(this); }
    void Push() { static_cast<Derived*>(this)->PushTable(); }
    std::string Owner() { return static_cast<Derived*>(this)->OwnerName(); }
    // The name shown in error messages: owner "Core.Logger" and name "LogError" give
    // "Core.Logger.LogError".
    std::string Qualified(const std::string& name) { return Owner() + "." + name; }
};

// A namespace or static class ("Core.Logger").
class Static : public TableBuilder<Static> {
public:
    Static(lua_State* L, std::string path) : m_L(L), m_path(std::move(path)) {
        Detail::PushNamespace(L, m_path);
        lua_pop(L, 1);
        // An entry with an empty member name announces the owner itself, so WriteStubs emits it
        // even when no member follows.
        BindingRegistry::Add({m_path, "", BindingKind::Class, {}});
    }

private:
    friend class TableBuilder<Static>;
    void PushTable() { Detail::PushNamespace(m_L, m_path); }
    std::string OwnerName() const { return m_path; }
    lua_State* m_L;
    std::string m_path;
};

// A native class: instances as userdata, statics in the class table.
template <class T>
class Class : public TableBuilder<Class<T>> {
public:
    Class(lua_State* L, const std::string& fullName) : m_L(L) {
        // The ClassInfo is keyed by the C++ type and carries the Lua name. Its address also serves
        // as the registry key of the metatable, so it has to stay put while the Lua state is in
        // use.
        m_info = ClassRegistry::Create(typeid(T), fullName);
        m_info->engineObject = std::is_base_of_v<Engine::Object, T>;
        Detail::CreateClass(L, m_info);
        BindingRegistry::Add({fullName, "", BindingKind::Class, {}});
    }
    template <class B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T>);
        // Null when B has not been bound, and then no base is recorded for the stubs. Bind base
        // classes before the classes derived from them.
        const ClassInfo* parent = ClassOf<B>();
        // The cast goes through T* because a base subobject may lie at an offset. If B is a second
        // base 16 bytes into T, the object at 0x1000 must be passed on as 0x1010, and reusing the
        // void* unchanged would point at the wrong part.
        Detail::SetParent(m_L, m_info, parent,
                          [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
        if (parent) {
            BindingRegistry::SetBase(m_info->fullName, parent->fullName);
        }
        return *this;
    }
    Class& Interface() {
        // Marked twice: the flag is for C++ code, and the __interface field in the class table can
        // be read from Lua.
        m_info->isInterface = true;
        Detail::PushClassTable(m_L, m_info);
        lua_pushboolean(m_L, 1);
        lua_setfield(m_L, -2, "__interface");
        lua_pop(m_L, 1);
        return *this;
    }
    // Adding and getting this class as a component of a game object.
    Class& Component() {
        // The lambda captures nothing and so converts to a plain function pointer. It fixes T at
        // compile time, letting code that only holds a ClassInfo add the component.
        m_info->addComponent = [](lua_State* L, Engine::GameObject* go) -> int {
            PushObject<T>(L, go->template AddComponent<T>());
            return 1;
        };
        m_info->getComponent = [](lua_State* L, Engine::GameObject* go) -> int {
            PushObject<T>(L, go->template GetComponent<T>());
            return 1;
        };
        return *this;
    }
    template <class F>
    Class& Method(const std::string& name, F f) {
        // Leaves the function on the stack for AddMethod, which pops it.
        Detail::PushFunction(m_L, this->Qualified(name), std::move(f));
        Detail::AddMethod(m_L, m_info, name);
        auto sig = Detail::SignatureOf<F>();
        // A lambda lists the object as its first parameter, but scripts pass it through the colon.
        // (C&, number) is therefore recorded as (number). Member pointers never listed it.
        if constexpr (Detail::Signature<std::decay_t<F>>::lambda) {
            if (!sig.params.empty()) {
                sig.params.erase(sig.params.begin());
            }
        }
        BindingRegistry::Add({m_info->fullName, name, BindingKind::Method, std::move(sig)});
        return *this;
    }
    template <class... F>
    Class& MethodOverloads(const std::string& name, F... f) {
        std::vector<Detail::Overload> list{Detail::MakeOverload(std::move(f))...};
        const bool takesSelf[] = {TakesSelf<F>()...};
        for (std::size_t i = 0; i < list.size(); ++i) {
            // A copy, so the edit affects only the registry entry and the candidate keeps its full
            // parameter list.
            auto signature = list[i].signature;
            if (takesSelf[i] && !signature.params.empty()) signature.params.erase(signature.params.begin());
            // A candidate without the object is a class-level form of the same name.
            BindingRegistry::Add({m_info->fullName, name,
                                  takesSelf[i] ? BindingKind::Method : BindingKind::Function, signature});
        }
        Detail::PushOverloads(m_L, this->Qualified(name), std::move(list));
        Detail::AddMethod(m_L, m_info, name);
        return *this;
    }
    template <class G, class S = std::nullptr_t>
    Class& Property(const std::string& name, G getter, S setter = nullptr) {
        BindingSignature sig;
        if constexpr (!std::is_same_v<G, std::nullptr_t>) {
            auto a = std::make_unique<Accessor>();
            a->name = this->Qualified(name);
            a->call = &Detail::CallGetter<G>;
            a->callable = std::make_shared<G>(std::move(getter));
            sig.result = Detail::SignatureOf<G>().result;
            AddAccessor(false, name, std::move(a));
        }
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            auto a = std::make_unique<Accessor>();
            a->name = this->Qualified(name);
            a->call = &Detail::CallSetter<S>;
            a->callable = std::make_shared<S>(std::move(setter));
            auto params = Detail::SignatureOf<S>().params;
            if (sig.result.empty() && !params.empty()) {
                // The last parameter is the value in both setter forms: (value) for a member
                // pointer and (object, value) for a lambda.
                sig.result = params.back();
            }
            AddAccessor(true, name, std::move(a));
        }
        sig.readable = !std::is_same_v<G, std::nullptr_t>;
        sig.writable = !std::is_same_v<S, std::nullptr_t>;
        BindingRegistry::Add({m_info->fullName, name, BindingKind::Property, sig});
        return *this;
    }
    // Reads return a copy, so changing a value obtained from a script does not alter the field
    // until it is assigned back. As V is returned by value, a class type needs Traits of its own,
    // or PushResult fails to compile.
    template <class V>
    Class& Field(const std::string& name, V T::*field) {
        return Property(
            name, [field](T& self) -> V { return self.*field; },
            [field](T& self, V value) { self.*field = std::move(value); });
    }

private:
    friend class TableBuilder<Class<T>>;
    // A lambda whose first parameter is the object (so it is called as object:name(...)).
    template <class F>
    static constexpr bool TakesSelf() {
        using S = Detail::Signature<std::decay_t<F>>;
        if constexpr (!S::lambda) {
            return true;
        } else if constexpr (std::tuple_size_v<typename S::Args> == 0) {
            return false;
        } else {
            using A0 = std::remove_cvref_t<std::tuple_element_t<0, typename S::Args>>;
            // After stripping references and const, T&, const T& and T* all count as the object.
            return std::is_same_v<A0, T> || std::is_same_v<A0, T*>;
        }
    }
    // Instance accessors go into the metatable, unlike static properties, which are added to the
    // class table that PushTable supplies.
    void AddAccessor(bool setter, const std::string& key, std::unique_ptr<Accessor> accessor) {
        Accessor* a = Detail::OwnAccessor(m_info, std::move(accessor));
        lua_rawgetp(m_L, LUA_REGISTRYINDEX, m_info);  // the metatable
        Detail::AddAccessor(m_L, lua_gettop(m_L), setter, key, a);
        lua_pop(m_L, 1);
    }
    void PushTable() { Detail::PushClassTable(m_L, m_info); }
    std::string OwnerName() const { return m_info->fullName; }
    lua_State* m_L;
    ClassInfo* m_info;
};

}  // namespace Bind

}  // namespace Script

#include "script/ScriptDelegate.h"

namespace Script::Bind {

namespace Detail2 {
// add receives the stack index of the handler and returns an id, and remove takes that id back.
void PushEvent(lua_State* L, const std::string& name, std::function<std::int64_t(lua_State*, int)> add,
               std::function<void(std::int64_t)> remove);
}

template <class Derived>
template <class Handler>
Derived& TableBuilder<Derived>::Event(const std::string& name, std::function<std::int64_t(Handler)> add,
                                      const std::function<void(std::int64_t)>& remove) {
    const std::string qualified = Qualified(name);
    Push();
    Detail2::PushEvent(
        L(), qualified,
        [add, qualified](lua_State* L, int index) -> std::int64_t {
            return add(Traits<Handler>::Get(L, index, qualified.c_str()));
        },
        remove);
    lua_setfield(L(), -2, name.c_str());
    lua_pop(L(), 1);
    BindingSignature sig;
    // Exactly one entry, the handler type. WriteStubs reads it with at(0) for both Add and Remove.
    sig.params = {Traits<Handler>::Name()};
    BindingRegistry::Add({Owner(), name, BindingKind::Event, sig});
    return Self();
}

}  // namespace Script::Bind
