-- The game's screens: one panel object per screen under the UI root's "Normal" layer, named
-- after the screen, with one Text child per line. Showing a screen destroys the previous one.
local Screens = class("Hotfix.Game.Screens")

Screens.layer = nil
Screens.panel = nil
Screens.texts = {}

function Screens.Init()
  local root = Core.UIRoot.Instance()
  if isnull(root) then error("the main scene has no UI root") end
  root:InitLayers()
  local layer = root.transform:Find("GameCanvas/Normal")
  if isnull(layer) then error("the UI root has no GameCanvas/Normal layer") end
  Screens.layer = layer.gameObject
end

function Screens.Show(name, lines)
  Screens.Hide()
  local panel = Engine.GameObject.CreateUI(name, Screens.layer)
  Core.UIHelper.SetUIPanelParent(Screens.layer, panel)
  Screens.panel = panel
  Screens.texts = {}
  for i, line in ipairs(lines) do
    local row = Engine.GameObject.CreateUI("Line" .. i, panel)
    local text = row:AddComponent(Engine.UI.Text)
    text.text = line
    Screens.texts[i] = text
  end
  -- For the log file only: a terminal front end prints the screen itself.
  Core.Logger.Log("screen " .. name .. ": " .. table.concat(lines, " | "))
end

-- Changes one line of the screen on show.
function Screens.SetLine(i, line)
  local text = Screens.texts[i]
  if text and not isnull(text) then text.text = line end
end

function Screens.Hide()
  if Screens.panel and not isnull(Screens.panel) then
    Screens.panel:SetActive(false)
    Engine.Object.Destroy(Screens.panel)
  end
  Screens.panel = nil
  Screens.texts = {}
end
