/*
 * Plays the kit's requests against an in-memory backend. A request fetches the loaded backend,
 * copies its result or error at the time of the call and passes a closure to
 * ScriptedBackend::Answer, which posts it to the main queue or holds it. InstallBackend has to
 * come before LoadKit, and both before a request, because changing the backend clears the loaded
 * flag.
 */
#include "Platform/GameServices/GameServices.h"

#include <algorithm>
#include <cstring>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/GameServices/ScriptedBackend.h"

namespace GameServices
{
const char* const kKitPath = "Frameworks/GameServices.kit";

namespace
{
ScriptedBackend* g_Backend = nullptr;
// True only while g_Backend is non-null: LoadKit checks the pointer and InstallBackend clears the
// flag whenever the pointer changes.
bool g_Loaded = false;

const char* const kClassNames[] = {
    "LocalPlayer",
    "Player",
    "Achievement",
    "AchievementDescription",
    "Score",
    "Leaderboard",
    "AchievementViewController",
    "LeaderboardViewController",
};

// Requests reach the backend only while the kit is loaded; otherwise they
// go nowhere, the way messages to a missing class do.
ScriptedBackend* Loaded()
{
    return g_Loaded ? g_Backend : nullptr;
}

}  // namespace

void ScriptedBackend::Answer(std::function<void()> answer)
{
    // Read once per answer, so switching holdAnswers off does not send the answers already held;
    // those still need Release.
    if (holdAnswers)
        m_Held.push_back(std::move(answer));
    else
        Foundation::DispatchToMainQueue(std::move(answer));
}

void ScriptedBackend::Release(size_t index)
{
    if (index >= m_Held.size())
        return;
    // Moved out first because the erase destroys the element. Later answers then slide down: with
    // three held, Release(1) turns the former index 2 into index 1.
    std::function<void()> answer = std::move(m_Held[index]);
    m_Held.erase(m_Held.begin() + ptrdiff_t(index));
    Foundation::DispatchToMainQueue(std::move(answer));
}

void ScriptedBackend::ReleaseAll()
{
    // Taking the front each time posts the answers in the order they were held.
    while (!m_Held.empty())
        Release(0);
}

void InstallBackend(ScriptedBackend* backend)
{
    // Installing the same backend again keeps the kit loaded; a real change, null included, needs
    // a new LoadKit.
    if (backend == g_Backend)
        return;
    g_Backend = backend;
    g_Loaded = false;
}

ScriptedBackend* InstalledBackend()
{
    return g_Backend;
}

bool LoadKit(const char* path)
{
    // Assigned on every call, so a wrong path also unloads a kit that an earlier call had loaded.
    g_Loaded = g_Backend != nullptr && path != nullptr && std::strcmp(path, kKitPath) == 0;
    return g_Loaded;
}

const void* ClassNamed(const char* name)
{
    if (!g_Loaded || name == nullptr)
        return nullptr;
    // The loop variable must stay a reference: the result is the address of the array element,
    // distinct for each name and valid for the whole run. A copy would give the address of a
    // local.
    for (const char* const& known : kClassNames)
        if (std::strcmp(known, name) == 0)
            return &known;
    return nullptr;
}

// The requested size is ignored; both sizes give the same picture.
void Player::LoadPhotoForSize(int, ImageCompletion done) const
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    // The listed players win over the local player's own data. An id found in neither answers with
    // a null photo and a null error, so a null error does not promise a picture.
    auto found = backend->players.find(playerID);
    ImagePtr photo;
    ErrorPtr error;
    if (found != backend->players.end())
    {
        photo = found->second.photo;
        error = found->second.photoError;
    }
    else if (playerID == backend->localPlayer.player.playerID)
    {
        photo = backend->localPlayer.photo;
        error = backend->localPlayer.photoError;
    }
    backend->Answer([done = std::move(done), photo, error]() { done(photo, error); });
}

void Player::LoadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                       std::function<void(std::vector<Player> players, ErrorPtr error)> done)
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    std::vector<Player> players;
    ErrorPtr error = backend->playersError;
    // The answer follows the order of the identifiers, not of the map, and repeats duplicates.
    // With a and b known, asking for b, x, b, a gives b, b, a.
    if (error == nullptr)
        for (const std::string& id : identifiers)
        {
            auto found = backend->players.find(id);
            if (found != backend->players.end())
                players.push_back(found->second.player);
        }
    backend->Answer([done = std::move(done), players = std::move(players), error]() { done(players, error); });
}

LocalPlayer& LocalPlayer::Get()
{
    // The object has no data of its own; its getters read the loaded backend each time.
    static LocalPlayer player;
    return player;
}

bool LocalPlayer::IsAuthenticated() const
{
    ScriptedBackend* backend = Loaded();
    return backend != nullptr && backend->authenticated;
}

bool LocalPlayer::IsUnderage() const
{
    // IsAuthenticated is true only with a loaded backend, so the second Loaded() cannot be null.
    // Alias and PlayerID rely on the same order.
    return IsAuthenticated() && Loaded()->underage;
}

std::string LocalPlayer::Alias() const
{
    return IsAuthenticated() ? Loaded()->localPlayer.player.alias : std::string();
}

std::string LocalPlayer::PlayerID() const
{
    return IsAuthenticated() ? Loaded()->localPlayer.player.playerID : std::string();
}

void LocalPlayer::Authenticate(Completion done)
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    // Taken now, so changing authenticateError while the answer waits does not alter it.
    ErrorPtr error = backend->authenticateError;
    // The closure looks the backend up again because it may have been replaced or removed
    // meanwhile. The flag goes to whichever backend is loaded then, or to none, and done runs
    // either way. A refused attempt also clears an earlier sign-in.
    backend->Answer(
        [done = std::move(done), error]()
        {
            // The player counts as signed in from the answer on, as on a device.
            if (ScriptedBackend* now = Loaded())
                now->authenticated = error == nullptr;
            done(error);
        });
}

