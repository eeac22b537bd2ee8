#include "patchhost/PatchWindow.h"

#include <algorithm>

#include "content/PatchEventMessageDefine.h"
#include "content/PatchUpdater.h"
#include "core/Logger.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/RectTransform.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/SceneReader.h"
#include "engine/Transform.h"
#include "patchhost/PackageUpdater.h"
#include "util/StringHelper.h"

namespace Core {

namespace {
using Messages = PatchEventMessageDefine;
constexpr const char* kSliderPath = "UIWindow/Slider";
constexpr const char* kTipsPath = "UIWindow/Slider/txt_tips";
constexpr const char* kBoxPath = "UIWindow/MessgeBox";

float ToMB(std::int64_t bytes) {
    return static_cast<float>(bytes) / 1048576.0f;
}

template <class T>
T* FindComponent(Engine::Transform* root, const char* path) {
    Engine::Transform* found = root ? root->Find(path) : nullptr;
    return found ? found->gameObject()->GetComponent<T>() : nullptr;
}

// The node at "A/B" below a document object's children.
const Engine::Json* FindNode(const Engine::Json& object, std::string_view path) {
    const Engine::Json* node = &object;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        const auto children = node->find("children");
        if (children == node->end() || !children->is_array()) {
            return nullptr;
        }
        const Engine::Json* next = nullptr;
        for (const auto& child : *children) {
            if (child.is_object() && child.value("name", "") == name) {
                next = &child;
            }
        }
        if (!next) {
            return nullptr;
        }
        node = next;
    }
    return node;
}
}  // namespace

PatchWindow::MessageBox::MessageBox(Engine::GameObject* cloneObject) : _cloneObject(cloneObject) {
    Engine::Transform* t = cloneObject->transform();
    _content = Engine::Ref<Engine::Text>(FindComponent<Engine::Text>(t, "txt_content"));
    _btnYes = Engine::Ref<Engine::Button>(FindComponent<Engine::Button>(t, "btn_yes"));
    _btnNo = Engine::Ref<Engine::Button>(FindComponent<Engine::Button>(t, "btn_no"));
}

std::shared_ptr<PatchWindow::MessageBox> PatchWindow::MessageBox::Create(Engine::GameObject* cloneObject) {
    auto box = std::make_shared<MessageBox>(cloneObject);
    // The buttons may outlive the window's list (the window's behaviour destroyed alone).
    const std::weak_ptr<MessageBox> weak = box;
    if (auto* yes = box->_btnYes.Get()) {
        yes->onClick.AddListener([weak] {
            if (auto b = weak.lock()) b->OnClickYes();
        });
    }
    if (auto* no = box->_btnNo.Get()) {
        no->onClick.AddListener([weak] {
            if (auto b = weak.lock()) b->OnClickNo();
        });
    }
    return box;
}

bool PatchWindow::MessageBox::IsActive() const {
    Engine::GameObject* go = _cloneObject.Get();
    return go && go->activeSelf();
}

void PatchWindow::MessageBox::Show(const std::string& content, std::function<void()> clickYes,
                                   std::function<void()> clickNo) {
    Engine::GameObject* go = _cloneObject.Get();
    if (!go) {
        return;
    }
    if (auto* text = _content.Get()) {
        text->text = content;
    }
    const bool twoButtons = static_cast<bool>(clickNo);
    if (auto* yes = _btnYes.Get()) {
        if (auto* rect = yes->gameObject()->rectTransform()) {
            rect->anchoredPosition = {twoButtons ? -178.0f : 0.0f, -126.0f};
        }
    }
    if (auto* no = _btnNo.Get()) {
        no->gameObject()->SetActive(twoButtons);
    }
    _clickYes = std::move(clickYes);
    _clickNo = twoButtons ? std::move(clickNo) : nullptr;
    go->SetActive(true);
    go->transform()->SetAsLastSibling();
}

void PatchWindow::MessageBox::Hide() {
    if (auto* text = _content.Get()) {
        text->text.clear();
    }
    _clickYes = nullptr;
    if (auto* go = _cloneObject.Get()) {
        go->SetActive(false);
    }
}

void PatchWindow::MessageBox::OnClickYes() {
    auto action = _clickYes;
    if (action) {
        action();
    }
    Hide();
}

void PatchWindow::MessageBox::OnClickNo() {
    auto action = _clickNo;
    if (action) {
        action();
    }
    Hide();
}

void PatchWindow::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "windowTemplate", windowTemplate);
}

