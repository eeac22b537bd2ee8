-- The lobby: the player's profile and deck, and the way to everything else. Returns what the
-- player chose: "battle", "shop", "settings" or "quit" (the back key quits too).
local Lobby = class("Hotfix.Game.Lobby")

function Lobby.Show(player, note)
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  local names = {}
  for _, id in ipairs(player.deck) do
    local card = Core.ConfigManager.GetCfg(id, "Card", true)
    names[#names + 1] = card and (card.name .. " " .. card.atk .. "/" .. card.hp) or ("#" .. id)
  end
  local lines = {
    T("大厅"),
    T("玩家 {0}  等级 {1}", player.name, player.level),
    T("金币 {0}", player.gold),
    T("卡组 {0}", table.concat(names, ", ")),
  }
  if note then lines[#lines + 1] = note end
  Screens.Show("LobbyPanel", lines, "lobby")
  for i, id in ipairs(player.deck) do
    Screens.CardFace("Deck" .. i, id, (i - (#player.deck + 1) / 2) * 200, 20)
  end
  Screens.Button("battle", T("战斗"), -600, -300)
  Screens.Button("shop", T("商店"), -200, -300)
  Screens.Button("settings", T("设置"), 200, -300)
  Screens.Button("quit", T("退出游戏"), 600, -300)
end

function Lobby.Choose(player, note)
  Lobby.Show(player, note)
  local choice = Hotfix.Game.Screens.Choose()
  if choice == "back" then return "quit" end
  return choice
end
