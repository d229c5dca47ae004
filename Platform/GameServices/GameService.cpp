/*
 * Keeps one process-wide service pointer and turns every lookup into a usable reference, so
 * callers need no null check. While nothing is installed, a request's completion runs inside the
 * request itself, so a caller must not hold a lock its completion also takes.
 */
#include "Platform/GameServices/GameService.h"

#include <atomic>

namespace GameServices
{
namespace
{
class AbsentService final : public Service
{
public:
    bool IsAvailable() const override { return false; }
    bool IsAuthenticated() const override { return false; }
    LocalPlayerRecord GetLocalPlayer() const override { return {}; }

    void Authenticate(Done done) override { done(false); }
    void LoadFriends(PlayersDone done) override { done(false, {}); }
    void LoadPlayers(const std::vector<std::string>&, PlayersDone done) override { done(false, {}); }
    void LoadAchievementDescriptions(DescriptionsDone done) override { done(false, {}); }
    void LoadAchievements(AchievementsDone done) override { done(false, {}); }
    void ReportAchievement(const std::string&, double, bool, Done done) override { done(false); }
    void ReportScore(int64_t, const std::string&, Done done) override { done(false); }
    void LoadLeaderboard(const LeaderboardRequest&, LeaderboardDone done) override { done(false, {}); }
    void ResetAchievements(Done done) override { done(false); }
    void ShowScreen(Screen, const std::string&, int32_t) override {}
};

AbsentService& GetAbsentService()
{
    // Built on first use, so a lookup made while other static objects are still being constructed
    // works too.
    static AbsentService absent;
    return absent;
}

std::atomic<Service*> g_Installed{nullptr};
}  // namespace

Service& GetService()
{
    // Pairs with the release store in SetService: a thread that sees the new pointer also sees the
    // writes that built the service.
    Service* installed = g_Installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : GetAbsentService();
}

void SetService(Service* service)
{
    // Swaps the pointer only. References handed out earlier still name the previous service, which
    // must outlive their users.
    g_Installed.store(service, std::memory_order_release);
}
}  // namespace GameServices