void PatchWindow::Awake() {
    Engine::Transform* root = transform();
    _slider = Engine::Ref<Engine::Slider>(FindComponent<Engine::Slider>(root, kSliderPath));
    _tips = Engine::Ref<Engine::Text>(FindComponent<Engine::Text>(root, kTipsPath));
    Engine::Transform* box = root->Find(kBoxPath);
    if (!_slider.Get() || !_tips.Get() || !box) {
        Logger::LogError("PatchWindow: the window's layout is incomplete");
    }
    if (box) {
        _messageBoxObj = Engine::Ref<Engine::GameObject>(box->gameObject());
    }
    if (auto prefab = Engine::Resources::LoadPrefab(windowTemplate)) {
        if (const Engine::Json* node = FindNode(prefab->document()["root"], kBoxPath)) {
            m_boxNode = *node;
        }
    }
    if (m_boxNode.is_null()) {
        Logger::LogError("PatchWindow: no box template in the built-in resource " + windowTemplate);
    }
    if (auto* tips = _tips.Get()) {
        tips->text = "Initializing the game world !";
    }
    if (auto* template_ = _messageBoxObj.Get()) {
        template_->SetActive(false);
    }

    const EventListener listener([this](const IEventMessage& message) { OnHandleEventMessage(message); });
    _eventGroup.AddListener<Messages::PatchStatesChange>(listener);
    _eventGroup.AddListener<Messages::FoundUpdateFiles>(listener);
    _eventGroup.AddListener<Messages::DownloadProgressUpdate>(listener);
    _eventGroup.AddListener<Messages::StaticVersionUpdateFailed>(listener);
    _eventGroup.AddListener<Messages::PatchManifestUpdateFailed>(listener);
    _eventGroup.AddListener<Messages::WebFileDownloadFailed>(listener);
}

void PatchWindow::OnDestroy() {
    _eventGroup.RemoveAllListener();
}

void PatchWindow::ShowMessageBox(const std::string& content, std::function<void()> yes,
                                 std::function<void()> no) {
    std::shared_ptr<MessageBox> box;
    for (const auto& candidate : _msgBoxList) {
        if (candidate->Object() && !candidate->IsActive()) {
            box = candidate;
            break;
        }
    }
    if (!box) {
        Engine::GameObject* template_ = _messageBoxObj.Get();
        if (!template_ || m_boxNode.is_null()) {
            return;
        }
        Engine::Transform* parent = template_->transform()->parent();
        Engine::GameObject* clone = Engine::SceneManager::InstantiateDocumentObject(
            m_boxNode, parent ? parent->gameObject() : nullptr, windowTemplate);
        if (!clone) {
            return;
        }
        box = MessageBox::Create(clone);
        _msgBoxList.push_back(box);
    }
    box->Show(content, std::move(yes), std::move(no));
}

void PatchWindow::OnHandleEventMessage(const IEventMessage& msg) {
    if (const auto* state = dynamic_cast<const Messages::PatchStatesChange*>(&msg)) {
        const char* text = nullptr;
        switch (state->CurrentStates) {
            case EPatchStates::UpdateStaticVersion:
                text = "Update static version.";
                break;
            case EPatchStates::UpdateManifest:
                text = "Update patch manifest.";
                break;
            case EPatchStates::CreateDownloader:
                text = "Check download contents.";
                break;
            case EPatchStates::DownloadWebFiles:
                text = "Downloading patch files.";
                break;
            case EPatchStates::PatchDone:
                text = "Welcome to game world !";
                break;
        }
        if (!text) {
            throw NotImplementedException(std::to_string(static_cast<int>(state->CurrentStates)));
        }
        if (auto* tips = _tips.Get()) {
            tips->text = text;
        }
    } else if (const auto* found = dynamic_cast<const Messages::FoundUpdateFiles*>(&msg)) {
        const float size = std::max(0.1f, ToMB(found->TotalSizeBytes));
        ShowMessageBox(
            StringHelper::ToFormat("Found update patch files, Total count {0} Total szie {1}MB",
                                   std::to_string(found->TotalCount), PackageUpdater::FormatMB(size)),
            [] { PatchUpdater::HandleOperation(EPatchOperation::BeginDownloadWebFiles); }, nullptr);
    } else if (const auto* progress = dynamic_cast<const Messages::DownloadProgressUpdate*>(&msg)) {
        if (auto* slider = _slider.Get()) {
            slider->SetValue(progress->TotalDownloadCount > 0
                                 ? static_cast<float>(progress->CurrentDownloadCount) /
                                       static_cast<float>(progress->TotalDownloadCount)
                                 : 0.0f);
        }
        if (auto* tips = _tips.Get()) {
            tips->text =
                StringHelper::ToFormat("{0}/{1} {2}MB/{3}MB", std::to_string(progress->CurrentDownloadCount),
                                       std::to_string(progress->TotalDownloadCount),
                                       PackageUpdater::FormatMB(ToMB(progress->CurrentDownloadSizeBytes)),
                                       PackageUpdater::FormatMB(ToMB(progress->TotalDownloadSizeBytes)));
        }
    } else if (dynamic_cast<const Messages::StaticVersionUpdateFailed*>(&msg)) {
        ShowMessageBox(
            "Failed to update static version, please check the network status.",
            [] { PatchUpdater::HandleOperation(EPatchOperation::TryUpdateStaticVersion); }, nullptr);
    } else if (dynamic_cast<const Messages::PatchManifestUpdateFailed*>(&msg)) {
        ShowMessageBox(
            "Failed to update patch manifest, please check the network status.",
            [] { PatchUpdater::HandleOperation(EPatchOperation::TryUpdatePatchManifest); }, nullptr);
    } else if (const auto* file = dynamic_cast<const Messages::WebFileDownloadFailed*>(&msg)) {
        ShowMessageBox(
            "Failed to download file : " + file->Name,
            [] { PatchUpdater::HandleOperation(EPatchOperation::TryDownloadWebFiles); }, nullptr);
    } else {
        throw NotImplementedException(typeid(msg).name());
    }
}

}  // namespace Core
