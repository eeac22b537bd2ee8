-- A script behaviour: counts the frames the game has run.
local Ticker = class("Hotfix.Ticker")

function Ticker:Awake()
  self.frames = 0
  Core.Logger.Log("game: Ticker created on " .. self.gameObject.name)
end

function Ticker:Update()
  self.frames = self.frames + 1
end
