-- The game's screens: one panel object per screen under the UI root's "Normal" layer, named
-- after the screen, with a background, one Text child per line ("Line1", ...) and the
-- controls the player acts on (buttons, sliders, input fields). Showing a screen destroys the
-- previous one. Controls are made interactable only while the game waits for the player
-- (Screens.Choose): a click switches them all off at once, so a front end that waits for
-- choices knows the answer was taken. Sprites and backgrounds are named by content location;
-- a missing one leaves a plain rectangle.
local Screens = class("Hotfix.Game.Screens")

Screens.layer = nil
Screens.panel = nil
Screens.texts = {}
Screens.controls = {}  -- { key, button | slider | field, object } in creation order
Screens.chosen = nil
Screens.waiting = false  -- a Choose is waiting for the player

Screens.WIDTH = 1920    -- the game canvas's reference size
Screens.HEIGHT = 1080
Screens.LINE_HEIGHT = 56

local UI_ATLAS = "Atlas/UI/"
local CARD_ATLAS = "Atlas/CardFaces/"
-- Text.alignment and Image.type by number.
local MIDDLE_LEFT, MIDDLE_CENTER, MIDDLE_RIGHT = 3, 4, 5
local SLICED = 1
Screens.TITLE_SIZE = 52
Screens.TEXT_SIZE = 34
local SetInteractable  -- defined below

function Screens.Init()
  local root = Core.UIRoot.Instance()
  if isnull(root) then error("the main scene has no UI root") end
  root:InitLayers()
  local layer = root.transform:Find("GameCanvas/Normal")
  if isnull(layer) then error("the UI root has no GameCanvas/Normal layer") end
  Screens.layer = layer.gameObject
  -- The start-up's pictures end where the game's first screen begins: the loading animation
  -- (a full-screen object over every canvas, catching clicks) and the loading view.
  Async.Await(Core.UIHelper.OperateStartupAndLoginSkeleton(true))
  local loading = Engine.GameObject.Find("UICanvas/StartupScreen")
  if not isnull(loading) then loading:SetActive(false) end
  local watcher = Engine.GameObject.new("BackKey")
  Engine.Object.DontDestroyOnLoad(watcher)
  watcher:AddComponent(Hotfix.Game.BackKey)
end

-- The back key was pressed (Hotfix.Game.BackKey): answers the choice being waited for.
function Screens.OnBack()
  if Screens.waiting and Screens.chosen == nil then
    Screens.chosen = "back"
    SetInteractable(false)
  end
end

-- A localised text (the Chinese source text is its own key).
function Screens.T(text, ...)
  return Core.StringHelper.ToLanguage(text, ...)
end

