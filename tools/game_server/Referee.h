#pragma once
// Referee: the reference game server's rules for the sample game's battles and purchases.
//
//   Referee referee;
//   std::string reply = referee.StartBattle(config, requestResult);   // "battle_start"
//   std::string verdict = referee.JudgeBattle(config, requestResult); // "battle_result"
//   std::string check = referee.VerifyPurchase(grants, requestResult); // "purchase_verify"
//
// A battle the server starts gets an id and a seed (the configured seed + id - 1); the game
// reports the player's choices with its result, and the server replays them with the same
// seed and the same rules as the game (sample/hotfix/Hotfix/Game/BattleRules.lua) before it
// grants a reward: a choice the rules do not allow, a battle it did not start or that was
// already reported, or a result that differs from the replay gets {"accepted":false,"error":..}.
// A purchase is verified once per transaction id, for a product the table grants, with the
// store's validation value 1. Every request is read as untrusted JSON: anything malformed gets
// an error answer. Not thread-safe: the server calls it under its lock.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace GameServer {

struct BattleCard {
    int atk = 0;
    int hp = 0;
};

struct BattleConfig {
    std::int64_t seed = 1;
    std::vector<int> enemy;  // card ids of the opponent
    int reward = 0;
    std::map<int, BattleCard> cards;  // the server's card table
};

// The replay of one battle.
struct BattleReplay {
    bool valid = false;
    std::string error;  // why the choices are not allowed
    bool win = false;
    int rounds = 0;
    int actions = 0;
    std::int64_t digest = 0;
};

inline constexpr int MAX_BATTLE_ROUNDS = 10;
inline constexpr std::int64_t DIGEST_MODULUS = 2147483647;

// Plays the rules over the choices (1-based attacker and target indices).
BattleReplay ReplayBattle(std::vector<BattleCard> player, std::vector<BattleCard> enemy, std::int64_t seed,
                          const std::vector<std::pair<int, int>>& choices, bool forfeit);

// Reads a battle rule's JSON: {"seed":N,"enemy":[ids],"reward":N,"cards":{"id":[atk,hp],...}};
// throws std::runtime_error naming what is wrong.
BattleConfig ParseBattleConfig(const std::string& json);
// Reads a store rule's JSON: {"sku": gold, ...}; throws std::runtime_error.
std::map<std::string, int> ParseGrants(const std::string& json);

class Referee {
public:
    std::string StartBattle(const BattleConfig& config, const std::optional<std::string>& request);
    std::string JudgeBattle(const BattleConfig& config, const std::optional<std::string>& request);
    std::string VerifyPurchase(const std::map<std::string, int>& grants,
                               const std::optional<std::string>& request);

private:
    struct Started {
        std::vector<int> deck;
        std::int64_t seed = 0;
    };
    int m_nextBattle = 1;
    std::map<int, Started> m_battles;  // started and not yet reported
    std::set<std::string> m_transactions;
};

}  // namespace GameServer
