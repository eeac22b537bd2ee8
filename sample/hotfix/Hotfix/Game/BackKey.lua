-- A script behaviour that watches the back key every frame (a key is down for one frame only,
-- and the game's async function does not run every frame) and tells the screens.
local BackKey = class("Hotfix.Game.BackKey")

BackKey.ESCAPE = 27  -- Engine KeyCode of the back key

function BackKey:Update()
  if Engine.Input.GetKeyDown(BackKey.ESCAPE) then Hotfix.Game.Screens.OnBack() end
end
