// The reference game server's referee: battles replayed from the reported choices, purchases
// verified once, and every forged or malformed report refused with an error answer.
#include "Referee.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "GameServer.h"

namespace {
using GameServer::BattleConfig;
using GameServer::Referee;
using Json = nlohmann::json;

// The tests parse the sample server's rules.txt into a reply table and take the battle and store
// settings from its entries. Report runs ReplayBattle itself and packs the result as JSON, so an
// honest report agrees with the replay by construction and most forged ones are that report with
// one part changed. Referee keeps state between calls: StartBattle hands out ids and seeds,
// JudgeBattle must follow the start of the battle it names, and VerifyPurchase remembers
// transactions. Its answers are JSON text, parsed by Answer before fields are compared.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The battle rule of the sample's reply table.
BattleConfig SampleBattle() {
    const auto rules = GameServer::ParseReplyTable(ReadText(QOV_SOURCE_DIR "/sample/GameServer/rules.txt"));
    // The config is returned by value, so it outlives the table parsed here.
    return *rules.at("battle_start").battle;
}

using Choices = std::vector<std::pair<int, int>>;
// A pair is the player's card, then the enemy it attacks, both counted from 1, with one pair a
// round. So {2, 3} in sixth place means that card 2 attacks enemy 3 in round 6.
const Choices kWinning = {{1, 2}, {1, 2}, {1, 2}, {2, 1}, {2, 1}, {2, 3}, {3, 3}};
const Choices kLosing = {{1, 1}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {3, 2}, {3, 3}};

// A report as the game sends it, for the replay of `choices`.
Json Report(int battleId, const Choices& choices, bool forfeit = false) {
    const BattleConfig config = SampleBattle();
    std::vector<GameServer::BattleCard> player, enemy;
    for (int id : {2001, 2002, 2003})
        player.push_back(config.cards.at(id));
    for (int id : config.enemy)
        enemy.push_back(config.cards.at(id));
    // The seed rises by one with each battle: battle 1 replays with config.seed, battle 2 with
    // config.seed + 1. This must follow the referee's own seeds, or honest reports would not match
    // its replay.
    const auto replay = GameServer::ReplayBattle(player, enemy, config.seed + battleId - 1, choices, forfeit);
    // Starting from an array keeps an empty choice list as [] in the report; a default Json would
    // be null.
    Json list = Json::array();
    for (const auto& [a, t] : choices)
        list.push_back({a, t});
    return {{"battleId", battleId},   {"choices", list},         {"forfeit", forfeit},
            {"win", replay.win},      {"rounds", replay.rounds}, {"actions", replay.actions},
            {"digest", replay.digest}};
}

Json Answer(const std::string& text) {
    return Json::parse(text);
}

TEST(RefereeTest, TheReplayPlaysTheGamesRules) {
    const BattleConfig config = SampleBattle();
    std::vector<GameServer::BattleCard> player, enemy;
    for (int id : {2001, 2002, 2003})
        player.push_back(config.cards.at(id));
    for (int id : config.enemy)
        enemy.push_back(config.cards.at(id));
    // The same figures the sample game logs for these choices (docs/SAMPLE_GAME.md).
    const auto won = GameServer::ReplayBattle(player, enemy, config.seed, kWinning, false);
    ASSERT_TRUE(won.valid) << won.error;
    EXPECT_TRUE(won.win);
    EXPECT_EQ(won.rounds, 7);
    EXPECT_EQ(won.actions, 13);
    EXPECT_EQ(won.digest, 565133853);
    const auto lost = GameServer::ReplayBattle(player, enemy, config.seed, kLosing, false);
    ASSERT_TRUE(lost.valid) << lost.error;
    EXPECT_FALSE(lost.win);
    EXPECT_EQ(lost.rounds, 7);
}

TEST(RefereeTest, ForgedAndMalformedReportsAreRefused) {
    const BattleConfig config = SampleBattle();
    struct Case {
        const char* name;
        std::function<std::string(const Json&)> forge;  // from the honest winning report
        const char* error;
    } cases[] = {
        {"win claimed for a lost battle",
         [](const Json&) {
             // The figures come from a true replay of the losing choices, not from the honest
             // winning report, so the win flag is the one false member.
             Json r = Report(1, kLosing);
             r["win"] = true;
             return r.dump();
         },
         "does not match"},
        {"another digest",
         [](const Json& r) {
             Json f = r;
             f["digest"] = 1;
             return f.dump();
         },
         "does not match"},
        {"fewer rounds",
         [](const Json& r) {
             Json f = r;
             f["rounds"] = 3;
             return f.dump();
         },
         "does not match"},
        {"a dead card attacks",
         [](const Json& r) {
             Json f = r;
             f["choices"][3] = {1, 1};  // the knight fell in round 3
             return f.dump();
         },
         "round 4: card 1 cannot attack"},
        {"a choice past the end",
         [](const Json& r) {
             Json f = r;
             f["choices"].push_back({3, 1});
             return f.dump();
         },
         "after the end"},
        {"an unfinished battle",
         [](const Json& r) {
             Json f = r;
             // Without the seventh choice, and with forfeit false, the battle is still open after
             // six rounds; that is refused and not counted as a loss.
             f["choices"].erase(f["choices"].end() - 1);
             return f.dump();
         },
         "did not end"},
        {"an index out of range",
         [](const Json& r) {
             Json f = r;
             f["choices"][0] = {1, 9};
             return f.dump();
         },
         "enemy 9 cannot be attacked"},
        {"choices not a list",
         [](const Json& r) {
             Json f = r;
             f["choices"] = "all";
             return f.dump();
         },
         "list"},
        {"a battle never started",
         [](const Json& r) {
             Json f = r;
             f["battleId"] = 77;
             return f.dump();
         },
         "unknown"},
        {"no battle id",
         [](const Json& r) {
             Json f = r;
             f.erase("battleId");
             return f.dump();
         },
         "no battle"},
        {"not JSON", [](const Json&) { return std::string("{win: true"); }, "not a JSON object"},
    };
    for (const auto& c : cases) {
        // A fresh referee for each case makes the battle id 1 again and keeps one case's refusal
        // from affecting the next.
        Referee referee;
        ASSERT_EQ(Answer(referee.StartBattle(config, R"({"deck":[2001,2002,2003]})"))["battleId"], 1);
        const Json answer = Answer(referee.JudgeBattle(config, c.forge(Report(1, kWinning))));
        EXPECT_EQ(answer["accepted"], false) << c.name;
        // A missing error member reads as an empty string, which does not contain the expected
        // text, so a refusal without a reason fails the test too.
        EXPECT_NE(answer.value("error", "").find(c.error), std::string::npos)
            << c.name << ": " << answer.dump();
    }
}

TEST(RefereeTest, HonestReportsAreAcceptedOnceWithTheirReward) {
    const BattleConfig config = SampleBattle();
    Referee referee;
    const Json first = Answer(referee.StartBattle(config, R"({"deck":[2001,2002,2003]})"));
    EXPECT_EQ(first["seed"], 20261224);
    EXPECT_EQ(first["enemy"], Json({3001, 3002, 3003}));
    EXPECT_EQ(Answer(referee.StartBattle(config, R"({"deck":[2001,2002,2003]})"))["seed"], 20261225)
        << "each battle its own seed";
    EXPECT_EQ(Answer(referee.JudgeBattle(config, Report(1, kWinning).dump())),
              Json({{"accepted", true}, {"reward", 30}}));
    EXPECT_EQ(Answer(referee.JudgeBattle(config, Report(1, kWinning).dump()))["accepted"], false)
        << "reported twice";
    // A forfeit after two rounds: accepted, lost, no reward. An empty Lua table may come as {}.
    EXPECT_EQ(Answer(referee.JudgeBattle(config, Report(2, {{1, 2}, {1, 2}}, true).dump())),
              Json({{"accepted", true}, {"reward", 0}}));
    referee.StartBattle(config, R"({"deck":[2001]})");
    Json none = Report(3, {}, true);
    none["choices"] = Json::object();
    EXPECT_EQ(Answer(referee.JudgeBattle(config, none.dump()))["accepted"], true);

    for (const char* deck : {R"({"deck":[9999]})", R"({"deck":[]})", R"({"deck":"x"})", "[]"})
        EXPECT_EQ(Answer(referee.StartBattle(config, deck))["started"], false) << deck;
}

TEST(RefereeTest, APurchaseIsVerifiedOncePerTransaction) {
    const auto rules = GameServer::ParseReplyTable(ReadText(QOV_SOURCE_DIR "/sample/GameServer/rules.txt"));
    // This reference points into the rules table, so the table has to stay alive as long as grants
    // is used.
    const auto& grants = *rules.at("purchase_verify").grants;
    Referee referee;
    const std::string paid = R"({"sku":"com.sample.gem300","transactionId":"sandbox-1","validated":1})";
    EXPECT_EQ(Answer(referee.VerifyPurchase(grants, paid)), Json({{"verified", true}, {"gold", 300}}));
    // The first entry repeats the purchase just verified. The others carry a new transaction id or
    // none, so they have to be refused for their own content and not as repeats.
    for (const std::string& forged :
         {paid, std::string(R"({"sku":"com.sample.free","transactionId":"sandbox-2","validated":1})"),
          std::string(R"({"sku":"com.sample.gem60","transactionId":"sandbox-3","validated":0})"),
          std::string(R"({"sku":"com.sample.gem60","validated":1})"), std::string("nonsense")})
        EXPECT_EQ(Answer(referee.VerifyPurchase(grants, forged))["verified"], false) << forged;
}

TEST(RefereeTest, TheServersCardTableIsTheContents) {
    const BattleConfig config = SampleBattle();
    std::istringstream lines(
        ReadText(QOV_SOURCE_DIR "/sample/content/Assets/Bundles/TextAsset/Config/Card.txt"));
    std::string line;
    std::size_t rows = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // A row reads key=JSON, and the part after the first '=' is parsed. A line without '=' is
        // parsed whole, because npos + 1 wraps to 0.
        const Json row = Json::parse(line.substr(line.find('=') + 1));
        ++rows;
        ASSERT_TRUE(config.cards.count(row["id"].get<int>())) << line;
        EXPECT_EQ(config.cards.at(row["id"]).atk, row["atk"]) << line;
        EXPECT_EQ(config.cards.at(row["id"]).hp, row["hp"]) << line;
    }
    // The loop shows that the server knows the content's cards; equal counts then show that it has
    // no extra ones, as long as no id repeats in the content.
    EXPECT_EQ(rows, config.cards.size());
}

TEST(RefereeTest, BadBattleAndStoreRulesAreRefusedWithTheirLine) {
    for (const char* bad : {"battle a", "battle a b", "battle a b {\"seed\":1}", "battle a b not-json",
                            "battle a b {\"seed\":1,\"enemy\":[5],\"reward\":0,\"cards\":{}}", "store s",
                            "store s {\"x\":-1}"}) {
        // FAIL returns from the test without throwing, so the handler below does not see it. A raw
        // nlohmann parse error is not a std::runtime_error and would fail the test, so the parser
        // has to turn it into its own error with the line.
        try {
            GameServer::ParseReplyTable(std::string("echo ok\n") + bad + "\n");
            FAIL() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
