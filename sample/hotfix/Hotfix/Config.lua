-- Config tables: one row per line, key "=" JSON text, read as Lua tables.
local Config = class("Hotfix.Config")

function Config.Rows(table)
  local path = "TextAsset/Config/" .. table
  local asset = Core.AssetsManager.Load(path)
  local rows = {}
  if asset == nil then return rows end
  local text = asset.text
  Core.AssetsManager.Unload(path, false)
  for line in text:gmatch("[^\r\n]+") do
    local key, json = line:match("^([^=]+)=(.*)$")
    if key then rows[key] = Json.Decode(json) end
  end
  return rows
end
