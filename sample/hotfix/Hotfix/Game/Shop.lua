-- One purchase through the store SDK bridge, verified by the game server. The store calls
-- back only on success or on a pay-limit refusal; a cancelled or failed payment is silent, so
-- the shop gives up after ANSWER_SECONDS and tells the player.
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

-- Buys the shop's first product; returns the text for the lobby.
function Shop.Buy(player, server, account)
  local Screens = Hotfix.Game.Screens
  local sdk = Core.QOVSDK.Instance()
  local product = Core.ConfigManager.GetCfg(1, "Shop", true)
  Screens.Show("ShopPanel", { "商店", product.name .. "  ￥" .. string.format("%.2f", product.price), "正在支付..." })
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
    text = "支付受限：" .. (Shop.LIMIT_TEXTS[code] or "请稍后再试") .. "（" .. code .. "）"
    Core.Logger.Log("game: purchase refused by the pay limit " .. code)
  else
    text = "支付未完成"
    Core.Logger.Log("game: purchase cancelled or failed")
  end
  Screens.SetLine(3, text)
  Hotfix.Game.Wait.Seconds(0.5)
  return text
end

-- The game server checks the transaction before the gold is granted.
function Shop.Verify(player, server, account, product, transactionId, validated)
  Core.Logger.Log("game: purchase " .. product.sku .. " paid, transaction " .. transactionId)
  local reply = server:Request("purchase_verify", {
    accountId = account.id, sku = product.sku, transactionId = transactionId, validated = validated,
  })
  if not reply or reply.verified ~= true then
    Core.Logger.LogWarning("game: the game server did not verify transaction " .. transactionId)
    return "支付验证失败"
  end
  local gold = math.floor(reply.gold or 0)
  player.gold = player.gold + gold
  Core.Logger.Log("game: transaction " .. transactionId .. " verified, +" .. gold .. " gold, " .. player.gold .. " now")
  return "支付成功，获得 " .. gold .. " 金币"
end
