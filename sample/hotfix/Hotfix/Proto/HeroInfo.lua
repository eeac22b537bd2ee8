-- A protocol-buffers message: field 1 id (int32), field 2 name (string).
local HeroInfo = class("Hotfix.Proto.HeroInfo", nil, Google.Protobuf.IMessage)
local Out = Google.Protobuf.CodedOutputStream
local Wire = Google.Protobuf.WireFormat

local ID_TAG = Wire.MakeTag(1, 0)
local NAME_TAG = Wire.MakeTag(2, 2)

function HeroInfo:ctor(id, name)
  self.id = id or 0
  self.name = name or ""
end

function HeroInfo:CalculateSize()
  local size = 0
  if self.id ~= 0 then size = size + Out.ComputeTagSize(1) + Out.ComputeInt32Size(self.id) end
  if self.name ~= "" then size = size + Out.ComputeTagSize(2) + Out.ComputeStringSize(self.name) end
  return size
end

function HeroInfo:WriteTo(output)
  if self.id ~= 0 then output:WriteTag(ID_TAG) output:WriteInt32(self.id) end
  if self.name ~= "" then output:WriteTag(NAME_TAG) output:WriteString(self.name) end
end

function HeroInfo:MergeFrom(input)
  while true do
    local tag = input:ReadTag()
    if tag == 0 then return
    elseif tag == ID_TAG then self.id = input:ReadInt32()
    elseif tag == NAME_TAG then self.name = input:ReadString()
    else input:SkipField(tag) end
  end
end
