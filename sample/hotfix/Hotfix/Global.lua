-- The entry class of the hot-fix assembly: Startup runs once after start-up, OnAppQuit at quit.
local Global = class("Hotfix.Global")

Global.state = { requests = 0 }

function Global.Startup()
  Core.Logger.Log("hotfix: Startup")
  -- Config rows as tables, through the config tables.
  local knight = Core.ConfigManager.GetCfg(1001, "Hero", true)
  Core.Logger.Log("hotfix: config Hero row 1001 is " .. knight.name .. " with hp " .. knight.hp ..
    " (" .. Core.ConfigManager.GetCfgCount("Hero") .. " rows)")

  local root = Engine.GameObject.new("HotfixRoot")
  Engine.Object.DontDestroyOnLoad(root)
  local ticker = root:AddComponent(Hotfix.Ticker)
  ticker.behaviour:StartCoroutine(Hotfix.Ticker.CountDown(ticker, 3))

  local hero = Hotfix.Proto.HeroInfo.new(knight.id, knight.name)
  local wire = Google.Protobuf.Serialize(hero)
  local back = Hotfix.Proto.HeroInfo.new()
  Google.Protobuf.Parse(back, wire)
  Core.Logger.Log("hotfix: protobuf round trip " .. back.id .. " " .. back.name .. " in " .. #wire .. " bytes")

  -- Until the sample game lands: the main channel to the game server named by the remote JSON,
  -- and a quit once the work above is done.
  local host, port = string.match(Json.Decode(Core.AssetsManager.RemoteJson).gameServer, "^(.*):(%d+)$")
  Network.NetworkManager.Main:OpenConnection(host, tonumber(port), function() Async.Run(Global.Greet) end)
  Common.Observable.DelayLoop(0.1, function() if Global.IsDone() then Startup.App.Quit() end end)
end

-- An async function awaiting a main-channel request to the game server.
function Global.Greet()
  local channel = Network.NetworkManager.Main
  local request = Network.Async2SyncResponse.new("hotfix_hello", "hotfix_hello")
  local reply = Async.Await(channel:SendAndWait(request, Json.Encode({ from = "hotfix" })))
  if request.IsTimeout then
    Core.Logger.LogWarning("hotfix: the game server did not answer")
  else
    local answer = Json.Decode(reply)
    Core.Logger.Log("hotfix: game server says " .. answer.greeting)
  end
  Global.state.greeted = true
end

function Global.IsDone()
  return Global.state.greeted == true and Global.state.countedDown == true
end

function Global.OnAppQuit()
  Core.Logger.Log("hotfix: OnAppQuit")
end
