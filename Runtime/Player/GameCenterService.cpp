// The bridge between the managed game-centre platform and the device's game
// service: the platform's internal calls, the service's answers turned into
// the platform's records, and the queue the player loop drains.

#include "Runtime/Player/GameCenterService.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Platform/GameServices/GameService.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/ScriptTextures.h"

namespace
{
const char kPlatformNamespace[] = "VantuEngine.SocialPlatforms.GameCenter";
const int kBlankPhotoSide = 76;

// The bridge's records as the managed side lays them out.
struct GcUserProfileData
{
    ScriptingString* userName;
    ScriptingString* userID;
    int32_t isFriend;
    ScriptingObject* image;
};

struct GcAchievementDescriptionData
{
    ScriptingString* identifier;
    ScriptingString* title;
    ScriptingObject* image;
    ScriptingString* achievedDescription;
    ScriptingString* unachievedDescription;
    int32_t hidden;
    int32_t points;
};

struct GcAchievementData
{
    ScriptingString* identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
};

struct GcScoreData
{
    ScriptingString* category;
    int32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingString* formattedValue;
    ScriptingString* playerID;
    int32_t rank;
};

GameServices::Service& Service()
{
    return GameServices::GetService();
}

int32_t ToSeconds32(int64_t seconds)
{
    return int32_t(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

ScriptingString* NewString(const std::string& text)
{
    return ScriptingStringNewLength(text.data(), text.size());
}

ScriptingObject* NewTextureObject(Texture2D* texture)
{
    if (texture == nullptr)
        return nullptr;
    ScriptingObject* wrapper = ScriptingWrapperFor(texture);
    texture->OnAfterLoad(4);
    return wrapper;
}

ScriptingObject* BlankPhoto()
{
    return NewTextureObject(CreateScriptTexture2D(kBlankPhotoSide, kBlankPhotoSide, kTexFormatARGB32, true, false, 0));
}

// A photo or image from the service, or null when there is none or its
// pixels do not match its size; the platform puts a blank one in its place.
ScriptingObject* TextureFromImage(const GameServices::Image& image)
{
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxTextureSide || image.height > kMaxTextureSide)
        return nullptr;
    if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        return nullptr;
    Texture2D* texture = CreateScriptTexture2D(image.width, image.height, kTexFormatRGBA32, false, false, 0);
    if (texture == nullptr)
        return nullptr;
    SharedTextureData* data = texture->GetTextureData();
    if (data != nullptr)
        std::memcpy(data->GetImage(0), image.rgba.data(), image.rgba.size());
    texture->UpdateImageDataDontTouchMipmap();
    return NewTextureObject(texture);
}

ScriptingClass* PlatformClass(const char* name)
{
    return GetScriptingClass("", kPlatformNamespace, name);
}

// Calls an answer method of the platform at once. Its exceptions are logged
// and go no further: the service's completions have no caller to take them.
class Answer
{
public:
    explicit Answer(const char* method)
        : m_Invocation(
              ScriptingInvocation::ScriptingInvocationByName("", kPlatformNamespace, "GameCenterPlatform", method))
    {
    }
    Answer(ScriptingObject* target, const char* method)
    {
        ScriptingClass* klass = target != nullptr ? ScriptingObjectGetClass(target) : nullptr;
        m_Invocation = klass != nullptr ? ScriptingInvocation::ScriptingInvocationForClassMethod(klass, method)
                                        : ScriptingInvocation();
        m_Invocation.object = target;
    }
    ScriptingArguments& Arguments() { return m_Invocation.arguments; }
    void Call()
    {
        if (m_Invocation.method.IsNull())
            return;
        ScriptingException* exception = nullptr;
        m_Invocation.Invoke(&exception);
    }

private:
    ScriptingInvocation m_Invocation;
};

void CallWithInt(const char* method, int32_t value)
{
    Answer answer(method);
    answer.Arguments().AddInt(value);
    answer.Call();
}

template <class Record>
ScriptingArray* NewRecordArray(const char* className, const std::vector<Record>& records)
{
    ScriptingClass* klass = PlatformClass(className);
    if (klass == nullptr)
        return nullptr;
    return ScriptingArrayNew(klass, sizeof(Record), records.size());
}

GcUserProfileData ToProfileData(const GameServices::PlayerRecord& player)
{
    return GcUserProfileData{NewString(player.alias), NewString(player.playerID), player.isFriend ? 1 : 0, nullptr};
}

GcScoreData ToScoreData(const GameServices::ScoreRecord& score)
{
    const uint64_t value = uint64_t(score.value);
    return GcScoreData{NewString(score.category),
                       int32_t(uint32_t(value & 0xFFFFFFFFu)),
                       int32_t(uint32_t(value >> 32)),
                       ToSeconds32(score.date),
                       NewString(score.formattedValue),
                       NewString(score.playerID),
                       score.rank};
}

ScriptingArray* ScoreArray(const std::vector<GameServices::ScoreRecord>& scores)
{
    std::vector<GcScoreData> records;
    records.reserve(scores.size());
    for (const GameServices::ScoreRecord& score : scores)
        records.push_back(ToScoreData(score));
    ScriptingArray* array = NewRecordArray("GcScoreData", records);
    for (size_t i = 0; array != nullptr && i < records.size(); ++i)
        std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(GcScoreData)), &records[i], sizeof(GcScoreData));
    return array;
}

