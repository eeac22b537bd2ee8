-- The lobby screen: the player's profile and deck, cards named from the "Card" config table.
local Lobby = class("Hotfix.Game.Lobby")

function Lobby.Show(player, note)
  local names = {}
  for _, id in ipairs(player.deck) do
    local card = Core.ConfigManager.GetCfg(id, "Card", true)
    names[#names + 1] = card and (card.name .. " " .. card.atk .. "/" .. card.hp) or ("#" .. id)
  end
  local lines = {
    "大厅",
    "玩家 " .. player.name .. "  等级 " .. player.level,
    "金币 " .. player.gold,
    "卡组 " .. table.concat(names, ", "),
  }
  if note then lines[#lines + 1] = note end
  Hotfix.Game.Screens.Show("LobbyPanel", lines)
end
