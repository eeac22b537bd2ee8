-- A seeded generator (31-bit linear congruential): the same seed gives the same battle.
local Random = class("Hotfix.Game.Random")

local MODULUS = 2147483648

function Random:ctor(seed)
  self.state = math.tointeger(seed) % MODULUS
end

-- An integer in [low, high].
function Random:Range(low, high)
  self.state = (self.state * 1103515245 + 12345) % MODULUS
  return low + (self.state >> 8) % (high - low + 1)
end