// Players arrive in one answer: their records, then their photos, then the
// trigger on the next entry of the queue.
void DeliverPlayers(const char* clear, const char* set, const char* setImage, const char* trigger, bool withResult,
                    bool ok, const std::vector<GameServices::PlayerRecord>& players)
{
    if (ok)
    {
        CallWithInt(clear, int32_t(players.size()));
        for (size_t i = 0; i < players.size(); ++i)
        {
            GcUserProfileData data = ToProfileData(players[i]);
            Answer answer(set);
            answer.Arguments().AddStruct(&data);
            answer.Arguments().AddInt(int32_t(i));
            answer.Call();
        }
        for (size_t i = 0; i < players.size(); ++i)
        {
            Answer answer(setImage);
            answer.Arguments().AddObject(TextureFromImage(players[i].photo));
            answer.Arguments().AddInt(int32_t(i));
            answer.Call();
        }
    }
    if (withResult)
        GetGameCenterCallbackQueue().PushCall(trigger, GameCenterCallbackQueue::Argument::Int, 1);
    else
        GetGameCenterCallbackQueue().PushCall(trigger);
}

// The bridge's own state: the achievements it has seen, the banner setting
// and the leaderboards bound to managed queries (the last one also touched by
// the finaliser thread).
struct BridgeState
{
    bool hasAchievementCache = false;
    std::map<std::string, double> achievementProgress;
    bool showsCompletionBanner = false;

    Mutex leaderboardMutex;
    struct Leaderboard
    {
        ScriptingGCHandle handle;
        bool loading;
    };
    std::map<intptr_t, Leaderboard> leaderboards;
    intptr_t nextLeaderboard = 1;
};

BridgeState& Bridge()
{
    static BridgeState state;
    return state;
}

void ReportIfHigher(const std::string& identifier, double progress)
{
    BridgeState& bridge = Bridge();
    auto known = bridge.achievementProgress.find(identifier);
    if (known != bridge.achievementProgress.end() && (known->second >= 100.0 || known->second >= progress))
    {
        PrintConsole("Already reported %s\n", identifier.c_str());
        GetGameCenterCallbackQueue().PushCall("ProgressCallbackWrapper", GameCenterCallbackQueue::Argument::Bool, 0);
        return;
    }
    bridge.achievementProgress[identifier] = progress;
    Service().ReportAchievement(identifier, progress, bridge.showsCompletionBanner,
                                [](bool ok)
                                {
                                    GetGameCenterCallbackQueue().PushCall(
                                        "ProgressCallbackWrapper", GameCenterCallbackQueue::Argument::Bool, ok ? 1 : 0);
                                });
}

void FillAchievementCache(const std::vector<GameServices::AchievementRecord>& achievements)
{
    BridgeState& bridge = Bridge();
    if (bridge.hasAchievementCache && !bridge.achievementProgress.empty())
        return;
    for (const GameServices::AchievementRecord& achievement : achievements)
        bridge.achievementProgress[achievement.identifier] = achievement.percentCompleted;
    bridge.hasAchievementCache = true;
}

