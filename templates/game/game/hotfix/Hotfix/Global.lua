-- The game's entry: Startup runs once the framework has started (content current, scripts
-- loaded); OnReload after a live reload (--dev --watch); OnAppQuit at quit.
local Global = class("Hotfix.Global")

function Global.Startup()
  Core.Logger.Log("game: Startup")
  Hotfix.TitleScreen.Show()
  -- A template ends by itself; a game runs its own loop here.
  Async.Run(function()
    Async.Await(Async.Delay(Global.QUIT_AFTER))
    Core.Logger.Log("game: quitting")
    Startup.App.Quit()
  end)
end

Global.QUIT_AFTER = 1.0  -- seconds of game time on the title screen

function Global.OnReload(modules)
  Core.Logger.Log("game: reloaded " .. table.concat(modules, ", "))
  Hotfix.TitleScreen.Show()
end

function Global.OnAppQuit()
  Core.Logger.Log("game: OnAppQuit")
end
