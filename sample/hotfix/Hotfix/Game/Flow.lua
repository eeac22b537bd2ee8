-- The game from start to quit: sign-in, the server login, then the lobby until the player
-- quits: battles, the shop and the settings, each returning to the lobby.
local Flow = class("Hotfix.Game.Flow")

-- Shows the reason the game cannot go on, long enough to read, before the quit.
local function Stop(text)
  Core.Logger.LogWarning("game: " .. text)
  Hotfix.Game.Screens.Show("NoticePanel", { Hotfix.Game.Screens.T("提示"), text }, "lobby")
  Hotfix.Game.Wait.Seconds(1)
end

function Flow.Run()
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  Screens.Init()

  local server, why = Hotfix.Game.Server.FromRemoteJson()
  if not server then
    Core.Logger.LogWarning("game: " .. why)
    return Stop(T("未找到游戏服务器"))
  end

  local account, reason = Hotfix.Game.SignIn.Run()
  if not account then return Stop(reason) end
  Core.Logger.Log("game: signed in as account " .. account.id)

  Screens.Show("SignInPanel", { T("登录"), T("正在连接游戏服务器...") }, "signin")
  if not server:Connect() then return Stop(T("无法连接游戏服务器")) end
  local profile, failure = server:Request("login", { accountId = account.id, session = account.session })
  if not profile then
    server:Close()
    return Stop(T("登录游戏服务器失败：{0}", failure))
  end
  local player = {
    name = tostring(profile.name), level = math.floor(profile.level or 1),
    gold = math.floor(profile.gold or 0), deck = profile.deck or {},
  }
  Core.Logger.Log("game: logged in as " .. player.name .. ", level " .. player.level .. ", " .. player.gold .. " gold")

  local note
  while true do
    local choice = Hotfix.Game.Lobby.Choose(player, note)
    Core.Logger.Log("game: lobby choice " .. choice)
    note = nil
    if choice == "battle" then
      note = Flow.PlayBattle(player, server)
    elseif choice == "shop" then
      note = Hotfix.Game.Shop.Visit(player, server, account)
    elseif choice == "settings" then
      Hotfix.Game.Settings.Show()
    else
      break
    end
  end
  server:Close()
end

-- One battle and its report; returns the lobby's note.
function Flow.PlayBattle(player, server)
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  local setup = server:Request("battle_start", { deck = player.deck })
  if not setup or not setup.battleId then
    Core.Logger.LogWarning("game: no battle today")
    return T("暂时无法开始战斗")
  end
  local battle = Hotfix.Game.Battle.new(player.deck, setup.enemy or {}, math.floor(setup.seed or 1))
  local result = battle:Play()
  local reply, failure = server:Request("battle_result", result:Report(setup.battleId))
  local reward, verdict = 0, nil
  if not reply then
    verdict = T("战斗结果未能提交：{0}", failure)
  elseif reply.accepted ~= true then
    verdict = T("服务器拒绝了战斗结果：{0}", tostring(reply.error or "?"))
    Core.Logger.LogWarning("game: the game server refused the battle result: " .. tostring(reply.error))
  elseif result.win then
    reward = math.floor(reply.reward or 0)
  end
  player.gold = player.gold + reward
  Screens.Show("ResultPanel", {
    result.win and T("胜利") or T("失败"),
    T("{0} 回合，{1} 次攻击", result.round, result.actions),
    verdict or T("奖励 {0} 金币", reward),
  }, "battle")
  Core.Logger.Log("game: battle reported, reward " .. reward .. " gold")
  Screens.Button("continue", T("继续"), 0, -300)
  Screens.Choose()
  return verdict
end