std::vector<std::string> ToStrings(ScriptingArray* array)
{
    std::vector<std::string> strings;
    const uint32_t count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    strings.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ScriptingObject* element = GetScriptingArrayObjectElement(array, i);
        if (element != nullptr)
            strings.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingString*>(element)));
    }
    return strings;
}

intptr_t* LeaderboardField(ScriptingObject* self)
{
    static int offset = -1;
    if (offset < 0)
    {
        ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(self), "m_InternalLeaderboard");
        if (field == nullptr)
            return nullptr;
        offset = ScriptingFieldGetOffset(field);
    }
    return reinterpret_cast<intptr_t*>(reinterpret_cast<char*>(self) + offset);
}

void ReleaseLeaderboard(ScriptingObject* self)
{
    intptr_t* field = LeaderboardField(self);
    if (field == nullptr || *field == 0)
        return;
    BridgeState& bridge = Bridge();
    ScopedMutexLock lock(bridge.leaderboardMutex);
    auto found = bridge.leaderboards.find(*field);
    if (found != bridge.leaderboards.end())
    {
        ScriptingGCHandleFree(found->second.handle);
        bridge.leaderboards.erase(found);
    }
    *field = 0;
}

void DeliverLeaderboard(intptr_t id, bool ok, const GameServices::LeaderboardAnswer& answer)
{
    ScriptingObject* target = nullptr;
    {
        BridgeState& bridge = Bridge();
        ScopedMutexLock lock(bridge.leaderboardMutex);
        auto found = bridge.leaderboards.find(id);
        if (found != bridge.leaderboards.end())
        {
            found->second.loading = false;
            target = ScriptingGCHandleGetTarget(found->second.handle);
        }
    }
    if (ok && target != nullptr)
    {
        Answer scores(target, "SetScores");
        scores.Arguments().AddArray(ScoreArray(answer.scores));
        scores.Call();
        if (answer.hasLocalPlayerScore)
        {
            GcScoreData local = ToScoreData(answer.localPlayerScore);
            Answer localScore(target, "SetLocalScore");
            localScore.Arguments().AddStruct(&local);
            localScore.Call();
        }
        Answer maxRange(target, "SetMaxRange");
        maxRange.Arguments().AddInt(int32_t(answer.maxRange));
        maxRange.Call();
        Answer title(target, "SetTitle");
        title.Arguments().AddString(answer.title.c_str());
        title.Call();
    }
    GetGameCenterCallbackQueue().PushCall("LeaderboardCallbackWrapper", GameCenterCallbackQueue::Argument::Bool,
                                          ok ? 1 : 0);
}

void LoadLeaderboard(ScriptingObject* self, const GameServices::LeaderboardRequest& request)
{
    intptr_t* field = LeaderboardField(self);
    if (field == nullptr)
        return;
    ReleaseLeaderboard(self);
    BridgeState& bridge = Bridge();
    intptr_t id = 0;
    {
        ScopedMutexLock lock(bridge.leaderboardMutex);
        id = bridge.nextLeaderboard++;
        bridge.leaderboards[id] = BridgeState::Leaderboard{ScriptingGCHandleNew(self), true};
    }
    *field = id;
    Service().LoadLeaderboard(request,
                              [id](bool ok, GameServices::LeaderboardAnswer answer)
                              {
                                  GetGameCenterCallbackQueue().PushWork([id, ok, answer = std::move(answer)]()
                                                                        { DeliverLeaderboard(id, ok, answer); });
                              });
}
}  // namespace

void GameCenterCallbackQueue::PushCall(const char* method, Argument kind, int32_t value)
{
    ScopedMutexLock lock(m_Mutex);
    m_Entries.push_back(Entry{method, kind, value, {}});
}

void GameCenterCallbackQueue::PushWork(std::function<void()> work)
{
    ScopedMutexLock lock(m_Mutex);
    m_Entries.push_back(Entry{std::string(), Argument::None, 0, std::move(work)});
}

bool GameCenterCallbackQueue::RunNext()
{
    Entry entry;
    {
        ScopedMutexLock lock(m_Mutex);
        if (m_Entries.empty())
            return false;
        entry = std::move(m_Entries.front());
        m_Entries.pop_front();
    }
    if (entry.work)
    {
        entry.work();
        return true;
    }
    Answer answer(entry.method.c_str());
    if (entry.kind == Argument::Int)
        answer.Arguments().AddInt(entry.value);
    else if (entry.kind == Argument::Bool)
        answer.Arguments().AddBoolean(entry.value != 0);
    answer.Call();
    return true;
}

