// Programs whose peers run on TBB wait for TBB's worker threads before the
// engine's memory is released: a worker still allocating through the
// engine's operator new at that moment would use a freed allocator.
#include <oneapi/tbb/global_control.h>

#include <new>

void FinishPeerThreads()
{
    oneapi::tbb::task_scheduler_handle handle{oneapi::tbb::attach{}};
    oneapi::tbb::finalize(handle, std::nothrow);
}
