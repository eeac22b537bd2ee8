// Script binding layer against the same operations written by hand on the plain Lua C API,
// in one run: a bound free function of two numbers, a member method of a native engine
// object, a property read, a 3-vector returned to Lua, and a native callback of a registered
// shape calling a script function. Each Lua-side benchmark runs a loop of kLoop calls per
// iteration; the figure is time per call.
#include <cstring>

#include "BenchRatio.h"
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "script/Binding.h"
#include "script/EngineBindings.h"
#include "script/ScriptDelegate.h"
#include "script/ScriptDomain.h"

namespace {

// Each lua_call from RunLoop repeats the operation this many times, which spreads the cost of
// entering Lua from C++ over 1000 operations. RunLoop multiplies its item count by the same
// constant, so 200 iterations count as 200,000 items.
constexpr int kLoop = 1000;

// The native component on the bound side. RawMover and the Raw functions repeat its members by
// hand, so a change to the work done here needs the same change there, or the two sides no longer
// time the same operation.
class Mover final : public Engine::Behaviour {
public:
    float speed = 2.5f;
    int hits = 0;
    int Hit(int n) { return hits += n; }
    Engine::Vector3 Where() const { return {1, 2, 3}; }
};

double Add(double a, double b) {
    return a + b;
}

// ---- the hand-written baselines ----
struct RawMover {
    float speed = 2.5f;
    int hits = 0;
};
// Only the address matters: it is a unique registry key for the metatable that RawWhere attaches.
// The value is never read.
char kRawVector = 0;

// luaL_checknumber raises a Lua error on an argument that is not a number. The returned 1 tells
// Lua how many results are on the stack.
int RawAdd(lua_State* L) {
    lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
    return 1;
}
// luaL_checkudata compares the metatable of self with the one registered as "RawMover" and raises
// an error on a mismatch, so the cast is reached only for a userdata of that kind.
int RawHit(lua_State* L) {
    auto* m = static_cast<RawMover*>(luaL_checkudata(L, 1, "RawMover"));
    m->hits += static_cast<int>(luaL_checkinteger(L, 2));
    lua_pushinteger(L, m->hits);
    return 1;
}
// Answers speed straight from the struct and looks up other keys in upvalue 1, the method table. A
// call such as rawMover:Hit(1) therefore pays for one strcmp and one table lookup before RawHit
// runs, and an unknown key yields nil.
int RawIndex(lua_State* L) {
    auto* m = static_cast<RawMover*>(luaL_checkudata(L, 1, "RawMover"));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "speed") == 0) {
        lua_pushnumber(L, m->speed);
        return 1;
    }
    lua_getfield(L, lua_upvalueindex(1), key);
    return 1;
}
// Allocates a new userdata per call, so the cost of allocation and garbage collection is part of
// the figure. The metatable is pushed above the userdata, hence index -2, and lua_setmetatable
// pops it, which leaves the userdata as the result.
int RawWhere(lua_State* L) {
    auto* v = static_cast<Engine::Vector3*>(lua_newuserdatauv(L, sizeof(Engine::Vector3), 0));
    *v = {1, 2, 3};
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kRawVector);
    lua_setmetatable(L, -2);
    return 1;
}