size_t GameCenterCallbackQueue::Size()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Entries.size();
}

void GameCenterCallbackQueue::Clear()
{
    ScopedMutexLock lock(m_Mutex);
    m_Entries.clear();
}

GameCenterCallbackQueue& GetGameCenterCallbackQueue()
{
    static GameCenterCallbackQueue queue;
    return queue;
}

void RunNextGameCenterCallback()
{
    GetGameCenterCallbackQueue().RunNext();
}

void ResetGameCenterService()
{
    GetGameCenterCallbackQueue().Clear();
    BridgeState& bridge = Bridge();
    bridge.hasAchievementCache = false;
    bridge.achievementProgress.clear();
    bridge.showsCompletionBanner = false;
    ScopedMutexLock lock(bridge.leaderboardMutex);
    for (auto& entry : bridge.leaderboards)
        ScriptingGCHandleFree(entry.second.handle);
    bridge.leaderboards.clear();
}

// The platform's internal calls.

static void GameCenterPlatform_Internal_Authenticate()
{
    if (!Service().IsAvailable())
    {
        CallWithInt("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (Service().IsAuthenticated())
    {
        CallWithInt("AuthenticateCallbackWrapper", 1);
        return;
    }
    Service().Authenticate(
        [](bool ok)
        {
            GetGameCenterCallbackQueue().PushCall("AuthenticateCallbackWrapper", GameCenterCallbackQueue::Argument::Int,
                                                  ok ? 1 : 0);
        });
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate",
                             GameCenterPlatform_Internal_Authenticate)

static bool GameCenterPlatform_Internal_Authenticated()
{
    return Service().IsAvailable() && Service().IsAuthenticated();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated",
                             GameCenterPlatform_Internal_Authenticated)

static ScriptingString* GameCenterPlatform_Internal_UserName()
{
    return NewString(Service().IsAvailable() ? Service().GetLocalPlayer().alias : std::string());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName",
                             GameCenterPlatform_Internal_UserName)

static ScriptingString* GameCenterPlatform_Internal_UserID()
{
    return NewString(Service().IsAvailable() ? Service().GetLocalPlayer().playerID : std::string());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID",
                             GameCenterPlatform_Internal_UserID)

static bool GameCenterPlatform_Internal_Underage()
{
    return Service().IsAvailable() && Service().GetLocalPlayer().underage;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage",
                             GameCenterPlatform_Internal_Underage)

static ScriptingObject* GameCenterPlatform_Internal_UserImage()
{
    ScriptingObject* photo = nullptr;
    if (Service().IsAvailable() && Service().IsAuthenticated())
        photo = TextureFromImage(Service().GetLocalPlayer().photo);
    return photo != nullptr ? photo : BlankPhoto();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage",
                             GameCenterPlatform_Internal_UserImage)

static void GameCenterPlatform_Internal_LoadFriends()
{
    if (!GameCenterPlatform_Internal_Authenticated())
    {
        CallWithInt("TriggerFriendsCallbackWrapper", 0);
        return;
    }
    Service().LoadFriends(
        [](bool ok, std::vector<GameServices::PlayerRecord> players)
        {
            GetGameCenterCallbackQueue().PushWork(
                [ok, players = std::move(players)]()
                {
                    DeliverPlayers("ClearFriends", "SetFriends", "SetFriendImage", "TriggerFriendsCallbackWrapper",
                                   true, ok, players);
                });
        });
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadFriends",
                             GameCenterPlatform_Internal_LoadFriends)

static void GameCenterPlatform_Internal_LoadUsers(ScriptingArray* userIds)
{
    std::vector<std::string> ids = ToStrings(userIds);
    if (ids.empty())
    {
        GetGameCenterCallbackQueue().PushCall("TriggerUsersCallbackWrapper");
        return;
    }
    Service().LoadPlayers(ids,
                          [](bool ok, std::vector<GameServices::PlayerRecord> players)
                          {
                              GetGameCenterCallbackQueue().PushWork(
                                  [ok, players = std::move(players)]() {
                                      DeliverPlayers("ClearUsers", "SetUser", "SetUserImage",
                                                     "TriggerUsersCallbackWrapper", false, ok, players);
                                  });
                          });
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers",
                             GameCenterPlatform_Internal_LoadUsers)

static void DeliverAchievementDescriptions(bool ok,
                                           const std::vector<GameServices::AchievementDescriptionRecord>& descriptions)
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    if (!ok)
    {
        queue.PushCall("ClearAchievementDescriptions", GameCenterCallbackQueue::Argument::Int, 0);
        queue.PushCall("TriggerAchievementDescriptionCallback");
        return;
    }
    CallWithInt("ClearAchievementDescriptions", int32_t(descriptions.size()));
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        const GameServices::AchievementDescriptionRecord& d = descriptions[i];
        GcAchievementDescriptionData data{NewString(d.identifier),
                                          NewString(d.title),
                                          nullptr,
                                          NewString(d.achievedDescription),
                                          NewString(d.unachievedDescription),
                                          d.hidden ? 1 : 0,
                                          d.points};
        Answer answer("SetAchievementDescription");
        answer.Arguments().AddStruct(&data);
        answer.Arguments().AddInt(int32_t(i));
        answer.Call();
    }
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        ScriptingObject* image = TextureFromImage(descriptions[i].image);
        if (image == nullptr)
            continue;
        Answer answer("SetAchievementDescriptionImage");
        answer.Arguments().AddObject(image);
        answer.Arguments().AddInt(int32_t(i));
        answer.Call();
    }
    queue.PushCall("TriggerAchievementDescriptionCallback");
}

