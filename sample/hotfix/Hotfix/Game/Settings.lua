-- The settings: music and effects volume (0 to 10; through SoundManager, stored in the
-- player's settings, which the start-up sequence restores on the next start), the language
-- (Chinese or English, through the localisation table; remembered by Hotfix.Game.Language),
-- and back to the lobby (the back key too).
local Settings = class("Hotfix.Game.Settings")

Settings.STEPS = 10

local function Levels()
  local T = Hotfix.Game.Screens.T
  return T("音乐 {0}/10  音效 {1}/10", math.floor(Startup.App.BgMusicVolume * Settings.STEPS + 0.5),
    math.floor(Startup.App.UiSoundVolume * Settings.STEPS + 0.5))
end

function Settings.Show()
  local Screens = Hotfix.Game.Screens
  while true do
    local T = Screens.T
    Screens.Show("SettingsPanel", { T("设置"), Levels(), T("语言：{0}", Hotfix.Game.Language.Name()) }, "settings")
    Screens.Slider("music", T("音乐音量"), math.floor(Startup.App.BgMusicVolume * Settings.STEPS + 0.5), 0,
      Settings.STEPS, 200, function(v)
        Startup.App.BgMusicVolume = v / Settings.STEPS
        Audio.SoundManager.backgroundVolume = v / Settings.STEPS
        Screens.SetLine(2, Levels())
      end).wholeNumbers = true
    Screens.Slider("effects", T("音效音量"), math.floor(Startup.App.UiSoundVolume * Settings.STEPS + 0.5), 0,
      Settings.STEPS, 100, function(v)
        Startup.App.UiSoundVolume = v / Settings.STEPS
        Audio.SoundManager.effectsVolume = v / Settings.STEPS
        Screens.SetLine(2, Levels())
      end).wholeNumbers = true
    Screens.Button("chinese", "中文", -220, -80)
    Screens.Button("english", "English", 220, -80)
    Screens.Button("back", T("返回"), 0, -300)
    local choice = Screens.Choose()
    if choice == "chinese" or choice == "english" then
      Hotfix.Game.Language.Set(choice == "english" and Core.LanguageManager.LanguageType.English
        or Core.LanguageManager.LanguageType.Chinese)
    else
      Core.Logger.Log("game: settings kept: " .. Levels())
      return
    end
  end
end
