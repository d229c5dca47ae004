#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

// The native side of the scripts' game-centre platform, over the
// game-service kit. The kit is loaded on first need and its classes looked
// up by name; without it every query answers empty or false and requests
// that do not test for it never answer. Answers that carry data reach the
// scripts at once; final signals wait in a queue the player loop drains one
// entry per frame.

// The local player's side of the service, made on first use.
class GameCenterService
{
public:
    static GameCenterService& Get();

    bool IsAvailable() const { return m_Available; }
    // Answers "AuthenticateCallbackWrapper": at once when the service is
    // missing or the player is signed in, otherwise through the queue.
    void Authenticate();
    bool IsAuthenticated() const;
    ScriptingString* GetUserName() const;
    ScriptingString* GetUserID() const;
    bool IsUnderage() const;
    // The held photo while signed in, else a new blank picture (then held).
    ScriptingObject* GetUserImage();
    void LoadFriends();

    // Holds the texture as the local player's photo.
    void SetLocalUserImage(ScriptingObject* texture);

private:
    GameCenterService();
    friend void ResetGameCenterService();

    bool m_Available = false;
    ScriptingGCHandle m_LocalUserImage = 0;
};

// The argument value of an entry whose method takes none.
constexpr int32_t kGameCenterCallbackNoArgument = -1000;
// Appends {method, value} to the queue; method is a static text. Any thread.
void QueueGameCenterCallback(const char* method, int32_t value);
void QueueGameCenterCallbackNoArg(const char* method);
// The player loop's step after rendering: runs the oldest entry, if any,
// with the queue's lock held (a script may queue again from inside it).
void RunQueuedGameCenterCallback();
size_t GetGameCenterCallbackQueueSize();

// The platform's requests that need no local-player state.
void GameCenterLoadUsers(ScriptingArray* userIDs);
void GameCenterLoadAchievementDescriptions();
void GameCenterLoadAchievements();
void GameCenterReportProgress(const char* identifier, double progress);
void GameCenterReportScore(int64_t score, const char* category);
void GameCenterLoadScores(const char* category);
void GameCenterShowAchievementsUI();
void GameCenterShowLeaderboardUI();
void GameCenterShowSpecificLeaderboardUI(const char* identifier, int32_t timeScope);
void GameCenterResetAllAchievements();
void GameCenterShowDefaultAchievementBanner(bool show);

// Forgets the service, the kit's loading, the achievement cache, the banner
// setting, the leaderboards, the screens and the queue (tests, shutdown).
void ResetGameCenterService();