static void GameCenterPlatform_Internal_LoadAchievementDescriptions()
{
    Service().LoadAchievementDescriptions(
        [](bool ok, std::vector<GameServices::AchievementDescriptionRecord> descriptions)
        {
            GetGameCenterCallbackQueue().PushWork([ok, descriptions = std::move(descriptions)]()
                                                  { DeliverAchievementDescriptions(ok, descriptions); });
        });
}
VANTU_REGISTER_INTERNAL_CALL(
    "VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievementDescriptions",
    GameCenterPlatform_Internal_LoadAchievementDescriptions)

static void DeliverAchievements(bool ok, const std::vector<GameServices::AchievementRecord>& achievements)
{
    std::vector<GcAchievementData> records;
    if (ok)
    {
        FillAchievementCache(achievements);
        for (const GameServices::AchievementRecord& a : achievements)
            records.push_back(GcAchievementData{NewString(a.identifier), a.percentCompleted, a.completed ? 1 : 0,
                                                a.hidden ? 1 : 0, ToSeconds32(a.lastReportedDate)});
    }
    ScriptingArray* array = NewRecordArray("GcAchievementData", records);
    for (size_t i = 0; array != nullptr && i < records.size(); ++i)
        std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(GcAchievementData)), &records[i],
                    sizeof(GcAchievementData));
    Answer answer("AchievementCallbackWrapper");
    answer.Arguments().AddArray(array);
    answer.Call();
}

static void GameCenterPlatform_Internal_LoadAchievements()
{
    Service().LoadAchievements(
        [](bool ok, std::vector<GameServices::AchievementRecord> achievements)
        {
            GetGameCenterCallbackQueue().PushWork([ok, achievements = std::move(achievements)]()
                                                  { DeliverAchievements(ok, achievements); });
        });
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievements",
                             GameCenterPlatform_Internal_LoadAchievements)

static void GameCenterPlatform_Internal_ReportProgress(ScriptingStringRef id, double progress)
{
    const std::string identifier = id.ToUTF8();
    if (Bridge().hasAchievementCache)
        ReportIfHigher(identifier, progress);
    Service().LoadAchievements(
        [identifier, progress](bool ok, std::vector<GameServices::AchievementRecord> achievements)
        {
            GetGameCenterCallbackQueue().PushWork(
                [identifier, progress, ok, achievements = std::move(achievements)]()
                {
                    if (!ok)
                        return;
                    FillAchievementCache(achievements);
                    ReportIfHigher(identifier, progress);
                });
        });
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress",
                             GameCenterPlatform_Internal_ReportProgress)

