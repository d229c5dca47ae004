#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The device's game service: the local player's sign-in, players, achievements
// and leaderboards. Requests answer through their completion, which the
// service may call at once or later from any thread.
namespace GameServices
{
// A photo or achievement image: 4 bytes (RGBA) per pixel, rows bottom up.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct PlayerRecord
{
    std::string alias;
    std::string playerID;
    bool isFriend = false;
    // Empty (0 by 0) when the player has no photo.
    Image photo;
};

struct LocalPlayerRecord
{
    std::string alias;
    std::string playerID;
    bool underage = false;
    Image photo;
};

struct AchievementDescriptionRecord
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t points = 0;
    Image image;
};

struct AchievementRecord
{
    std::string identifier;
    double percentCompleted = 0.0;
    bool completed = false;
    bool hidden = false;
    // Whole seconds since 1970-01-01 00:00:00.
    int64_t lastReportedDate = 0;
};

struct ScoreRecord
{
    std::string category;
    int64_t value = 0;
    int64_t date = 0;
    std::string formattedValue;
    std::string playerID;
    int32_t rank = 0;
};

struct LeaderboardRequest
{
    std::string category;
    int32_t timeScope = 2;
    int32_t playerScope = 0;
    int32_t from = 1;
    int32_t count = 10;
    // Empty for the whole leaderboard.
    std::vector<std::string> playerIDs;
};

struct LeaderboardAnswer
{
    std::vector<ScoreRecord> scores;
    bool hasLocalPlayerScore = false;
    ScoreRecord localPlayerScore;
    uint32_t maxRange = 0;
    std::string title;
};

enum class Screen
{
    Achievements,
    Leaderboards,
    OneLeaderboard,
};

using Done = std::function<void(bool ok)>;
using PlayersDone = std::function<void(bool ok, std::vector<PlayerRecord> players)>;
using DescriptionsDone = std::function<void(bool ok, std::vector<AchievementDescriptionRecord> descriptions)>;
using AchievementsDone = std::function<void(bool ok, std::vector<AchievementRecord> achievements)>;
using LeaderboardDone = std::function<void(bool ok, LeaderboardAnswer answer)>;

class Service
{
public:
    virtual ~Service() = default;

    virtual bool IsAvailable() const = 0;
    virtual bool IsAuthenticated() const = 0;
    // Empty texts and no photo when nobody is signed in.
    virtual LocalPlayerRecord GetLocalPlayer() const = 0;

    virtual void Authenticate(Done done) = 0;
    virtual void LoadFriends(PlayersDone done) = 0;
    virtual void LoadPlayers(const std::vector<std::string>& playerIDs, PlayersDone done) = 0;
    virtual void LoadAchievementDescriptions(DescriptionsDone done) = 0;
    virtual void LoadAchievements(AchievementsDone done) = 0;
    virtual void ReportAchievement(const std::string& identifier, double percentCompleted, bool showsBanner,
                                   Done done) = 0;
    virtual void ReportScore(int64_t value, const std::string& category, Done done) = 0;
    virtual void LoadLeaderboard(const LeaderboardRequest& request, LeaderboardDone done) = 0;
    virtual void ResetAchievements(Done done) = 0;
    virtual void ShowScreen(Screen screen, const std::string& category, int32_t timeScope) = 0;
};

// The installed service, or the stand-in for a device without one: it is
// never available, nobody signs in and every request is answered at once
// with a failure and no records.
Service& GetService();
// Null puts the stand-in back. The caller keeps ownership.
void SetService(Service* service);
}  // namespace GameServices
