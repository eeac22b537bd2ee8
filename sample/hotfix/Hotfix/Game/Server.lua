-- The game server over the main channel: connect once, then JSON requests answered under
-- their own name.
local Server = class("Hotfix.Game.Server")

Server.CONNECT_SECONDS = 5

-- Reads "host:port" from the remote configuration's "gameServer" member.
function Server.FromRemoteJson()
  local remote = Json.Decode(Core.AssetsManager.RemoteJson or "")
  local address = type(remote) == "table" and remote.gameServer or nil
  if type(address) ~= "string" then return nil, "the remote configuration names no game server" end
  local host, port = address:match("^([%w%.%-]+):(%d+)$")
  port = tonumber(port)
  if not host or not port or port < 1 or port > 65535 then
    return nil, "the game server address '" .. address .. "' is not host:port"
  end
  return Server.new(host, math.tointeger(port))
end

function Server:ctor(host, port)
  self.host = host
  self.port = port
  self.connected = false
  self.failure = nil
  self.closing = false
end

function Server:Connect()
  local channel = Network.NetworkManager.Main
  channel.onError = function(e)
    if self.closing then return end
    self.failure = e.msg
    self.connected = false
    Core.Logger.LogWarning("game: game server connection failed: " .. tostring(e.msg))
  end
  Core.Logger.Log("game: connecting to the game server at " .. self.host .. ":" .. self.port)
  channel:OpenConnection(self.host, self.port, function() self.connected = true end)
  Hotfix.Game.Wait.Until(function() return self.connected or self.failure ~= nil end, Server.CONNECT_SECONDS)
  return self.connected
end

-- Sends `name` with `payload` (a table) and returns the decoded reply, or nil and a reason.
function Server:Request(name, payload)
  if not self.connected then return nil, "not connected" end
  local request = Network.Async2SyncResponse.new(name, name)
  local reply = Async.Await(Network.NetworkManager.Main:SendAndWait(request, Json.Encode(payload)))
  if request.IsTimeout then
    Core.Logger.LogWarning("game: no answer to " .. name)
    return nil, "no answer"
  end
  local value, why = Json.Decode(reply or "")
  if type(value) ~= "table" then return nil, "unreadable answer to " .. name .. ": " .. tostring(why) end
  return value
end

function Server:Close()
  self.closing = true
  if self.connected then Network.NetworkManager.Main:CloseConnection("game over", false) end
  self.connected = false
end
