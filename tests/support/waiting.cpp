#include "support/waiting.h"

#include <thread>

testing::AssertionResult waitUntil(const std::function<bool()>& done, Milliseconds timeout, const std::string& what,
                                   Milliseconds interval)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The deadline is read before the question, so a true answer given at the
        // deadline still counts.
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (done())
            return testing::AssertionSuccess();
        if (late)
            return testing::AssertionFailure() << "waited " << timeout.count() << " ms for " << what << " in vain";
        std::this_thread::sleep_for(interval);
    }
}
