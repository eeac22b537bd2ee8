// Walks the bound-members list in docs/ and calls each entry once from Lua.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "../support/EngineTest.h"
#include "app/Adapt_IMessage.h"
#include "app/App.h"
#include "app/AppConfig.h"
#include "app/ScriptRuntimeHelper.h"
#include "async/Await.h"
#include "engine/TextAsset.h"
#include "network/SocketErrorInfo.h"
#include "packages/loading/Assets.h"
#include "patchhost/ScriptBindings.h"
#include "script/Binding.h"
#include "script/BindingRegistry.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"

namespace {

// One row of the list. The probe is optional Lua code that is run in place of the generated call
// when it isn't empty.
struct Row {
    std::string owner, member, kind, signature, probe;
};

// Lines that don't fit the row pattern, such as prose, are skipped without a message. A missing
// file gives an empty result, which the size check in the test catches.
std::vector<Row> ReadList() {
    std::ifstream in(QovTest::SourceDir() / "docs/SCRIPT_BINDINGS.md");
    std::vector<Row> rows;
    std::string line;
    // The kind must be lower-case letters and the signature must stand in backticks, so a heading
    // row or the dashes below it don't match. The pattern is tied to the end of the line, which
    // keeps a probe that contains a bar whole. A row with blanks after its last bar doesn't match
    // either and would then be reported as bound but not listed.
    const std::regex row(R"(^\| ([^|]+) \| ([^|]+) \| ([a-z]+) \| `([^`]*)` \| ?(.*?) ?\|$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) rows.push_back({m[1], m[2], m[3], m[4], m[5]});
    }
    return rows;
}

// Test objects for owners and parameter types.
const std::map<std::string, std::string> kInstances = {
    {"Engine.Object", "walkGo"},
    {"Engine.GameObject", "walkGo"},
    {"Engine.Component", "walkGo.transform"},
    {"Engine.Transform", "walkGo.transform"},
    {"Engine.RectTransform", "walkUi.transform"},
    {"Engine.Behaviour", "walkImage"},
    {"Engine.ScriptBehaviour", "walkScript.behaviour"},
    {"Engine.Coroutine", "walkRoutine"},
    {"Engine.UI.Graphic", "walkImage"},
    {"Engine.UI.Image", "walkImage"},
    {"Engine.UI.Text", "walkText"},
    {"Engine.UI.Button", "walkButton"},
    {"Engine.UI.ButtonClickedEvent", "walkButton.onClick"},
    {"Engine.UI.RawImage", "walkRawImage"},
    {"Engine.UI.Slider", "walkSlider"},
    {"Engine.UI.SliderEvent", "walkSlider.onValueChanged"},
    {"Engine.UI.InputField", "walkField"},
    {"Engine.UI.InputFieldEndEditEvent", "walkField.onEndEdit"},
    {"Engine.Vector2", "Engine.Vector2(1, 2)"},
    {"Engine.Vector3", "Engine.Vector3(1, 2, 3)"},
    {"Engine.Quaternion", "Engine.Quaternion.identity"},
    {"Engine.Color", "Engine.Color.white"},
    {"Engine.Rect", "Engine.Rect(0, 0, 1, 1)"},
    {"Core.DateTime", "Core.TimeHelper.ToDateTime(0)"},
    {"Core.BugReporter", "Core.BugReporter.Ins()"},
    {"Core.CoroutineManager", "walkCoroutines"},
    {"Core.UIRoot", "walkUiRoot"},
    {"Core.UIClickListener", "walkImage"},
    {"Network.TcpClient", "Network.NetworkManager.Battle"},
    {"Network.GameClient", "Network.NetworkManager.Battle"},
    {"Network.SocketChannel", "Network.NetworkManager.Battle"},
    {"Network.BattleChannel", "Network.NetworkManager.Battle"},
    {"Network.MainChannel", "Network.NetworkManager.Main"},
    {"Network.SocketErrorInfo", "Network.SocketErrorInfo.new()"},
    {"Network.Async2SyncResponse", "Network.Async2SyncResponse.new('walk', 'walk')"},
    {"Async.Awaitable", "Async.NextFrame()"},
    {"Startup.AppConfig", "walkConfig"},
    {"Core.QOVSDK", "Core.QOVSDK.Instance()"},
    {"Core.ISDKInterface", "Startup.App.SDKInterface"},
    {"Core.UIDragListener", "walkDrag"},
    {"Core.UIDragOrScrollListener", "walkScroll"},
    {"Core.UIEnterExitListener", "walkEnterExit"},
    {"Engine.PointerEventData", "Engine.PointerEventData.new()"},
    {"Core.SdkManager", "Core.SdkManager.Ins"},
    {"Network.JProtocol", "Network.JProtocol.new()"},
    {"Network.JResponse", "Network.Async2SyncResponse.new('walk', 'walk')"},
    {"QOV_frameworkData.LoginFCMData", "Core.QOVSDK.Instance():GetLoginFCMData()"},
    {"QOV_frameworkData.FCMStateResponse", "Core.QOVSDK.Instance():GetFCM()"},
    {"Startup.AppConfig.Channel", "walkConfig.ChannelInfo"},
    {"Google.Protobuf.IMessageAdaptor", "walkAdaptor"},
    {"Engine.TextAsset", "walkTextAsset"},
    {"Engine.Sprite", "walkSprite"},
    {"Core.Guide", "walkPresenters:GetComponent(Core.Guide)"},
    {"Core.SkeletonGraphicPlayer", "walkPresenters:GetComponent(Core.SkeletonGraphicPlayer)"},
    {"Core.ParticlesOrderSorter", "walkPresenters:GetComponent(Core.ParticlesOrderSorter)"},
    {"Core.PlayAnimator", "walkPresenters:GetComponent(Core.PlayAnimator)"},
    {"Core.Lianji", "walkPresenters:GetComponent(Core.Lianji)"},
    {"Core.Lianji2", "walkPresenters:GetComponent(Core.Lianji2)"},
    {"Core.Rotate", "walkPresenters:GetComponent(Core.Rotate)"},
    {"Core.FPSDisplay", "walkPresenters:GetComponent(Core.FPSDisplay)"},
    {"Core.MonsterEffect", "walkPresenters:GetComponent(Core.MonsterEffect)"},
    {"Core.SkillItemEffect", "walkPresenters:GetComponent(Core.SkillItemEffect)"},
};

// Lua expressions passed for the parameter types of a signature; GenericProbe passes nil for a
// type that isn't here. "Object" gives walkSpare rather than walkGo, so a member that destroys the
// object it is handed doesn't take away the one later probes work on.
const std::map<std::string, std::string> kArguments = {
    {"integer", "1"},
    {"number", "0.5"},
    {"boolean", "false"},
    {"string", "'walk'"},
    {"function", "function() end"},
    {"table", "{}"},
    {"any", "1"},
    {"Vector2", "Engine.Vector2(1, 2)"},
    {"Vector3", "Engine.Vector3(1, 2, 3)"},
    {"Quaternion", "Engine.Quaternion.identity"},
    {"Color", "Engine.Color.white"},
    {"Rect", "Engine.Rect(0, 0, 1, 1)"},
    {"Object", "walkSpare"},
    {"GameObject", "walkGo"},
    {"Transform", "walkGo.transform"},
    {"RectTransform", "walkUi.transform"},
    {"Behaviour", "walkImage"},
    {"Image", "walkImage"},
    {"Text", "walkText"},
    {"Coroutine", "walkRoutine"},
    {"Async2SyncResponse", "Network.Async2SyncResponse.new('walk', 'walk')"},
};

// Takes the text between the first "(" and the first ")" and splits it at commas: "(integer,
// string) -> boolean" gives "integer" and "string". A signature without parentheses, such as that
// of a property, gives no parameters. As the first ")" ends the list, a parameter type can't
// contain parentheses of its own.
std::vector<std::string> Params(const std::string& signature) {
    std::vector<std::string> out;
    const auto open = signature.find('(');
    const auto close = signature.find(')');
    if (open == std::string::npos || close == std::string::npos) return out;
    std::stringstream list(signature.substr(open + 1, close - open - 1));
    std::string item;
    while (std::getline(list, item, ',')) {
        // For an item of blanks only, the search returns npos and erase removes the whole item, so
        // it is dropped by the next check.
        item.erase(0, item.find_first_not_of(' '));
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// Builds the Lua chunk that uses a member once, by its kind. A method SetActive of
// Engine.GameObject with the signature "(boolean)" becomes "local o = walkGo o:SetActive(false)".
// Kinds not handled before the last line are called with a dot on the owner, without an instance.
// A method needs an entry for its owner in kInstances unless its row has a probe or the owner is a
// coded stream.
std::string GenericProbe(const Row& r) {
    const auto instance = kInstances.find(r.owner);
    const bool hasInstance = instance != kInstances.end();
    const std::string target = r.owner + "." + r.member;
    if (r.kind == "property") {
        // Without a known instance the property is read from the owner's own table, as a static
        // one.
        const std::string on = hasInstance ? "(" + instance->second + ")" : r.owner;
        std::string code = "local o = " + on + " local v = o." + r.member;
        // The value written is the one just read, so the setter runs with a value of the right
        // type and later probes find the state little changed.
        if (r.signature.find("get/set") != std::string::npos) code += " o." + r.member + " = v";
        return code;
    }
    // The same function is added and removed again, so no handler of this walk stays on the event.
    if (r.kind == "event") return "local f = function() end " + target + ":Add(f) " + target + ":Remove(f)";
    // Reading a name that doesn't exist may give nil without an error. The assert turns that into
    // "assertion failed", which the walk counts as a binding error.
    if (r.kind == "enum" || r.kind == "constant") return "local v = " + target + " assert(v ~= nil)";
    std::string args;
    for (const auto& p : Params(r.signature)) {
        auto a = kArguments.find(p);
        args += (args.empty() ? "" : ", ") + (a == kArguments.end() ? std::string("nil") : a->second);
    }
    // A coded stream can't be kept in a global, so the call is wrapped in withStream from the
    // setup chunk, which hands over a stream that is valid only inside the function. ReadTag
    // becomes "withStream('in', function(o) o:ReadTag() end)".
    if (r.kind == "method" &&
        (r.owner == "Google.Protobuf.CodedInputStream" || r.owner == "Google.Protobuf.CodedOutputStream"))
        return std::string("withStream('") + (r.owner.find("Input") != std::string::npos ? "in" : "out") +
               "', function(o) o:" + r.member + "(" + args + ") end)";
    if (r.kind == "method") return "local o = " + instance->second + " o:" + r.member + "(" + args + ")";
    return target + "(" + args + ")";
}

class BindingWalkTest : public QovTest::EngineTest {};

// Works in three stages: the names in the document and in the binding table are compared in both
// directions, the Lua globals used by the probes are created, and each row is then run as its own
// chunk in the same domain.
TEST_F(BindingWalkTest, TheListMatchesTheTableAndEveryEntryCanBeCalled) {
    lua_State* L = Script::ScriptDomain::L();
    Script::ScriptDomain::RecordMainThread();
    Core::AddContentFrontScriptBindings();
    ASSERT_NE(Startup::App::SDKInterface(), nullptr);  // App's bridge, reached as Core.QOVSDK.Instance()
    Core::ScriptRuntimeHelper::RegisterAll(L);

    const auto rows = ReadList();
    // Stops the test at once if the file is missing or its table layout changed, instead of
    // reporting every bound member as not listed.
    ASSERT_GT(rows.size(), 200u);
    std::set<std::string> listed, bound;
    for (const auto& r : rows)
        EXPECT_TRUE(listed.insert(r.owner + "." + r.member).second)
            << "listed twice: " << r.owner << "." << r.member;
    // Class entries name no member and so have nothing to call. Entries that share owner and
    // member fall together in the set, so such a member needs just one row, while a second row is
    // reported above.
    for (const auto& e : Script::BindingRegistry::Entries())
        if (e.kind != Script::BindingKind::Class) bound.insert(e.owner + "." + e.member);
    for (const auto& name : bound)
        EXPECT_TRUE(listed.count(name)) << "bound but not in docs/SCRIPT_BINDINGS.md: " << name;
    for (const auto& name : listed)
        EXPECT_TRUE(bound.count(name)) << "listed but not bound: " << name;

    // The objects the probes work on.
    auto config = std::make_shared<Startup::AppConfig>();
    // A channel is set so that walkConfig.ChannelInfo has an object to offer to the probes of
    // Startup.AppConfig.Channel.
    config->channel = Startup::AppConfig::Channel{};
    Script::PushShared<Startup::AppConfig>(L, config);
    lua_setglobal(L, "walkConfig");
    auto text = std::make_shared<Engine::TextAsset>();
    text->bytes = {'w', 'a', 'l', 'k'};
    Script::PushShared<Engine::TextAsset>(L, text);
    lua_setglobal(L, "walkTextAsset");
    auto sprite = std::make_shared<Packages::SpriteAsset>();
    Script::PushShared<Packages::SpriteAsset>(L, sprite);
    lua_setglobal(L, "walkSprite");
    // Creates the globals that kInstances and kArguments name, so an object added to those tables
    // has to be created here as well. withStream runs the probe from inside WriteTo or MergeFrom
    // of a message. The error is caught there, kept in self.err and raised again after the message
    // call, so it is reported as the probe's own error. For input, sixteen bytes of value 1 give
    // the read calls something to consume.
    Script::ScriptDomain::LoadText(L, R"(
        walkGo = Engine.GameObject.new('walk')
        walkSpare = Engine.GameObject.new('spare')
        walkUi = Engine.GameObject.CreateUI('walkUi', nil)
        walkImage = walkUi:AddComponent(Engine.UI.Image)
        walkText = walkUi:AddComponent(Engine.UI.Text)
        walkButton = walkUi:AddComponent(Engine.UI.Button)
        walkControls = Engine.GameObject.CreateUI('walkControls', nil)
        walkRawImage = walkControls:AddComponent(Engine.UI.RawImage)
        walkSlider = walkControls:AddComponent(Engine.UI.Slider)
        walkField = walkControls:AddComponent(Engine.UI.InputField)
        walkCoroutines = walkGo:AddComponent(Core.CoroutineManager)
        walkDrag = walkUi:AddComponent(Core.UIDragListener)
        walkScroll = walkUi:AddComponent(Core.UIDragOrScrollListener)
        walkEnterExit = walkUi:AddComponent(Core.UIEnterExitListener)
        walkUiRoot = Engine.GameObject.CreateUI('walkRoot', nil):AddComponent(Core.UIRoot)
        walkRoutine = walkImage:StartCoroutine(function() coroutine.yield() end)
        walkPresenters = Engine.GameObject.CreateUI('walkPresenters', nil)
        for _, c in ipairs({Core.Guide, Core.SkeletonGraphicPlayer, Core.ParticlesOrderSorter, Core.PlayAnimator,
                            Core.Lianji, Core.Lianji2, Core.Rotate, Core.FPSDisplay, Core.MonsterEffect,
                            Core.SkillItemEffect}) do
          walkPresenters:AddComponent(c)
        end
        local Point = class('Walk.Point')
        function Point:ctor(x, y) self.x, self.y = x, y end
        local WalkBehaviour = class('Walk.Behaviour')
        walkScript = walkGo:AddComponent(WalkBehaviour)
        -- Coded streams exist only during a message call: run fn inside one.
        local Probe = class('Walk.Message', nil, Google.Protobuf.IMessage)
        function Probe:CalculateSize() return 0 end
        function Probe:WriteTo(o) local ok, e = pcall(self.fn, o) self.err = not ok and e or nil end
        function Probe:MergeFrom(i) local ok, e = pcall(self.fn, i) self.err = not ok and e or nil end
        function withStream(kind, fn)
          local m = Probe.new() m.fn = fn
          if kind == 'out' then pcall(Google.Protobuf.Serialize, m) else Google.Protobuf.Parse(m, string.rep('\1', 16)) end
          if m.err then error(m.err, 0) end
        end
    )",
                                   "=walk setup");
    Script::ScriptDomain::Call(L, 0, 0);
    Script::ScriptDomain::LoadText(L, "return Walk.Message.new()", "=walk message");
    Script::ScriptDomain::Call(L, 0, 1);
    // The reference is taken while the message is still on the stack; after that the stack slot
    // can be popped.
    Core::Adapt_IMessage adaptor(Script::ScriptRef::FromStack(L, -1));
    lua_pop(L, 1);
    // Lua receives the address of a local object here, so adaptor has to stay in scope until the
    // last probe has run.
    Script::PushObject<Core::Adapt_IMessage>(L, &adaptor);
    lua_setglobal(L, "walkAdaptor");

    // Messages that point to a fault in the binding, in the list or in the objects set up above.
    // Any other script error is taken to be the member refusing made-up values, and is only
    // counted. "destroyed" belongs here because it means that a probe lost the object it was to
    // work on.
    const std::regex bindingError(
        "bad argument|too many arguments|no overload|has no member|cannot assign|not bound|"
        "attempt to call|attempt to index|destroyed|assertion failed");
    int called = 0, nativeFailures = 0;
    // Rows run in document order and share the same objects, so what one probe changes is seen by
    // the ones after it. A probe that must destroy something should create it itself.
    for (const auto& r : rows) {
        std::string probe = r.probe.empty() ? GenericProbe(r) : r.probe;
        try {
            // The leading "=" makes Lua use the rest as the chunk name unchanged, so an error
            // message begins with the entry it belongs to.
            Script::ScriptDomain::LoadText(L, probe, "=" + r.owner + "." + r.member);
            Script::ScriptDomain::Call(L, 0, 0);
        } catch (const Script::ScriptException& e) {
            if (std::regex_search(e.Message(), bindingError)) {
                ADD_FAILURE() << r.owner << "." << r.member << ": " << probe << "\n  -> " << e.Message();
            } else {
                ++nativeFailures;  // the member ran and its native code refused the test's values
                std::printf("  refused natively: %s.%s: %s\n", r.owner.c_str(), r.member.c_str(),
                            e.Message().c_str());
            }
        }
        // Stands after the try block, so rows that failed or were refused are counted too. An
        // exception of another type is not caught here and ends the test.
        ++called;
    }
    EXPECT_EQ(called, static_cast<int>(rows.size()));
    // Let the asynchronous calls (web requests, loads) finish before the test ends.
    Async::StepUntilRealtime([] { return false; }, 0.5);
    std::printf("binding walk: %d entries called, %d refused by their native code\n", called, nativeFailures);
}

}  // namespace
