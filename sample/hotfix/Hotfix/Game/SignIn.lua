-- Sign-in through the store SDK bridge. The player picks the store's login (a returning
-- player's fast sign-in first) or a guest login; then the identity check, a form the player
-- fills in, where the account needs it, and the anti-addiction state.
local SignIn = class("Hotfix.Game.SignIn")

SignIn.LOGIN_PROVIDER = 29  -- the store's own login provider in the publisher framework
SignIn.GUEST_PROVIDER = 1   -- the publisher framework's guest login
SignIn.ANSWER_SECONDS = 5   -- game seconds to wait for any one answer of the store
SignIn.IDENTITY_ATTEMPTS = 3

-- Returns the account { id, session }, or nil and the text to show the player.
function SignIn.Run()
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  local Wait = Hotfix.Game.Wait
  local sdk = Core.QOVSDK.Instance()
  if sdk == nil then return nil, T("登录服务不可用") end
  Screens.Show("SignInPanel", { T("登录"), T("请选择登录方式") }, "signin")
  Screens.Button("store", T("TapTap 登录"), -220, -200)
  Screens.Button("guest", T("游客登录"), 220, -200)
  local how = Screens.Choose()
  if how == "back" then return nil, T("登录已取消") end
  Screens.SetLine(2, T("正在登录..."))

  local fast
  if how == "store" then
    sdk:SigninFast(function() fast = true end, function() fast = false end)
    Wait.Until(function() return fast ~= nil end, SignIn.ANSWER_SECONDS)
  end
  if fast then
    Core.Logger.Log("game: fast sign-in")
  else
    local provider = how == "guest" and SignIn.GUEST_PROVIDER or SignIn.LOGIN_PROVIDER
    local channel = how == "guest" and Core.SdkEnums.LoginChannel.Guest or Core.SdkEnums.LoginChannel.TapTap
    Core.Logger.Log("game: signing in through provider " .. provider)
    Screens.SetLine(2, T("正在通过商店登录..."))
    local signed = false
    sdk:GameLoginChannel(function() signed = true end, provider, channel)
    if not Wait.Until(function() return signed end, SignIn.ANSWER_SECONDS) then
      return nil, T("登录失败，请稍后再试")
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

-- The identity form: name and ID number, checked by the store's identity service.
function SignIn.VerifyIdentity(sdk)
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  local note = T("请输入姓名和身份证号")
  for attempt = 1, SignIn.IDENTITY_ATTEMPTS do
    Screens.Show("IdentityPanel", { T("实名认证"), note }, "signin")
    Screens.Input("name", T("姓名"), 20, 60)
    Screens.Input("id", T("身份证号"), 18, -40)
    Screens.Button("submit", T("提交"), 0, -200)
    if Screens.Choose({ submit = true }) == "back" then return false, T("实名认证已取消") end
    local name, id = Screens.Value("name"), Screens.Value("id")
    if name == "" or id == "" then
      note = T("请填写姓名和身份证号")
    else
      Screens.SetLine(2, T("正在提交实名信息..."))
      local verified
      sdk:VerifyUserIdentity(name, id, function() verified = true end, function() verified = false end)
      Hotfix.Game.Wait.Until(function() return verified ~= nil end, SignIn.ANSWER_SECONDS)
      Core.Logger.Log("game: identity check " .. (verified and "passed" or "failed") .. " (attempt " .. attempt .. ")")
      if verified then return true end
      note = T("实名认证未通过，请检查后重试")
    end
  end
  return false, T("实名认证未通过")
end

-- Starts the anti-addiction service and waits for its first state; play only while it allows.
function SignIn.CheckPlayTime(sdk)
  local T = Hotfix.Game.Screens.T
  local updates = 0
  sdk:QOVFCMSettings(function()
    updates = updates + 1
    local state = sdk:GetFCM()
    Core.Logger.Log("game: anti-addiction reason " .. state.reason .. ", " .. state.timeRemains ..
      " s left" .. (state.tip ~= "" and (", " .. state.tip) or ""))
  end)
  if not Hotfix.Game.Wait.Until(function() return updates > 0 end, SignIn.ANSWER_SECONDS) then
    return false, T("防沉迷服务无响应")
  end
  local state = sdk:GetFCM()
  if state.reason ~= 0 then
    return false, state.tip ~= "" and state.tip or T("当前无法进入游戏")
  end
  return true
end
