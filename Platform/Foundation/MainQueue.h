#pragma once

#include <functional>

namespace Foundation
{
// The process's main queue: work posted from any thread runs later on the
// main thread, in the order it was posted, when the shell's loop turns
// (RunMainQueue). Posting never waits for the main thread.
void DispatchToMainQueue(std::function<void()> work);
// Runs the work posted before this call (work it posts waits for the next
// turn); the number of items run. Main thread only.
int RunMainQueue();
// How much work waits.
int PendingMainQueueWork();
}  // namespace Foundation
