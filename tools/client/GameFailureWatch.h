#pragma once
// GameFailureWatch: whether the game ended on an error rather than by its normal quit, for the
// client's exit status (docs/CLIENT.md). From the hand-over on it keeps the first engine log
// line of these kinds:
//   - a failed hand-over: "Hotfix.Global.Startup: ..." (the entry failed, or no assembly loaded);
//   - a script error nothing caught: "script async function failed: ...", "script callback ...";
//   - the sample game's report of the error that stopped it: "game: stopped by an error: ...".
// Main thread; one per run, alive while the frame loop runs.
#include <string>

namespace Client {

class GameFailureWatch {
public:
    GameFailureWatch();
    ~GameFailureWatch();
    GameFailureWatch(const GameFailureWatch&) = delete;
    GameFailureWatch& operator=(const GameFailureWatch&) = delete;

    // The first line of the first failure, or empty.
    const std::string& Failure() const { return m_failure; }

    // Whether a log line (markup removed) reports one of the failures above.
    static bool IsGameFailure(const std::string& line);

private:
    int m_listener = 0;
    std::string m_failure;
};

}  // namespace Client