// Puts both sides into one Lua state: Bench.Add and mover go through the binding layer,
// Bench.RawAdd and rawMover through the C API. The loop bodies find them by these global names.
struct Fixture {
    lua_State* L;
    Fixture() {
        Engine::Runtime::ResetForTests();
        L = Script::ScriptDomain::L();
        Script::ScriptDomain::RecordMainThread();
        Script::ValueTypes::Register(L);
        Script::EngineBindings::Register(L);
        Script::Bind::Class<Mover>(L, "Bench.Mover")
            .Base<Engine::Behaviour>()
            .Method("Hit", &Mover::Hit)
            .Method("Where", &Mover::Where)
            .Field("speed", &Mover::speed);
        Script::Bind::Static(L, "Bench").Function("Add", &Add);
        auto* go = Engine::GameObject::Create("bench");
        Script::PushObject<Mover>(L, go->AddComponent<Mover>());
        lua_setglobal(L, "mover");
        // The baselines.
        lua_getglobal(L, "Bench");  // the baseline lives in the same table as the bound function
        lua_pushcfunction(L, RawAdd);
        lua_setfield(L, -2, "RawAdd");
        lua_pop(L, 1);
        // Creates the metatable under the name that luaL_checkudata tests and leaves it on the
        // stack. The method table goes on top of it.
        luaL_newmetatable(L, "RawMover");
        lua_newtable(L);
        lua_pushcfunction(L, RawHit);
        lua_setfield(L, -2, "Hit");
        lua_pushcfunction(L, RawWhere);
        lua_setfield(L, -2, "Where");
        // The closure pops the method table from the top of the stack and keeps it as upvalue 1,
        // so Hit and Where must be set before this line. The metatable is then at -2 for the
        // __index assignment.
        lua_pushcclosure(L, RawIndex, 1);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        // Lua owns this memory and the object is built in place. RawMover holds only a float and
        // an int, so no __gc is needed to destroy it.
        new (lua_newuserdatauv(L, sizeof(RawMover), 0)) RawMover();
        luaL_setmetatable(L, "RawMover");
        lua_setglobal(L, "rawMover");
        // An empty metatable for RawWhere. It must be stored before the first call, or the
        // registry lookup would push nil and no metatable would be attached.
        lua_newtable(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kRawVector);
        Script::ScriptDelegate::Register<int(int)>();
    }
    // Compiles a loop body into a function of the loop count.
    int Loop(const char* body) {
        // Copying the two globals into locals makes them upvalues of the returned function, so
        // their global lookup stays out of the loop. Bench is still looked up as a global on every
        // pass, for Add and RawAdd alike.
        std::string code =
            std::string(
                "local mover, rawMover = mover, rawMover return function(n) local r for i = 1, n do ") +
            body + " end return r end";
        // Running the chunk leaves the inner function on the stack. luaL_ref pops it and returns a
        // registry reference, which the caller must release.
        Script::ScriptDomain::LoadText(L, code, "=bench");
        Script::ScriptDomain::Call(L, 0, 1);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
};

// Built on first use and then shared. The benchmarks call it ahead of their timed loops, so the
// setup is not measured.
Fixture& F() {
    static Fixture f;
    return f;
}

void RunLoop(benchmark::State& state, const char* body) {
    lua_State* L = F().L;
    const int fn = F().Loop(body);
    for (auto _ : state) {
        // lua_call consumes the function and its argument, so both are pushed again for each
        // iteration. The pop after it removes the one result and keeps the stack level.
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushinteger(L, kLoop);
        lua_call(L, 1, 1);
        lua_pop(L, 1);
    }
    state.counters["items"] = static_cast<double>(state.iterations()) * kLoop;
    luaL_unref(L, LUA_REGISTRYINDEX, fn);
}

void BM_BoundFreeFunction(benchmark::State& s) {
    RunLoop(s, "r = Bench.Add(i, 2)");
}
void BM_RawFreeFunction(benchmark::State& s) {
    RunLoop(s, "r = Bench.RawAdd(i, 2)");
}
void BM_BoundMethod(benchmark::State& s) {
    RunLoop(s, "r = mover:Hit(1)");
}
void BM_RawMethod(benchmark::State& s) {
    RunLoop(s, "r = rawMover:Hit(1)");
}
void BM_BoundProperty(benchmark::State& s) {
    RunLoop(s, "r = mover.speed");
}
void BM_RawProperty(benchmark::State& s) {
    RunLoop(s, "r = rawMover.speed");
}
void BM_BoundVector3(benchmark::State& s) {
    RunLoop(s, "r = mover:Where()");
}
void BM_RawVector3(benchmark::State& s) {
    RunLoop(s, "r = rawMover:Where()");
}

// Here native code calls Lua, one call per iteration, so the item count has no kLoop factor. Each
// result is the next argument: v starts at 0 and is n after n calls.
void BM_BoundCallback(benchmark::State& state) {
    lua_State* L = F().L;
    Script::ScriptDomain::LoadText(L, "return function(v) return v + 1 end", "=bench");
    Script::ScriptDomain::Call(L, 0, 1);
    auto callback = Script::ScriptDelegate::Make<int(int)>(Script::ScriptRef::FromStack(L, -1));
    lua_pop(L, 1);
    int v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(v = callback(v));
    state.counters["items"] = static_cast<double>(state.iterations());
}
void BM_RawCallback(benchmark::State& state) {
    lua_State* L = F().L;
    luaL_loadstring(L, "return function(v) return v + 1 end");
    lua_call(L, 0, 1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_Integer v = 0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushinteger(L, v);
        // On failure lua_pcall leaves an error message where the result would be, so the single
        // pop balances the stack either way and v keeps its last value.
        if (lua_pcall(L, 1, 1, 0) == LUA_OK) v = lua_tointeger(L, -1);
        lua_pop(L, 1);
        benchmark::DoNotOptimize(v);
    }
    state.counters["items"] = static_cast<double>(state.iterations());
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

BENCHMARK(BM_BoundFreeFunction);
BENCHMARK(BM_RawFreeFunction);
BENCHMARK(BM_BoundMethod);
BENCHMARK(BM_RawMethod);
BENCHMARK(BM_BoundProperty);
BENCHMARK(BM_RawProperty);
BENCHMARK(BM_BoundVector3);
BENCHMARK(BM_RawVector3);
BENCHMARK(BM_BoundCallback);
BENCHMARK(BM_RawCallback);

}  // namespace

// The strings repeat the function names given to BENCHMARK, so renaming a benchmark needs the same
// edit here.
int main(int argc, char** argv) {
    return QovBench::RunAndSummarise(
        argc, argv, {},
        {{"BM_BoundFreeFunction", "BM_RawFreeFunction", "binding_free_function", 1.2},
         {"BM_BoundMethod", "BM_RawMethod", "binding_method", 1.5},
         {"BM_BoundProperty", "BM_RawProperty", "binding_property", 2.0},
         {"BM_BoundVector3", "BM_RawVector3", "binding_vector3", 1.3},
         {"BM_BoundCallback", "BM_RawCallback", "binding_callback", 1.5}});
}
