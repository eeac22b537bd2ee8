#include "qovfx/Later.h"

#include "async/Await.h"
#include "async/Task.h"

namespace Qovfx::Detail {
namespace {
Async::Task<void> Run(float seconds, std::function<void()> answer) {
    auto wait = Async::Delay(seconds);  // named: GCC 12 may destroy an awaited temporary twice
    co_await wait;
    answer();
}
}  // namespace

void Later(float seconds, std::function<void()> answer) {
    Run(seconds, std::move(answer));
}

}  // namespace Qovfx::Detail
