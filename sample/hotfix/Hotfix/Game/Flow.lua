-- The game from start to quit: sign-in, server login, lobby, one battle, one purchase.
local Flow = class("Hotfix.Game.Flow")

-- Shows the reason the game cannot go on, long enough to read, before the quit.
local function Stop(text)
  Core.Logger.LogWarning("game: " .. text)
  Hotfix.Game.Screens.Show("NoticePanel", { "提示", text })
  Hotfix.Game.Wait.Seconds(1)
end

function Flow.Run()
  local Screens = Hotfix.Game.Screens
  Screens.Init()

  local server, why = Hotfix.Game.Server.FromRemoteJson()
  if not server then
    Core.Logger.LogWarning("game: " .. why)
    return Stop("未找到游戏服务器")
  end

  local account, reason = Hotfix.Game.SignIn.Run()
  if not account then return Stop(reason) end
  Core.Logger.Log("game: signed in as account " .. account.id)

  Screens.Show("SignInPanel", { "登录", "正在连接游戏服务器..." })
  if not server:Connect() then return Stop("无法连接游戏服务器") end
  local profile, failure = server:Request("login", { accountId = account.id, session = account.session })
  if not profile then
    server:Close()
    return Stop("登录游戏服务器失败：" .. failure)
  end
  local player = {
    name = tostring(profile.name), level = math.floor(profile.level or 1),
    gold = math.floor(profile.gold or 0), deck = profile.deck or {},
  }
  Core.Logger.Log("game: logged in as " .. player.name .. ", level " .. player.level .. ", " .. player.gold .. " gold")
  Hotfix.Game.Lobby.Show(player)
  Hotfix.Game.Wait.Seconds(0.5)

  Flow.PlayBattle(player, server)
  Hotfix.Game.Lobby.Show(player)
  Hotfix.Game.Wait.Seconds(0.5)

  local note = Hotfix.Game.Shop.Buy(player, server, account)
  Hotfix.Game.Lobby.Show(player, note)
  Hotfix.Game.Wait.Seconds(0.5)
  server:Close()
end

function Flow.PlayBattle(player, server)
  local setup = server:Request("battle_start", { deck = player.deck })
  if not setup then
    Core.Logger.LogWarning("game: no battle today")
    return
  end
  local battle = Hotfix.Game.Battle.new(player.deck, setup.enemy or {}, math.floor(setup.seed or 1))
  local result = battle:Play()
  local reply = server:Request("battle_result", {
    battleId = setup.battleId, win = result.win, rounds = result.rounds, actions = result.actions,
    digest = result.digest,
  })
  local reward = (reply and reply.accepted and result.win) and math.floor(reply.reward or 0) or 0
  player.gold = player.gold + reward
  Hotfix.Game.Screens.Show("ResultPanel", {
    result.win and "胜利" or "失败",
    result.rounds .. " 回合，" .. result.actions .. " 次攻击",
    "奖励 " .. reward .. " 金币",
  })
  Core.Logger.Log("game: battle reported, reward " .. reward .. " gold")
  Hotfix.Game.Wait.Seconds(1)
end
