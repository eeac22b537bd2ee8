-- One card battle. Rounds alternate: in the player's round every living card of the player
-- attacks as a player operation of the coroutine queue (0.2 s apart); then every living enemy
-- card attacks as a battle action, one after another. An attack hits the first living card of
-- the other side for its attack plus 0-4, doubled on a critical hit (15 %), all drawn from the
-- generator seeded by the server. The battle ends when one side has no living card, or after
-- MAX_ROUNDS with the side of more hit points left winning (the player on a tie).
local Battle = class("Hotfix.Game.Battle")

Battle.MAX_ROUNDS = 4
Battle.ENEMY_ATTACK_DELAY = 0.25  -- game seconds before each enemy attack

local Kind = Core.CoroutineManager.eCoroutineType
local EFFECT = Audio.SoundManager.soundTrack.EffectSound

local function MakeSide(ids)
  local cards = {}
  for _, id in ipairs(ids) do
    local row = Core.ConfigManager.GetCfg(id, "Card", true)
    if row then
      cards[#cards + 1] = { id = row.id, name = row.name, atk = math.floor(row.atk), hp = math.floor(row.hp) }
    end
  end
  return cards
end

local function Living(cards)
  local alive = {}
  for _, card in ipairs(cards) do
    if card.hp > 0 then alive[#alive + 1] = card end
  end
  return alive
end

local function HitPoints(cards)
  local total = 0
  for _, card in ipairs(cards) do total = total + math.max(card.hp, 0) end
  return total
end

local function Describe(cards)
  local parts = {}
  for _, card in ipairs(cards) do parts[#parts + 1] = card.name .. " " .. math.max(card.hp, 0) end
  return table.concat(parts, " | ")
end

function Battle:ctor(playerIds, enemyIds, seed)
  self.random = Hotfix.Game.Random.new(seed)
  self.player = MakeSide(playerIds)
  self.enemy = MakeSide(enemyIds)
  self.round = 0
  self.actions = 0
  self.digest = math.tointeger(seed) % 2147483647
  self.lastAction = "战斗开始"
  self.finished = false
  self.result = nil
end

-- Plays the battle on the coroutine queue; returns { win, rounds, actions, digest } at its end.
function Battle:Play()
  if #self.player == 0 or #self.enemy == 0 then error("a side of the battle has no cards") end
  self.queue = Core.CoroutineManager.Ins()
  Hotfix.Game.Screens.Show("BattlePanel", { "战斗", "", "", "" })
  self:Render()
  Audio.SoundManager.Play("Audio/battle_start", EFFECT, false, 0)
  Core.Logger.Log("game: battle starts: " .. Describe(self.player) .. " against " .. Describe(self.enemy))
  self.queue:PushCoroutine(function() self:BeginRound() end, Kind.Battle)
  Hotfix.Game.Wait.Until(function() return self.result ~= nil end, 60)
  return self.result
end

function Battle:Render()
  local Screens = Hotfix.Game.Screens
  Screens.SetLine(1, "战斗 第 " .. self.round .. " 回合")
  Screens.SetLine(2, "我方 " .. Describe(self.player))
  Screens.SetLine(3, "敌方 " .. Describe(self.enemy))
  Screens.SetLine(4, self.lastAction)
end

function Battle:BeginRound()
  self.round = self.round + 1
  self:Render()
  local attackers = Living(self.player)
  local pending = #attackers
  self.queue.IsPlayerRound = true
  for _, card in ipairs(attackers) do
    self.queue:PushCoroutine(function()
      self:Attack(card, self.enemy)
      pending = pending - 1
      if pending == 0 then self:EndPlayerRound() end
    end, Kind.Player)
  end
end

function Battle:EndPlayerRound()
  self.queue.IsPlayerRound = false
  if self:Decided() then return self:Finish() end
  for _, card in ipairs(Living(self.enemy)) do
    self.queue:PushDelayCoroutine(Battle.ENEMY_ATTACK_DELAY, function()
      if card.hp > 0 then self:Attack(card, self.player) end
    end, Kind.Battle)
  end
  self.queue:PushCoroutine(function()
    if self:Decided() or self.round >= Battle.MAX_ROUNDS then
      self:Finish()
    else
      self:BeginRound()
    end
  end, Kind.Battle)
end

function Battle:Attack(attacker, defenders)
  local target = Living(defenders)[1]
  if not target or self.finished then return end
  local damage = attacker.atk + self.random:Range(0, 4)
  local critical = self.random:Range(1, 100) <= 15
  if critical then damage = damage * 2 end
  target.hp = target.hp - damage
  self.actions = self.actions + 1
  self.digest = (self.digest * 31 + damage) % 2147483647
  self.lastAction = attacker.name .. " 攻击 " .. target.name .. " " .. damage .. (critical and " 暴击" or "")
  Core.Logger.Log("game: battle round " .. self.round .. ": " .. attacker.name .. " hits " .. target.name ..
    " for " .. damage .. (critical and " (critical)" or "") .. ", " .. math.max(target.hp, 0) .. " hp left")
  Audio.SoundManager.Play("Audio/hit", EFFECT, false, 0)
  self:Render()
end

function Battle:Decided()
  return #Living(self.player) == 0 or #Living(self.enemy) == 0
end

-- The last action of the queue: runs once nothing else waits.
function Battle:Finish()
  self.finished = true
  self.queue:PushCoroutine(function()
    local win = HitPoints(self.player) >= HitPoints(self.enemy)
    if #Living(self.player) == 0 then win = false end
    Core.Logger.Log("game: battle over after " .. self.round .. " rounds and " .. self.actions ..
      " actions: " .. (win and "won" or "lost") .. " (digest " .. self.digest .. ")")
    if win then Audio.SoundManager.Play("Audio/victory", EFFECT, false, 0) end
    self.result = { win = win, rounds = self.round, actions = self.actions, digest = self.digest }
  end, Kind.Final)
end
