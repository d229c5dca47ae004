#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "Runtime/Threads/Mutex.h"

// Answers of the game service waiting for the main thread. The service's
// completions push from any thread; the player loop runs one entry per frame.
// An entry either calls a static answer method of the managed game-centre
// platform by name, or runs a completion's own step, which may call answer
// methods at once and push further entries.
class GameCenterCallbackQueue
{
public:
    enum class Argument
    {
        None,
        Int,
        Bool,
    };

    void PushCall(const char* method, Argument kind = Argument::None, int32_t value = 0);
    void PushWork(std::function<void()> work);
    // Runs the oldest entry; false when there was none.
    bool RunNext();
    size_t Size();
    void Clear();

private:
    struct Entry
    {
        std::string method;
        Argument kind = Argument::None;
        int32_t value = 0;
        std::function<void()> work;
    };

    Mutex m_Mutex;
    std::deque<Entry> m_Entries;
};

GameCenterCallbackQueue& GetGameCenterCallbackQueue();

// The player loop's game-centre service: the next queued answer.
void RunNextGameCenterCallback();

// Forgets the bridge's achievement cache, banner setting, leaderboards and
// queued answers (the service is replaced or the player shuts down).
void ResetGameCenterService();
