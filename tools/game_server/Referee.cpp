/*
 * Checks battles and purchases by redoing the work from the server's own data and comparing it
 * with the client's claim. Starting a battle stores the deck and a seed under an id; judging one
 * looks that entry up, removes it, rebuilds both sides from the card table and replays the
 * reported choices through a generator seeded the same way. Purchases are matched against the
 * grant table and a set of used transaction ids. Request errors become JSON refusals, while errors
 * in the rule configuration are thrown. The battle and transaction state lives in the Referee
 * object.
 */
#include "Referee.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace GameServer {
namespace {

using Json = nlohmann::json;

// The game's seeded generator (31-bit linear congruential; sample/hotfix Random.lua).
class Random {
public:
    // Reduces the seed to the 31-bit state range, so seeds that differ by a multiple of 2147483648
    // give the same rolls.
    explicit Random(std::int64_t seed) : m_state(static_cast<std::uint64_t>(seed) % MODULUS) {}
    // Both ends are inclusive. The low 8 bits of the state are dropped before the modulo. With
    // seed 1 the state becomes 1103527590, shifted 4310654, so Range(0, 4) gives 4; the next call,
    // Range(1, 100), gives 25.
    int Range(int low, int high) {
        m_state = (m_state * 1103515245ULL + 12345ULL) % MODULUS;
        return low + static_cast<int>((m_state >> 8) % static_cast<std::uint64_t>(high - low + 1));
    }

private:
    static constexpr std::uint64_t MODULUS = 2147483648ULL;
    std::uint64_t m_state;
};

// The key names the verdict field that is set to false, so Refuse("started", "no deck") yields
// {"error":"no deck","started":false}.
std::string Refuse(const std::string& key, const std::string& why) {
    return Json{{key, false}, {"error", why}}.dump();
}

// Parses with exceptions turned off, so a missing text, broken JSON and valid JSON that is not an
// object all end as nullopt and callers need one check.
std::optional<Json> ReadObject(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    Json value = Json::parse(*text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// True for an empty list as well, so a side without cards counts as beaten.
bool AllDead(const std::vector<BattleCard>& cards) {
    for (const auto& card : cards)
        if (card.hp > 0) return false;
    return true;
}

// Overkill leaves negative hp, which counts as 0 here: cards at 7 and -3 total 7, not 4.
int HitPoints(const std::vector<BattleCard>& cards) {
    int total = 0;
    for (const auto& card : cards)
        total += std::max(card.hp, 0);
    return total;
}

// Returns fresh copies at full hp, in id order, with duplicates kept. An id missing from the table
// makes at() throw, so the config used for judging must still hold the ids accepted when the
// battle started.
std::vector<BattleCard> Side(const std::vector<int>& ids, const BattleConfig& config) {
    std::vector<BattleCard> side;
    side.reserve(ids.size());
    for (int id : ids)
        side.push_back(config.cards.at(id));
    return side;
}

}  // namespace

// Plays one round per choice: the player's card hits, then a living enemy answers. Breaking a rule
// returns early with valid still false and error set. The cards are taken by value, so the damage
// stays inside the replay.
BattleReplay ReplayBattle(std::vector<BattleCard> player, std::vector<BattleCard> enemy, std::int64_t seed,
                          const std::vector<std::pair<int, int>>& choices, bool forfeit) {
    BattleReplay out;
    Random random(seed);
    // The digest starts from the seed, so equal damage sequences under different seeds normally
    // end in different digests.
    out.digest = seed % DIGEST_MODULUS;
    // Each hit draws twice, first the 0 to 4 bonus and then the 15 percent chance to double.
    // Changing the number or order of draws shifts the later rolls and breaks agreement with the
    // game. With seed 1 and atk 10 the first hit does 10 + 4 = 14, the roll of 25 does not double
    // it, and the digest becomes 1 * 31 + 14 = 45.
    const auto hit = [&](const BattleCard& attacker, BattleCard& defender) {
        int damage = attacker.atk + random.Range(0, 4);
        if (random.Range(1, 100) <= 15) damage *= 2;
        defender.hp -= damage;
        ++out.actions;
        out.digest = (out.digest * 31 + damage) % DIGEST_MODULUS;
    };
    bool finished = false;
    // Indices are 1-based and must point to a living card on the proper side. They are checked
    // before the round is counted or a number is drawn.
    for (const auto& [a, t] : choices) {
        const std::string round = "round " + std::to_string(out.rounds + 1);
        if (finished) {
            out.error = round + " comes after the end of the battle";
            return out;
        }
        if (a < 1 || a > static_cast<int>(player.size()) || player[static_cast<std::size_t>(a - 1)].hp <= 0) {
            out.error = round + ": card " + std::to_string(a) + " cannot attack";
            return out;
        }
        if (t < 1 || t > static_cast<int>(enemy.size()) || enemy[static_cast<std::size_t>(t - 1)].hp <= 0) {
            out.error = round + ": enemy " + std::to_string(t) + " cannot be attacked";
            return out;
        }
        ++out.rounds;
        BattleCard& mine = player[static_cast<std::size_t>(a - 1)];
        hit(mine, enemy[static_cast<std::size_t>(t - 1)]);
        // A beaten enemy side does not answer, so the winning round adds one action instead of
        // two. The loop goes on so that a surplus choice is caught as an error.
        if (AllDead(enemy)) {
            out.win = finished = true;
            continue;
        }
        // The living enemy with the highest atk answers; the strict comparison lets the earliest
        // card win a tie.
        const BattleCard* answer = nullptr;
        for (const auto& card : enemy)
            if (card.hp > 0 && (!answer || card.atk > answer->atk)) answer = &card;
        BattleCard* target = &mine;
        if (target->hp <= 0)
            for (auto& card : player)
                if (card.hp > 0) {
                    target = &card;
                    break;
                }
        hit(*answer, *target);
        if (AllDead(player)) {
            out.win = false;
            finished = true;
        } else if (out.rounds >= MAX_BATTLE_ROUNDS) {
            // At the round limit the side with more remaining hp wins, and a tie goes to the
            // player.
            out.win = HitPoints(player) >= HitPoints(enemy);
            finished = true;
        }
    }
    // Choices that stop early are valid only with a forfeit. An empty list with a forfeit is a
    // valid loss of 0 rounds, with the digest still at its starting value.
    if (!finished && !forfeit) {
        out.error = "the battle did not end after " + std::to_string(out.rounds) + " rounds";
        return out;
    }
    if (forfeit && finished) {
        out.error = "a forfeit after the end of the battle";
        return out;
    }
    if (forfeit) out.win = false;
    out.valid = true;
    return out;
}

BattleConfig ParseBattleConfig(const std::string& text) {
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw std::runtime_error("battle rule: not a JSON object");
    BattleConfig config;
    try {
        config.seed = json.at("seed").get<std::int64_t>();
        config.enemy = json.at("enemy").get<std::vector<int>>();
        config.reward = json.at("reward").get<int>();
        for (const auto& [id, stats] : json.at("cards").items()) {
            const auto pair = stats.get<std::vector<int>>();
            // An atk of 0 is allowed, but hp must be at least 1 so that no card enters a battle
            // already dead. This runtime_error passes the handlers below unchanged, since neither
            // catches its type.
            if (pair.size() != 2 || pair[0] < 0 || pair[1] <= 0)
                throw std::runtime_error("card " + id + " wants [atk, hp] with hp > 0");
            config.cards[std::stoi(id)] = {pair[0], pair[1]};
        }
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("battle rule: ") + e.what());
    } catch (const std::invalid_argument&) {
        throw std::runtime_error("battle rule: a card id is not a number");
    }
    // A non-negative seed keeps the starting digest non-negative too.
    if (config.seed < 0) throw std::runtime_error("battle rule: seed must not be negative");
    if (config.enemy.empty()) throw std::runtime_error("battle rule: the enemy has no cards");
    for (int id : config.enemy)
        if (!config.cards.count(id))
            throw std::runtime_error("battle rule: enemy card " + std::to_string(id) + " is not in cards");
    return config;
}

std::map<std::string, int> ParseGrants(const std::string& text) {
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw std::runtime_error("store rule: not a JSON object");
    std::map<std::string, int> grants;
    for (const auto& [sku, gold] : json.items()) {
        // The type test comes first, so a string or fraction is refused before conversion. An
        // amount of 0 is accepted.
        if (!gold.is_number_integer() || gold.get<int>() < 0)
            throw std::runtime_error("store rule: " + sku + " wants a gold amount >= 0");
        grants[sku] = gold.get<int>();
    }
    return grants;
}

std::string Referee::StartBattle(const BattleConfig& config, const std::optional<std::string>& request) {
    const auto body = ReadObject(request);
    if (!body || !body->contains("deck") || !(*body)["deck"].is_array()) return Refuse("started", "no deck");
    std::vector<int> deck;
    for (const auto& id : (*body)["deck"]) {
        if (!id.is_number_integer() || !config.cards.count(id.get<int>()))
            return Refuse("started", "the deck holds a card the server does not know");
        deck.push_back(id.get<int>());
    }
    if (deck.empty() || deck.size() > 5) return Refuse("started", "a deck holds 1 to 5 cards");
    // Ids are taken after the deck passes, so refused requests do not shift later seeds. With a
    // configured seed of 100, battle 1 gets 100 and battle 2 gets 101.
    const int id = m_nextBattle++;
    const std::int64_t seed = config.seed + id - 1;
    m_battles[id] = {deck, seed};
    return Json{{"battleId", id}, {"seed", seed}, {"enemy", config.enemy}}.dump();
}

std::string Referee::JudgeBattle(const BattleConfig& config, const std::optional<std::string>& request) {
    const auto body = ReadObject(request);
    if (!body) return Refuse("accepted", "the report is not a JSON object");
    const Json& report = *body;
    if (!report.contains("battleId") || !report["battleId"].is_number_integer())
        return Refuse("accepted", "the report names no battle");
    const auto found = m_battles.find(report["battleId"].get<int>());
    if (found == m_battles.end()) return Refuse("accepted", "unknown or already reported battle");
    // Copied because the erase on the next line destroys the stored entry.
    const Started started = found->second;
    m_battles.erase(found);  // one report per battle, accepted or not
    std::vector<std::pair<int, int>> choices;
    const Json none = Json::array();
    const Json& list = report.contains("choices") ? report["choices"] : none;
    // An empty Lua table may arrive as {}; anything else must be a list of [attacker, target].
    if (!list.is_array() && !(list.is_object() && list.empty()))
        return Refuse("accepted", "choices must be a list");
    for (const auto& choice : list) {
        if (!choice.is_array() || choice.size() != 2 || !choice[0].is_number_integer() ||
            !choice[1].is_number_integer())
            return Refuse("accepted", "a choice must be [attacker, target]");
        choices.emplace_back(choice[0].get<int>(), choice[1].get<int>());
    }
    // A missing or non-boolean field reads as false, so a lost battle may be reported without
    // "win".
    const auto boolean = [&](const char* key) {
        return report.contains(key) && report[key].is_boolean() && report[key].get<bool>();
    };
    const BattleReplay replay = ReplayBattle(Side(started.deck, config), Side(config.enemy, config),
                                             started.seed, choices, boolean("forfeit"));
    if (!replay.valid) return Refuse("accepted", replay.error);
    // A missing or non-integer field gives nullopt, which differs from any replayed number and so
    // fails the comparison below.
    const auto number = [&](const char* key) -> std::optional<std::int64_t> {
        if (!report.contains(key) || !report[key].is_number_integer()) return std::nullopt;
        return report[key].get<std::int64_t>();
    };
    if (boolean("win") != replay.win || number("rounds") != replay.rounds ||
        number("actions") != replay.actions || number("digest") != replay.digest)
        return Refuse("accepted", "the result does not match the replay");
    return Json{{"accepted", true}, {"reward", replay.win ? config.reward : 0}}.dump();
}

std::string Referee::VerifyPurchase(const std::map<std::string, int>& grants,
                                    const std::optional<std::string>& request) {
    const auto body = ReadObject(request);
    if (!body) return Refuse("verified", "the request is not a JSON object");
    const auto text = [&](const char* key) -> std::string {
        return body->contains(key) && (*body)[key].is_string() ? (*body)[key].get<std::string>()
                                                               : std::string();
    };
    const std::string sku = text("sku");
    const std::string transaction = text("transactionId");
    const auto grant = grants.find(sku);
    if (grant == grants.end()) return Refuse("verified", "unknown product");
    if (transaction.empty()) return Refuse("verified", "no transaction");
    // The JSON comparison respects types: the number 1 passes, while true or "1" is refused.
    if (!body->contains("validated") || (*body)["validated"] != 1)
        return Refuse("verified", "the store did not validate it");
    // Recorded last, so a request refused by an earlier check leaves its transaction id usable.
    // The set is shared by all products, so an id cannot be reused for a different sku.
    if (!m_transactions.insert(transaction).second) return Refuse("verified", "transaction already used");
    return Json{{"verified", true}, {"gold", grant->second}}.dump();
}

}  // namespace GameServer
