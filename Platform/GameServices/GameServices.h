#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ViewKit/ViewController.h"

// The game-service kit: the local player and other players, achievements,
// their descriptions, scores, leaderboards and the service's two screens.
// Requests answer through their completion later, never inside the call;
// every completion runs on the main queue (Foundation::DispatchToMainQueue).
// Without an installed backend the kit does not load: LoadKit fails, no
// class is found, and requests made anyway never answer.
namespace GameServices
{
// Where the kit is loaded from.
extern const char* const kKitPath;

// A failure a completion reports; completions get null when there was none.
struct Error
{
    int code = 0;
    // Empty when the failure has no description.
    std::string description;
};
using ErrorPtr = std::shared_ptr<const Error>;

// A picture the service hands over: its size in points and its PNG encoding.
struct Image
{
    double width = 0.0;
    double height = 0.0;
    std::vector<uint8_t> png;
};
using ImagePtr = std::shared_ptr<const Image>;

using Completion = std::function<void(ErrorPtr error)>;
using ImageCompletion = std::function<void(ImagePtr image, ErrorPtr error)>;

// Loads the kit from its path (once a backend is installed); false when it
// is missing. The eight type names below are found only after it loaded.
bool LoadKit(const char* path);
// A stand-in for the kit's class: non-null for "LocalPlayer", "Player",
// "Achievement", "AchievementDescription", "Score", "Leaderboard",
// "AchievementViewController" and "LeaderboardViewController" once loaded.
const void* ClassNamed(const char* name);

class Player
{
public:
    std::string alias;
    std::string playerID;
    bool isFriend = false;

    // Size 0 is the small photo, 1 the large one.
    void LoadPhotoForSize(int size, ImageCompletion done) const;
    static void LoadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                          std::function<void(std::vector<Player> players, ErrorPtr error)> done);
};

class LocalPlayer
{
public:
    static LocalPlayer& Get();

    bool IsAuthenticated() const;
    bool IsUnderage() const;
    // Empty when nobody is signed in.
    std::string Alias() const;
    std::string PlayerID() const;

    void Authenticate(Completion done);
    void LoadPhotoForSize(int size, ImageCompletion done) const;
    void LoadFriends(std::function<void(std::vector<std::string> friendIDs, ErrorPtr error)> done) const;
};

class Achievement
{
public:
    Achievement() = default;
    explicit Achievement(std::string identifier_) : identifier(std::move(identifier_)) {}

    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    // Seconds since 1970-01-01 00:00:00 UTC.
    double lastReportedDate = 0.0;
    bool showsCompletionBanner = false;

    void Report(Completion done) const;
    static void LoadAchievements(std::function<void(std::vector<Achievement> achievements, ErrorPtr error)> done);
    static void ResetAchievements(Completion done);
};

class AchievementDescription
{
public:
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;

    void LoadImage(ImageCompletion done) const;
    static void LoadAchievementDescriptions(
        std::function<void(std::vector<AchievementDescription> descriptions, ErrorPtr error)> done);
};

class Score
{
public:
    Score() = default;
    explicit Score(std::string category_) : category(std::move(category_)) {}

    std::string category;
    int64_t value = 0;
    // Seconds since 1970-01-01 00:00:00 UTC.
    double date = 0.0;
    std::string formattedValue;
    std::string playerID;
    int32_t rank = 0;

    void Report(Completion done) const;
};

struct Range
{
    int32_t location = 1;
    int32_t length = 25;
};

// A leaderboard query. Its answer also fills the local player's score, the
// board's size and its title.
class Leaderboard : public std::enable_shared_from_this<Leaderboard>
{
public:
    Leaderboard() = default;
    // A query for these players' scores only.
    explicit Leaderboard(std::vector<std::string> playerIDs) : m_PlayerIDs(std::move(playerIDs)) {}

    std::string category;
    // 0 today, 1 this week, 2 all time.
    int32_t timeScope = 2;
    // 0 everyone, 1 friends only.
    int32_t playerScope = 0;
    Range range;

    const std::vector<std::string>& PlayerIDs() const { return m_PlayerIDs; }
    bool IsLoading() const { return m_Loading; }
    const std::optional<Score>& LocalPlayerScore() const { return m_LocalPlayerScore; }
    uint32_t MaxRange() const { return m_MaxRange; }
    const std::string& Title() const { return m_Title; }

    // The board stays alive until its answer came.
    void LoadScores(std::function<void(std::vector<Score> scores, ErrorPtr error)> done);

private:
    friend class ScriptedBackend;
    std::vector<std::string> m_PlayerIDs;
    bool m_Loading = false;
    std::optional<Score> m_LocalPlayerScore;
    uint32_t m_MaxRange = 0;
    std::string m_Title;
};

class AchievementViewController;
class LeaderboardViewController;

class AchievementViewControllerDelegate
{
public:
    virtual ~AchievementViewControllerDelegate() = default;
    virtual void AchievementViewControllerDidFinish(AchievementViewController* controller) = 0;
};

class LeaderboardViewControllerDelegate
{
public:
    virtual ~LeaderboardViewControllerDelegate() = default;
    virtual void LeaderboardViewControllerDidFinish(LeaderboardViewController* controller) = 0;
};

// The service's achievements screen. The player closing it (Finish) tells
// the delegate, which dismisses it.
class AchievementViewController : public ViewKit::ViewController
{
public:
    void SetAchievementDelegate(AchievementViewControllerDelegate* delegate) { m_Delegate = delegate; }
    AchievementViewControllerDelegate* AchievementDelegate() const { return m_Delegate; }
    void Finish();

private:
    AchievementViewControllerDelegate* m_Delegate = nullptr;
};

// The service's leaderboard screen, on one board when a category is set.
class LeaderboardViewController : public ViewKit::ViewController
{
public:
    void SetLeaderboardDelegate(LeaderboardViewControllerDelegate* delegate) { m_Delegate = delegate; }
    LeaderboardViewControllerDelegate* LeaderboardDelegate() const { return m_Delegate; }
    void Finish();

    std::string category;
    int32_t timeScope = 2;

private:
    LeaderboardViewControllerDelegate* m_Delegate = nullptr;
};
}  // namespace GameServices