static void GameCenterPlatform_Internal_ReportScore(int64_t score, ScriptingStringRef category)
{
    Service().ReportScore(score, category.ToUTF8(),
                          [](bool ok)
                          {
                              GetGameCenterCallbackQueue().PushCall(
                                  "ScoreCallbackWrapper", GameCenterCallbackQueue::Argument::Bool, ok ? 1 : 0);
                          });
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportScore",
                             GameCenterPlatform_Internal_ReportScore)

static void GameCenterPlatform_Internal_LoadScores(ScriptingStringRef category)
{
    GameServices::LeaderboardRequest request;
    request.category = category.ToUTF8();
    request.timeScope = 2;
    request.from = 1;
    request.count = 1;
    Service().LoadLeaderboard(
        request,
        [](bool ok, GameServices::LeaderboardAnswer answer)
        {
            GetGameCenterCallbackQueue().PushWork(
                [ok, scores = std::move(answer.scores)]()
                {
                    Answer loaded("ScoreLoaderCallbackWrapper");
                    loaded.Arguments().AddArray(ScoreArray(ok ? scores : std::vector<GameServices::ScoreRecord>()));
                    loaded.Call();
                });
        });
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadScores",
                             GameCenterPlatform_Internal_LoadScores)

static void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    Service().ShowScreen(GameServices::Screen::Achievements, std::string(), 2);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI",
                             GameCenterPlatform_Internal_ShowAchievementsUI)

static void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    Service().ShowScreen(GameServices::Screen::Leaderboards, std::string(), 2);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI",
                             GameCenterPlatform_Internal_ShowLeaderboardUI)

static void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(ScriptingStringRef leaderboardID, int32_t timeScope)
{
    Service().ShowScreen(GameServices::Screen::OneLeaderboard, leaderboardID.ToUTF8(), timeScope);
}
VANTU_REGISTER_INTERNAL_CALL(
    "VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowSpecificLeaderboardUI",
    GameCenterPlatform_Internal_ShowSpecificLeaderboardUI)

static void GameCenterPlatform_Internal_ResetAllAchievements()
{
    Service().ResetAchievements(
        [](bool ok)
        {
            GetGameCenterCallbackQueue().PushCall("TriggerResetAchievementCallback",
                                                  GameCenterCallbackQueue::Argument::Bool, ok ? 1 : 0);
        });
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ResetAllAchievements",
                             GameCenterPlatform_Internal_ResetAllAchievements)

static void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(bool value)
{
    Bridge().showsCompletionBanner = value;
}
VANTU_REGISTER_INTERNAL_CALL(
    "VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner",
    GameCenterPlatform_Internal_ShowDefaultAchievementBanner)

// The leaderboard queries.

static void GcLeaderboard_Internal_LoadScores(ScriptingObject* self, ScriptingStringRef category, int32_t from,
                                              int32_t count, int32_t playerScope, int32_t timeScope)
{
    GameServices::LeaderboardRequest request;
    request.category = category.ToUTF8();
    request.from = from;
    request.count = count;
    request.playerScope = playerScope;
    request.timeScope = timeScope;
    LoadLeaderboard(self, request);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores",
                             GcLeaderboard_Internal_LoadScores)

static void GcLeaderboard_Internal_LoadScoresWithUsers(ScriptingObject* self, ScriptingStringRef category,
                                                       int32_t timeScope, ScriptingArray* userIDs)
{
    GameServices::LeaderboardRequest request;
    request.category = category.ToUTF8();
    request.timeScope = timeScope;
    request.playerIDs = ToStrings(userIDs);
    request.from = 1;
    request.count = 10;
    request.playerScope = 0;
    LoadLeaderboard(self, request);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers",
                             GcLeaderboard_Internal_LoadScoresWithUsers)

static bool GcLeaderboard_Loading(ScriptingObject* self)
{
    intptr_t* field = LeaderboardField(self);
    if (field == nullptr || *field == 0)
        return false;
    BridgeState& bridge = Bridge();
    ScopedMutexLock lock(bridge.leaderboardMutex);
    auto found = bridge.leaderboards.find(*field);
    return found != bridge.leaderboards.end() && found->second.loading;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", GcLeaderboard_Loading)

static void GcLeaderboard_Dispose(ScriptingObject* self)
{
    ReleaseLeaderboard(self);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", GcLeaderboard_Dispose)
