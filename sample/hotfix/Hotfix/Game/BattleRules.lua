-- The rules of a card battle, without presentation; the reference game server replays the
-- same rules (tools/game_server/BattleReferee) over the choices the game reports.
--   Each round the player picks one living card of theirs and one living enemy card: the card
--   hits the enemy. If an enemy still lives, the living enemy card with the highest attack (the
--   first on a tie) answers, hitting the player's card when it still lives, else the first
--   living player card. A hit does attack + 0..4 damage, doubled on a critical hit (15 %),
--   both drawn from the generator seeded by the server. The battle ends when one side has no
--   living card, or after MAX_ROUNDS rounds (more hit points left wins; the player on a tie),
--   or when the player forfeits (lost). The digest folds every damage value in order.
local BattleRules = class("Hotfix.Game.BattleRules")

BattleRules.MAX_ROUNDS = 10
BattleRules.DIGEST_MODULUS = 2147483647

local function Copy(rows)
  local cards = {}
  for i, row in ipairs(rows) do
    cards[i] = { id = row.id, name = row.name, atk = math.floor(row.atk), hp = math.floor(row.hp) }
  end
  return cards
end

function BattleRules:ctor(playerRows, enemyRows, seed)
  self.random = Hotfix.Game.Random.new(seed)
  self.player = Copy(playerRows)
  self.enemy = Copy(enemyRows)
  self.round = 0
  self.actions = 0
  self.digest = math.tointeger(seed) % BattleRules.DIGEST_MODULUS
  self.choices = {}
  self.finished = false
  self.win = false
  self.forfeit = false
end

function BattleRules.Alive(cards)
  local alive = {}
  for i, card in ipairs(cards) do
    if card.hp > 0 then alive[#alive + 1] = i end
  end
  return alive
end

local function HitPoints(cards)
  local total = 0
  for _, card in ipairs(cards) do total = total + math.max(card.hp, 0) end
  return total
end

function BattleRules:Hit(attacker, defender)
  local damage = attacker.atk + self.random:Range(0, 4)
  local critical = self.random:Range(1, 100) <= 15
  if critical then damage = damage * 2 end
  defender.hp = defender.hp - damage
  self.actions = self.actions + 1
  self.digest = (self.digest * 31 + damage) % BattleRules.DIGEST_MODULUS
  return { attacker = attacker, defender = defender, damage = damage, critical = critical }
end

-- One round; returns the hits in order (the player's, then the answer if any). Errors on a
-- choice that the rules do not allow.
function BattleRules:Round(a, t)
  if self.finished then error("the battle is over") end
  local mine, theirs = self.player[a], self.enemy[t]
  if not mine or mine.hp <= 0 then error("card " .. tostring(a) .. " cannot attack") end
  if not theirs or theirs.hp <= 0 then error("enemy " .. tostring(t) .. " cannot be attacked") end
  self.round = self.round + 1
  self.choices[#self.choices + 1] = { a, t }
  local hits = { self:Hit(mine, theirs) }
  local enemies = BattleRules.Alive(self.enemy)
  if #enemies == 0 then return self:Finish(true, hits) end
  local answer = self.enemy[enemies[1]]
  for _, i in ipairs(enemies) do
    if self.enemy[i].atk > answer.atk then answer = self.enemy[i] end
  end
  local target = mine.hp > 0 and mine or self.player[BattleRules.Alive(self.player)[1]]
  hits[2] = self:Hit(answer, target)
  if #BattleRules.Alive(self.player) == 0 then return self:Finish(false, hits) end
  if self.round >= BattleRules.MAX_ROUNDS then
    return self:Finish(HitPoints(self.player) >= HitPoints(self.enemy), hits)
  end
  return hits
end

function BattleRules:Finish(win, hits)
  self.finished = true
  self.win = win
  return hits
end

function BattleRules:Forfeit()
  self.forfeit = true
  self:Finish(false)
end

-- What the server gets: it replays the choices with the seed and compares.
function BattleRules:Report(battleId)
  return {
    battleId = battleId, choices = self.choices, forfeit = self.forfeit, win = self.win,
    rounds = self.round, actions = self.actions, digest = self.digest,
  }
end
