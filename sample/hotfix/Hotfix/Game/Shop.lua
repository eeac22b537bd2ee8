-- The shop: the products of the config table "Shop"; a product asks for confirmation (Buy or
-- Cancel), then is bought through the store SDK bridge and verified by the game server. The
-- store calls back only on success or on a pay-limit refusal; a failed payment is silent, so
-- the purchase gives up after ANSWER_SECONDS. A cancelled purchase returns to the shop.
local Shop = class("Hotfix.Game.Shop")

Shop.PAY_PROVIDER = 29     -- the store's payment provider in the publisher framework
Shop.ANSWER_SECONDS = 5    -- game seconds to wait for the store's answer
Shop.READY_SECONDS = 0.2   -- game seconds the purchase service is given to start

-- The pay-limit refusals the bridge passes on, as the player reads them.
Shop.LIMIT_TEXTS = {
  [1030] = "当前时段无法充值",
  [1050] = "本次充值金额超出限额",
  [1025] = "本月充值金额已达上限",
  [3500] = "请先完成实名认证后再充值",
}

local function Price(row)
  return "￥" .. string.format("%.2f", row.price)
end

function Shop.Products()
  local rows = {}
  for id = 1, Core.ConfigManager.GetCfgCount("Shop") do
    local row = Core.ConfigManager.GetCfg(id, "Shop", true)
    if row then rows[#rows + 1] = row end
  end
  return rows
end

-- The shop until the player leaves it; returns the last outcome for the lobby.
function Shop.Visit(player, server, account)
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  local products = Shop.Products()
  local note
  while true do
    Screens.Show("ShopPanel", { T("商店"), T("金币 {0}", player.gold), note or "" }, "shop")
    -- The products in a framed box, each with the gold coin beside its name.
    Screens.Decor(nil, "Box", "box", 0, 0, 1760, 300)
    for i, row in ipairs(products) do
      local x = -560 + (i - 1) * 560
      Screens.Button("item" .. i, T(row.name), x, 0, 480, 140, Price(row))
      Screens.Decor(nil, "Coin" .. i, "icon_gold", x - 190, 20, 56, 56, false)
    end
    Screens.Button("back", T("返回"), 0, -360)
    local choice = Screens.Choose()
    if choice == "back" then return note end
    local row = products[tonumber(choice:sub(5))]
    if Shop.Confirm(row) then
      note = Shop.Buy(player, server, account, row)
    else
      note = T("已取消购买")
      Core.Logger.Log("game: purchase of " .. row.sku .. " cancelled by the player")
    end
  end
end

function Shop.Confirm(row)
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  Screens.Show("ShopConfirmPanel", { T("确认购买"), T(row.name) .. "  " .. Price(row), T(row.content) }, "shop")
  Screens.Button("buy", T("购买"), -220, -200)
  Screens.Button("cancel", T("取消"), 220, -200)
  return Screens.Choose() == "buy"
end

-- Buys one product; returns the text for the shop.
function Shop.Buy(player, server, account, product)
  local Screens = Hotfix.Game.Screens
  local T = Screens.T
  local sdk = Core.QOVSDK.Instance()
  Screens.Show("ShopPanel", { T("商店"), T(product.name) .. "  " .. Price(product), T("正在支付...") }, "shop")
  sdk:ProductsClear()
  sdk:TapTapAddShop(product.sku, product.name, product.content, product.price)
  sdk:InitAp(0)
  sdk:RefreshProducts(Shop.PAY_PROVIDER)
  Hotfix.Game.Wait.Seconds(Shop.READY_SECONDS)

  local outcome, code
  sdk:PurchaseProductTapTap(product.sku, function() outcome = "paid" end, Shop.PAY_PROVIDER,
    function(limit) outcome = "limited"; code = limit end)
  Hotfix.Game.Wait.Until(function() return outcome ~= nil end, Shop.ANSWER_SECONDS)

  local text
  if outcome == "paid" then
    text = Shop.Verify(player, server, account, product, sdk.TransactionID, sdk.Validated)
  elseif outcome == "limited" then
    text = T("支付受限：") .. T(Shop.LIMIT_TEXTS[code] or "请稍后再试") .. "（" .. code .. "）"
    Core.Logger.Log("game: purchase refused by the pay limit " .. code)
  else
    text = T("支付未完成")
    Core.Logger.Log("game: purchase cancelled or failed")
  end
  Screens.SetLine(3, text)
  Hotfix.Game.Wait.Seconds(0.5)
  return text
end

-- The game server checks the transaction before the gold is granted.
function Shop.Verify(player, server, account, product, transactionId, validated)
  local T = Hotfix.Game.Screens.T
  Core.Logger.Log("game: purchase " .. product.sku .. " paid, transaction " .. transactionId)
  local reply = server:Request("purchase_verify", {
    accountId = account.id, sku = product.sku, transactionId = transactionId, validated = validated,
  })
  if not reply or reply.verified ~= true then
    Core.Logger.LogWarning("game: the game server did not verify transaction " .. transactionId ..
      (reply and reply.error and (": " .. tostring(reply.error)) or ""))
    return T("支付验证失败")
  end
  local gold = math.floor(reply.gold or 0)
  player.gold = player.gold + gold
  Core.Logger.Log("game: transaction " .. transactionId .. " verified, +" .. gold .. " gold, " .. player.gold .. " now")
  return T("支付成功，获得 {0} 金币", gold)
end
