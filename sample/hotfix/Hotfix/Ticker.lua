-- A script behaviour and a stepped routine.
local Ticker = class("Hotfix.Ticker")

function Ticker:Awake()
  self.frames = 0
  Core.Logger.Log("hotfix: Ticker created on " .. self.gameObject.name)
end

function Ticker:Start()
  Core.Logger.Log("hotfix: Ticker starts")
end

function Ticker:Update()
  self.frames = self.frames + 1
end

-- Counts down once per 0.2 s of game time, then reports how many frames the behaviour saw.
function Ticker.CountDown(self, n)
  return function()
    for i = n, 1, -1 do
      Core.Logger.Log("hotfix: countdown " .. i)
      coroutine.yield(Engine.WaitForSeconds(0.2))
    end
    Core.Logger.Log("hotfix: countdown done after " .. self.frames .. " frames")
    Hotfix.Global.state.countedDown = true
  end
end
