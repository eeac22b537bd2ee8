-- Sign-in through the store SDK bridge: fast sign-in for a returning player, else the store's
-- login; then the identity check and the anti-addiction state where the account needs them.
local SignIn = class("Hotfix.Game.SignIn")

SignIn.LOGIN_PROVIDER = 29  -- the store's own login provider in the publisher framework
SignIn.ANSWER_SECONDS = 5   -- game seconds to wait for any one answer of the store

-- Returns the account { id, session }, or nil and the text to show the player.
function SignIn.Run()
  local Screens = Hotfix.Game.Screens
  local sdk = Core.QOVSDK.Instance()
  if sdk == nil then return nil, "登录服务不可用" end
  Screens.Show("SignInPanel", { "登录", "正在登录..." })

  local fast
  sdk:SigninFast(function() fast = true end, function() fast = false end)
  Hotfix.Game.Wait.Until(function() return fast ~= nil end, SignIn.ANSWER_SECONDS)
  if fast then
    Core.Logger.Log("game: fast sign-in")
  else
    Core.Logger.Log("game: no fast sign-in; signing in through the store")
    Screens.SetLine(2, "正在通过商店登录...")
    local signed = false
    sdk:GameLoginChannel(function() signed = true end, SignIn.LOGIN_PROVIDER, Core.SdkEnums.LoginChannel.TapTap)
    if not Hotfix.Game.Wait.Until(function() return signed end, SignIn.ANSWER_SECONDS) then
      return nil, "登录失败，请稍后再试"
    end
    Core.Logger.Log("game: signed in through the store")
  end

  local login = sdk:GetLoginFCMData()
  if login.isRequired and not login.isIDValid then
    local ok, why = SignIn.VerifyIdentity(sdk)
    if not ok then return nil, why end
  end

  local ok, why = SignIn.CheckPlayTime(sdk)
  if not ok then return nil, why end
  return { id = sdk:QOVAppAccountId(), session = sdk:QOVAppAccountSession() }
end

-- The sample has no text input: it submits the demo player's identity from its config table.
function SignIn.VerifyIdentity(sdk)
  Hotfix.Game.Screens.Show("IdentityPanel", { "实名认证", "正在提交实名信息..." })
  local identity = Core.ConfigManager.GetCfg(1, "Identity", true)
  local verified
  sdk:VerifyUserIdentity(identity.name, identity.idNumber, function() verified = true end,
    function() verified = false end)
  Hotfix.Game.Wait.Until(function() return verified ~= nil end, SignIn.ANSWER_SECONDS)
  Core.Logger.Log("game: identity check " .. (verified and "passed" or "failed"))
  if not verified then return false, "实名认证未通过" end
  return true
end

-- Starts the anti-addiction service and waits for its first state; play only while it allows.
function SignIn.CheckPlayTime(sdk)
  local updates = 0
  sdk:QOVFCMSettings(function()
    updates = updates + 1
    local state = sdk:GetFCM()
    Core.Logger.Log("game: anti-addiction reason " .. state.reason .. ", " .. state.timeRemains ..
      " s left" .. (state.tip ~= "" and (", " .. state.tip) or ""))
  end)
  if not Hotfix.Game.Wait.Until(function() return updates > 0 end, SignIn.ANSWER_SECONDS) then
    return false, "防沉迷服务无响应"
  end
  local state = sdk:GetFCM()
  if state.reason ~= 0 then
    return false, state.tip ~= "" and state.tip or "当前无法进入游戏"
  end
  return true
end
