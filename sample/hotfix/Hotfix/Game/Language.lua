-- The player's language: Chinese (the texts' own keys) or English, through the localisation
-- table, remembered in the player's preferences under GAME_LANGUAGE and applied at start.
local Language = class("Hotfix.Game.Language")

Language.KEY = "GAME_LANGUAGE"

function Language.Set(type)
  Core.LanguageManager.ChangeLanguage(type)
  -- Chinese texts are their own keys: the look-up passes them through.
  Core.LanguageManager.IsDefault = type == Core.LanguageManager.LanguageType.Chinese
  local name = type == Core.LanguageManager.LanguageType.English and "English" or "Chinese"
  Engine.PlayerPrefs.SetString(Language.KEY, name)
  Core.Logger.Log("game: language " .. name)
end

function Language.Restore()
  if Engine.PlayerPrefs.GetString(Language.KEY, "Chinese") == "English" then
    Language.Set(Core.LanguageManager.LanguageType.English)
  end
end

function Language.Name()
  return Core.LanguageManager.IsDefault and "中文" or "English"
end
