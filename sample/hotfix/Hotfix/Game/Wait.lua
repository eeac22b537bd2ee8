-- Waits inside the game's async function, in game time.
local Wait = class("Hotfix.Game.Wait")

-- Resumes once `done()` is true; false when `seconds` of game time passed first.
function Wait.Until(done, seconds)
  local deadline = Engine.Time.time + seconds
  while not done() do
    if Engine.Time.time >= deadline then return false end
    Async.Await(Async.NextFrame())
  end
  return true
end

function Wait.Seconds(seconds)
  Async.Await(Async.Delay(seconds))
end
