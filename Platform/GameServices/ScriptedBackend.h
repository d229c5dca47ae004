#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/GameServices/GameServices.h"

namespace GameServices
{
// The service behind the kit, played from data a test (or a host without a
// service) fills in: who signs in, the players, achievements, descriptions
// and boards, which requests fail, and in which order the answers come.
// Every answer goes to the main queue; while answers are held they wait in
// the backend until released one by one, in any order. Main thread only.
class ScriptedBackend
{
public:
    struct PlayerData
    {
        Player player;
        ImagePtr photo;
        ErrorPtr photoError;
    };
    struct DescriptionData
    {
        AchievementDescription description;
        ImagePtr image;
        ErrorPtr imageError;
    };
    struct BoardData
    {
        std::vector<Score> scores;
        std::optional<Score> localPlayerScore;
        uint32_t maxRange = 0;
        std::string title;
    };
    // A leaderboard query as the backend received it.
    struct BoardRequest
    {
        std::string category;
        int32_t timeScope = 0;
        int32_t playerScope = 0;
        Range range;
        std::vector<std::string> playerIDs;
    };

    // The local player: who signs in (authenticateError refuses it).
    PlayerData localPlayer;
    bool underage = false;
    bool authenticated = false;
    ErrorPtr authenticateError;

    std::vector<std::string> friendIDs;
    ErrorPtr friendsError;
    // Players by id; ids not here are left out of a players answer.
    std::map<std::string, PlayerData> players;
    ErrorPtr playersError;

    std::vector<Achievement> achievements;
    ErrorPtr achievementsError;
    ErrorPtr reportError;
    ErrorPtr resetError;
    std::vector<DescriptionData> descriptions;
    ErrorPtr descriptionsError;

    ErrorPtr scoreError;
    std::map<std::string, BoardData> boards;
    ErrorPtr boardError;

    // What the service was asked.
    std::vector<Achievement> reported;
    std::vector<Score> reportedScores;
    std::vector<BoardRequest> boardRequests;
    int resets = 0;

    // Held answers wait until released; Release posts one to the main queue.
    bool holdAnswers = false;
    size_t HeldAnswers() const { return m_Held.size(); }
    void Release(size_t index);
    void ReleaseAll();

    // Posts the answer to the main queue, or holds it.
    void Answer(std::function<void()> answer);

private:
    std::vector<std::function<void()>> m_Held;
};

// The backend the kit loads over; null makes the kit absent again (the
// caller keeps ownership). Installing or removing one unloads the kit.
void InstallBackend(ScriptedBackend* backend);
ScriptedBackend* InstalledBackend();
}  // namespace GameServices
