-- The entry class of the hot-fix assembly: Startup runs once after start-up, OnAppQuit at quit.
local Global = class("Hotfix.Global")

Global.state = { done = false }

function Global.Startup()
  Core.Logger.Log("game: Startup")
  -- Config rows as tables, through the config tables.
  local knight = Core.ConfigManager.GetCfg(1001, "Hero", true)
  Core.Logger.Log("game: config Hero row 1001 is " .. knight.name .. " with hp " .. knight.hp ..
    " (" .. Core.ConfigManager.GetCfgCount("Hero") .. " rows)")

  -- A script behaviour on a persistent object.
  local root = Engine.GameObject.new("GameRoot")
  Engine.Object.DontDestroyOnLoad(root)
  Global.ticker = root:AddComponent(Hotfix.Ticker)

  -- A protocol-buffers message through the native coded streams.
  local hero = Hotfix.Proto.HeroInfo.new(knight.id, knight.name)
  local wire = Google.Protobuf.Serialize(hero)
  local back = Hotfix.Proto.HeroInfo.new()
  Google.Protobuf.Parse(back, wire)
  Core.Logger.Log("game: protobuf round trip " .. back.id .. " " .. back.name .. " in " .. #wire .. " bytes")

  Hotfix.Game.Language.Restore()
  Async.Run(Global.Play)
end

-- The whole game, then the quit; an error ends the game with its message instead of a stuck screen.
function Global.Play()
  local ok, err = pcall(Hotfix.Game.Flow.Run)
  if not ok then
    Core.Logger.LogError("game: stopped by an error: " .. tostring(err))
  end
  Global.state.done = true
  Core.Logger.Log("game: quitting")
  Startup.App.Quit()
end

function Global.IsDone()
  return Global.state.done
end

function Global.OnAppQuit()
  local frames = Global.ticker and Global.ticker.frames or 0
  Core.Logger.Log("game: OnAppQuit after " .. frames .. " frames")
end