-- Places a child rectangle by its centre and size in canvas units (origin: the panel's centre).
local function Place(go, x, y, w, h)
  local rect = go.transform
  rect.anchorMin = Engine.Vector2(0.5, 0.5)
  rect.anchorMax = Engine.Vector2(0.5, 0.5)
  rect.pivot = Engine.Vector2(0.5, 0.5)
  rect.anchoredPosition = Engine.Vector2(x, y)
  rect.sizeDelta = Engine.Vector2(w, h)
end
Screens.Place = Place

-- The label's rectangle is at least 1.6 times its font size tall: a line that does not fit is
-- not drawn, and the CJK fonts' lines are about 1.45 em.
local function Label(parent, name, text, x, y, w, h, size, alignment)
  local go = Engine.GameObject.CreateUI(name, parent)
  Place(go, x, y, w, math.max(h, (size or Screens.TEXT_SIZE) * 1.6))
  local label = go:AddComponent(Engine.UI.Text)
  label.text = text
  label.fontSize = size or Screens.TEXT_SIZE
  label.alignment = alignment or MIDDLE_CENTER
  label.raycastTarget = false
  return label
end

-- An image of the UI atlas; the atlas's framed sprites (buttons, bars, fields) are nine-patches.
local function Sprite(go, sprite, sliced)
  local image = go:AddComponent(Engine.UI.Image)
  image.sprite = UI_ATLAS .. sprite
  if sliced ~= false then image.type = SLICED end
  return image
end

-- A picture without a function: a child image of the UI atlas (raycasts pass through it).
function Screens.Decor(parent, name, sprite, x, y, w, h, sliced)
  local go = Engine.GameObject.CreateUI(name, parent or Screens.panel)
  Place(go, x, y, w, h)
  local image = Sprite(go, sprite, sliced)
  image.raycastTarget = false
  return image
end

-- Shows a screen: lines of text from the top, over the background named `background`.
function Screens.Show(name, lines, background)
  Screens.Hide()
  local panel = Engine.GameObject.CreateUI(name, Screens.layer)
  Core.UIHelper.SetUIPanelParent(Screens.layer, panel)
  Screens.panel = panel
  Screens.texts = {}
  Screens.controls = {}
  Screens.chosen = nil
  -- Stretched over the whole panel, so it fills a canvas of any aspect (a resized window too).
  local back = Engine.GameObject.CreateUI("Background", panel)
  Core.UIHelper.InitPanelProperties(back.transform)
  local image = back:AddComponent(Engine.UI.RawImage)
  image.texture = "Texture/Backgrounds/" .. (background or "lobby")
  image.raycastTarget = false
  -- The text lines on a dark panel at the top: the title larger than the rest.
  Screens.Decor(panel, "Header", "panel", 0, 440 - (#lines - 1) * Screens.LINE_HEIGHT / 2, 1680,
    #lines * Screens.LINE_HEIGHT + 40)
  for i, line in ipairs(lines) do
    Screens.texts[i] = Label(panel, "Line" .. i, line, 0, 440 - (i - 1) * Screens.LINE_HEIGHT, 1600,
      Screens.LINE_HEIGHT, i == 1 and Screens.TITLE_SIZE or Screens.TEXT_SIZE)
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
  Screens.controls = {}
end

function SetInteractable(on)
  for _, c in ipairs(Screens.controls) do
    if not isnull(c.control) then c.control.interactable = on end
  end
end

-- A button with a label (and a second, smaller line under it when `detail` is given). It answers
-- Screens.Choose with `key`.
function Screens.Button(key, text, x, y, w, h, detail, parent)
  local go = Engine.GameObject.CreateUI("Button_" .. key, parent or Screens.panel)
  Place(go, x, y, w or 360, h or 96)
  local image = Sprite(go, "button")
  local button = go:AddComponent(Engine.UI.Button)
  button.interactable = false
  local label = Label(go, "Label", text, 0, detail and 20 or 0, (w or 360) - 20, 48, 38)
  local second = detail and Label(go, "Detail", detail, 0, -30, (w or 360) - 20, 40, 30) or nil
  button.onClick:AddListener(function()
    if Screens.chosen ~= nil then return end
    Screens.chosen = key
    SetInteractable(false)
    Audio.SoundManager.Play("Audio/click", Audio.SoundManager.soundTrack.EffectSound, false, 0)
  end)
  Screens.controls[#Screens.controls + 1] = { key = key, control = button, object = go, detail = second,
    image = image, label = label }
  return button, second
end

-- A card's face as a picture (the lobby's deck).
function Screens.CardFace(name, id, x, y, w, h)
  local go = Engine.GameObject.CreateUI(name, Screens.panel)
  Place(go, x, y, w or 128, h or 176)
  local image = go:AddComponent(Engine.UI.Image)
  image.sprite = CARD_ATLAS .. "card_" .. id
  image.raycastTarget = false
  return image
end

-- A card as a button: its face from the card atlas ("card_<id>"), its name on the face's name
-- band and `detail` (the current health) under the card. Answers Screens.Choose with `key`.
function Screens.Card(key, id, name, x, y, detail)
  local w, h = 192, 264  -- the face's 128 x 176 pixels at 1.5
  local button, second = Screens.Button(key, name, x, y, w, h, detail)
  local made = Screens.controls[#Screens.controls]
  made.image.sprite = CARD_ATLAS .. "card_" .. id
  made.image.type = 0
  made.label.fontSize = 26
  Place(made.label.gameObject, 0, -74, w - 24, 44)
  Place(second.gameObject, 0, -h / 2 - 30, w + 40, 50)
  return button, second
end

-- A slider from `low` to `high` with its caption on the left; onChange(value) on every change.
function Screens.Slider(key, caption, value, low, high, y, onChange)
  local go = Engine.GameObject.CreateUI("Slider_" .. key, Screens.panel)
  Place(go, 160, y, 720, 40)
  Sprite(go, "slider_bg")
  -- left of the bar, right-aligned against it; the slider's label
  Label(go, "Caption", caption, -620, 0, 440, 48, Screens.TEXT_SIZE, MIDDLE_RIGHT)
  local fill = Engine.GameObject.CreateUI("Fill", go)
  -- The bar's full height; the slider sets the x anchors from 0 to the value.
  Place(fill, 0, 0, 0, 0)
  fill.transform.anchorMin = Engine.Vector2(0, 0)
  fill.transform.anchorMax = Engine.Vector2(1, 1)
  Sprite(fill, "slider_fill").raycastTarget = false
  local handle = Engine.GameObject.CreateUI("Handle", go)
  Place(handle, 0, 0, 56, 56)
  Sprite(handle, "slider_handle", false).raycastTarget = false
  local slider = go:AddComponent(Engine.UI.Slider)
  slider.fillRect = fill.transform
  slider.handleRect = handle.transform
  slider.minValue = low
  slider.maxValue = high
  slider:SetValueWithoutNotify(value)
  slider.interactable = false
  slider.onValueChanged:AddListener(function(v) onChange(v) end)
  Screens.controls[#Screens.controls + 1] = { key = key, control = slider, object = go, slider = true }
  return slider
end

-- A single-line input field with a placeholder; its text is read with Screens.Value(key).
function Screens.Input(key, placeholder, limit, y)
  local go = Engine.GameObject.CreateUI("Input_" .. key, Screens.panel)
  Place(go, 0, y, 720, 72)
  Sprite(go, "input_bg")
  local field = go:AddComponent(Engine.UI.InputField)
  field.characterLimit = limit
  local hint = Label(go, "Placeholder", placeholder, 0, 0, 680, 48, Screens.TEXT_SIZE, MIDDLE_LEFT)
  hint.color = Engine.Color(0.6, 0.65, 0.75, 1)
  field.placeholder = hint
  field.textComponent = Label(go, "Text", "", 0, 0, 680, 48, Screens.TEXT_SIZE, MIDDLE_LEFT)
  field.interactable = false
  Screens.controls[#Screens.controls + 1] = { key = key, control = field, object = go, field = true }
  return field
end

function Screens.Value(key)
  for _, c in ipairs(Screens.controls) do
    if c.key == key and not isnull(c.control) then return c.field and c.control.text or c.control.value end
  end
  return nil
end

-- Waits until the player clicks a button (its key) or presses the back key ("back"). Sliders
-- and input fields stay usable meanwhile. `keys`, when given, names the buttons to offer.
function Screens.Choose(keys)
  Screens.chosen = nil
  for _, c in ipairs(Screens.controls) do
    local on = c.slider or c.field or keys == nil or keys[c.key] == true
    if not isnull(c.control) then c.control.interactable = on end
  end
  Screens.waiting = true
  while Screens.chosen == nil do
    Async.Await(Async.NextFrame())
  end
  Screens.waiting = false
  return Screens.chosen
end
