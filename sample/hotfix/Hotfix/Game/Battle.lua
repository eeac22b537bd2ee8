-- One card battle, played by the player: each round they pick their attacking card, then the
-- enemy card it hits (Hotfix.Game.BattleRules); the back key forfeits. The hits are shown on
-- the coroutine queue: the player's attack as a player operation (the hero's skeleton plays
-- its attack, the hit shows particles and the combo number), the enemy's answer as a battle
-- action 0.25 s later, then a final action that ends the player's round (the queue runs player
-- operations only while IsPlayerRound is set: from the choice until that final action). Sounds go through SoundManager.
local Battle = class("Hotfix.Game.Battle")

Battle.ENEMY_ATTACK_DELAY = 0.25  -- game seconds before the enemy's answer
Battle.ROUND_SECONDS = 10         -- longest a round's presentation may take

local Kind = Core.CoroutineManager.eCoroutineType
local EFFECT = Audio.SoundManager.soundTrack.EffectSound

local function Rows(ids)
  local rows = {}
  for _, id in ipairs(ids) do
    local row = Core.ConfigManager.GetCfg(id, "Card", true)
    if row then rows[#rows + 1] = row end
  end
  return rows
end

local function Describe(cards)
  local parts = {}
  for _, card in ipairs(cards) do parts[#parts + 1] = card.name .. " " .. math.max(card.hp, 0) end
  return table.concat(parts, " | ")
end

-- A presenter from content under the panel, or nil when the template is missing.
local function Presenter(path, component, parent)
  local ok, go = pcall(Core.SceneObjectPool.Get, path, parent.transform)
  if not ok or go == nil or isnull(go) then
    Core.Logger.LogWarning("game: no " .. path .. " for the battle")
    return nil
  end
  return go:GetComponent(component)
end

function Battle:ctor(playerIds, enemyIds, seed)
  self.rules = Hotfix.Game.BattleRules.new(Rows(playerIds), Rows(enemyIds), seed)
  self.lastAction = Hotfix.Game.Screens.T("战斗开始")
  self.combo = 0
  self.comboTarget = nil
end

-- Plays the battle; returns the rules' final state.
function Battle:Play()
  local rules = self.rules
  if #rules.player == 0 or #rules.enemy == 0 then error("a side of the battle has no cards") end
  self.queue = Core.CoroutineManager.Ins()
  self:Build()
  Audio.SoundManager.Play("Audio/battle_start", EFFECT, false, 0)
  Core.Logger.Log("game: battle starts: " .. Describe(rules.player) .. " against " .. Describe(rules.enemy))
  while not rules.finished do
    local a, t = self:AskChoice()
    if not a then
      rules:Forfeit()
      Core.Logger.Log("game: battle forfeited in round " .. (rules.round + 1))
      break
    end
    self:Present(rules:Round(a, t))
  end
  Core.Logger.Log("game: battle over after " .. rules.round .. " rounds and " .. rules.actions ..
    " actions: " .. (rules.win and "won" or "lost") .. " (digest " .. rules.digest .. ")")
  if rules.win then
    Audio.SoundManager.Play("Audio/victory", EFFECT, false, 0)
    if self.hero then self.hero:PlayAnim("win", false) end
  end
  return rules
end

function Battle:Build()
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  local rules = self.rules
  Screens.Show("BattlePanel", { T("战斗 第 {0} 回合", 1), "", self.lastAction }, "battle")
  self.buttons = { player = {}, enemy = {} }
  for i, card in ipairs(rules.player) do
    local _, detail = Screens.Card("p" .. i, card.id, card.name, -560 + (i - 1) * 260, -250, "HP " .. card.hp)
    self.buttons.player[i] = detail
  end
  for i, card in ipairs(rules.enemy) do
    local _, detail = Screens.Card("e" .. i, card.id, card.name, 200 + (i - 1) * 260, 100, "HP " .. card.hp)
    self.buttons.enemy[i] = detail
  end
  local panel = Screens.panel
  self.hero = Presenter("Prefab/Presenters/SkeletonGraphicPlayer", Core.SkeletonGraphicPlayer, panel)
  if self.hero then
    Screens.Place(self.hero.gameObject, -800, 0, 80, 120)
    self.hero.gameObject.transform.localScale = Engine.Vector3(2.5, 2.5, 1)  -- drawn at its pixel size
    self.hero:SetSkeletonAsset("Skeleton/hero", "idle", true)
  end
  self.lianji = Presenter("Prefab/Presenters/Lianji", Core.Lianji, panel)
  self.particles = Presenter("Prefab/Presenters/ParticlesOrderSorter", Core.ParticlesOrderSorter, panel)
  if self.particles then  -- the hits burst over the enemy's cards
    self.particles.gameObject.transform.localPosition = Engine.Vector3(460, 100, 0)
  end
end

-- The player's attacker and target, or nil when they forfeit with the back key.
function Battle:AskChoice()
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  local Alive = Hotfix.Game.BattleRules.Alive
  self.queue.IsPlayerRound = true
  Screens.SetLine(1, T("战斗 第 {0} 回合", self.rules.round + 1))
  Screens.SetLine(2, T("选择出战的卡牌"))
  local mine = {}
  for _, i in ipairs(Alive(self.rules.player)) do mine["p" .. i] = true end
  local a = Screens.Choose(mine)
  if a == "back" then
    self.queue.IsPlayerRound = false
    return nil
  end
  Screens.SetLine(2, T("选择攻击目标"))
  local theirs = {}
  for _, i in ipairs(Alive(self.rules.enemy)) do theirs["e" .. i] = true end
  local t = Screens.Choose(theirs)
  if t == "back" then
    self.queue.IsPlayerRound = false
    return nil
  end
  return tonumber(a:sub(2)), tonumber(t:sub(2))
end

function Battle:ShowHit(hit, mine)
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  self.lastAction = T("{0} 攻击 {1} {2}", hit.attacker.name, hit.defender.name, hit.damage) ..
    (hit.critical and T(" 暴击") or "")
  Core.Logger.Log("game: battle round " .. self.rules.round .. ": " .. hit.attacker.name .. " hits " ..
    hit.defender.name .. " for " .. hit.damage .. (hit.critical and " (critical)" or "") .. ", " ..
    math.max(hit.defender.hp, 0) .. " hp left")
  Audio.SoundManager.Play("Audio/hit", EFFECT, false, 0)
  if self.particles then self.particles:Play(true) end
  if mine then
    if self.hero then self.hero:PlayAnimGroup("attack", "idle", 0.75) end
    self.combo = self.comboTarget == hit.defender and self.combo + 1 or 1
    self.comboTarget = hit.defender
    if self.lianji then self.lianji:PlayRepeatCombo(self.combo) end
  end
  Screens.SetLine(3, self.lastAction)
  for side, details in pairs(self.buttons) do
    for i, detail in ipairs(details) do
      if not isnull(detail) then detail.text = "HP " .. math.max(self.rules[side][i].hp, 0) end
    end
  end
end

-- Shows one round's hits on the coroutine queue and waits until they have played.
-- The final action can start while a delayed battle action still waits, so the round ends when
-- every hit has been shown as well.
function Battle:Present(hits)
  local shown, final = 0, false
  self.queue:PushCoroutine(function()
    self:ShowHit(hits[1], true)
    shown = shown + 1
  end, Kind.Player)
  if hits[2] then
    self.queue:PushDelayCoroutine(Battle.ENEMY_ATTACK_DELAY, function()
      self:ShowHit(hits[2], false)
      shown = shown + 1
    end, Kind.Battle)
  end
  self.queue:PushCoroutine(function()
    self.queue.IsPlayerRound = false
    final = true
  end, Kind.Final)
  Hotfix.Game.Wait.Until(function() return final and shown == #hits end, Battle.ROUND_SECONDS)
end