void LocalPlayer::LoadPhotoForSize(int, ImageCompletion done) const
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    // Served whether or not the player is signed in, unlike Alias and PlayerID.
    ImagePtr photo = backend->localPlayer.photo;
    ErrorPtr error = backend->localPlayer.photoError;
    backend->Answer([done = std::move(done), photo, error]() { done(photo, error); });
}

void LocalPlayer::LoadFriends(std::function<void(std::vector<std::string> friendIDs, ErrorPtr error)> done) const
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    ErrorPtr error = backend->friendsError;
    std::vector<std::string> ids = error == nullptr ? backend->friendIDs : std::vector<std::string>();
    backend->Answer([done = std::move(done), ids = std::move(ids), error]() { done(ids, error); });
}

void Achievement::Report(Completion done) const
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    ErrorPtr error = backend->reportError;
    // Logged before the error is looked at, so reported also holds refused reports, while
    // achievements changes only on success.
    backend->reported.push_back(*this);
    if (error == nullptr)
    {
        auto known = std::find_if(backend->achievements.begin(), backend->achievements.end(),
                                  [this](const Achievement& a) { return a.identifier == identifier; });
        Achievement stored = *this;
        // Derived from the percentage, whatever the caller put in completed: 99.9 is stored as
        // open, 100 as completed.
        stored.completed = percentComplete >= 100.0;
        // The newest report replaces the stored one whole, even with a lower percentage. This
        // happens during the call, before the answer arrives.
        if (known != backend->achievements.end())
            *known = stored;
        else
            backend->achievements.push_back(stored);
    }
    backend->Answer([done = std::move(done), error]() { done(error); });
}

void Achievement::LoadAchievements(std::function<void(std::vector<Achievement> achievements, ErrorPtr error)> done)
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    ErrorPtr error = backend->achievementsError;
    std::vector<Achievement> achievements = error == nullptr ? backend->achievements : std::vector<Achievement>();
    backend->Answer([done = std::move(done), achievements = std::move(achievements), error]()
                    { done(achievements, error); });
}

void Achievement::ResetAchievements(Completion done)
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    ErrorPtr error = backend->resetError;
    // Counts refused resets as well.
    backend->resets++;
    if (error == nullptr)
        backend->achievements.clear();
    backend->Answer([done = std::move(done), error]() { done(error); });
}

void AchievementDescription::LoadImage(ImageCompletion done) const
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    ImagePtr image;
    ErrorPtr error;
    // The first description with this identifier decides; without a match both image and error
    // stay null.
    for (const ScriptedBackend::DescriptionData& data : backend->descriptions)
        if (data.description.identifier == identifier)
        {
            image = data.image;
            error = data.imageError;
            break;
        }
    backend->Answer([done = std::move(done), image, error]() { done(image, error); });
}

void AchievementDescription::LoadAchievementDescriptions(
    std::function<void(std::vector<AchievementDescription> descriptions, ErrorPtr error)> done)
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    ErrorPtr error = backend->descriptionsError;
    std::vector<AchievementDescription> descriptions;
    if (error == nullptr)
        for (const ScriptedBackend::DescriptionData& data : backend->descriptions)
            descriptions.push_back(data.description);
    backend->Answer([done = std::move(done), descriptions = std::move(descriptions), error]()
                    { done(descriptions, error); });
}

void Score::Report(Completion done) const
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    ErrorPtr error = backend->scoreError;
    // Only logged: a reported score is not entered into boards, so a later LoadScores does not
    // show it.
    backend->reportedScores.push_back(*this);
    backend->Answer([done = std::move(done), error]() { done(error); });
}

void Leaderboard::LoadScores(std::function<void(std::vector<Score> scores, ErrorPtr error)> done)
{
    ScriptedBackend* backend = Loaded();
    if (backend == nullptr)
        return;
    // A copy of the query as it stands now, logged even when the request fails; later changes to
    // the board do not reach it.
    backend->boardRequests.push_back(
        ScriptedBackend::BoardRequest{category, timeScope, playerScope, range, m_PlayerIDs});
    ErrorPtr error = backend->boardError;
    // An unknown category is no error: the empty data answers with no scores, a range of 0 and an
    // empty title.
    ScriptedBackend::BoardData board;
    auto found = backend->boards.find(category);
    if (error == nullptr && found != backend->boards.end())
        board = found->second;
    m_Loading = true;
    // The board must already be owned by a shared_ptr, otherwise shared_from_this throws
    // std::bad_weak_ptr. The copy in the closure is what keeps the board alive.
    std::shared_ptr<Leaderboard> self = shared_from_this();
    backend->Answer(
        [self, done = std::move(done), board = std::move(board), error]()
        {
            // The board is up to date before done runs, so the completion can read it or start
            // another load. After an error the values of the previous answer stay.
            self->m_Loading = false;
            if (error == nullptr)
            {
                self->m_LocalPlayerScore = board.localPlayerScore;
                self->m_MaxRange = board.maxRange;
                self->m_Title = board.title;
            }
            done(board.scores, error);
        });
}

void AchievementViewController::Finish()
{
    // The delegate is a raw pointer, so it must outlive the screen or be cleared first. Without
    // one, closing has no effect here.
    if (m_Delegate != nullptr)
        m_Delegate->AchievementViewControllerDidFinish(this);
}

void LeaderboardViewController::Finish()
{
    if (m_Delegate != nullptr)
        m_Delegate->LeaderboardViewControllerDidFinish(this);
}
}  // namespace GameServices
