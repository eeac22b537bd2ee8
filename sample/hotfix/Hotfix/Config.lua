-- Config tables: one row per line, key "=" JSON text, read as Lua tables.
local Config = class("Hotfix.Config")

function Config.Rows(table)
  local text = Packages.PackageSystem.LoadText("TextAsset/Config/" .. table)
  local rows = {}
  if text == nil then return rows end
  for line in text:gmatch("[^\r\n]+") do
    local key, json = line:match("^([^=]+)=(.*)$")
    if key then rows[key] = Json.Decode(json) end
  end
  return rows
end
