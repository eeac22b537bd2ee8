-- The title screen: one panel under the UI root's "Normal" layer with the rows of the
-- Greeting table, one Text each.
local TitleScreen = class("Hotfix.TitleScreen")

function TitleScreen.Show()
  local root = Core.UIRoot.Instance()
  root:InitLayers()
  local layer = root.transform:Find("GameCanvas/Normal").gameObject
  -- Shown again after a live reload: the old panel goes at once (its destruction waits for the
  -- end of the frame).
  if TitleScreen.panel and not isnull(TitleScreen.panel) then
    TitleScreen.panel:SetActive(false)
    Engine.Object.Destroy(TitleScreen.panel)
  end
  local panel = Engine.GameObject.CreateUI("Title", layer)
  Core.UIHelper.SetUIPanelParent(layer, panel)
  TitleScreen.panel = panel
  for id = 1, Core.ConfigManager.GetCfgCount("Greeting") do
    local row = Core.ConfigManager.GetCfg(id, "Greeting", true)
    local line = Engine.GameObject.CreateUI("Line" .. id, panel)
    line:AddComponent(Engine.UI.Text).text = row.text
  end
end
