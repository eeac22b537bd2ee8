#pragma once
// FixedWaits: the start-up's fixed waits (the logos, the patch flow's pauses, the wait before
// the hot-fix entry) as one switch a development run can turn off.
//
//   co_yield Engine::WaitForSeconds{Core::FixedWaits::Seconds(0.5f)};   // 0 while skipped
//   Core::FixedWaits::SetSkipped(true);                                  // the client's --dev
//
// Off by default: every wait runs exactly as long as it is written. Skipped, a wait becomes
// zero seconds (the routine or task still resumes in a later frame, so the order of the steps
// stays the same). Main thread; Runtime::ResetForTests turns skipping off again.
namespace Core {

class FixedWaits {
public:
    static void SetSkipped(bool skipped);
    static bool Skipped();
    // seconds, or 0 while the fixed waits are skipped.
    static float Seconds(float seconds);
};

}  // namespace Core
