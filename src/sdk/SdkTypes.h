#pragma once
// The enumerations of the store SDK bridge, with the values the game and stored settings use.
namespace Core {

enum class SDKType { MSDK = 0, PK = 1, QOV = 2 };
enum class LoginChannel { WeChat = 0, QQ = 1, Apple = 2, Guest = 3, Vamor = 4, TapTap = 5, SMS = 6 };
enum class AgreementUrlType { User = 1, Privacy = 2, ChildrenPrivacy = 3, PrivacySDK = 4 };
enum class GameChannel { iOS = 0, GooglePlay = 1, TapTap = 2, AppStore = 3 };

}  // namespace Core
