// The bridge between the managed game-centre platform and the game-service
// kit: the platform's internal calls, the kit's answers turned into the
// platform's records, and the queue the player loop drains.

#include "Runtime/Player/GameCenterService.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/SystemLog.h"
#include "Platform/GameServices/GameServices.h"
#include "Platform/ViewKit/ViewController.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/IRootViewControllerSource.h"
#include "Runtime/Player/ScriptTextures.h"
#include "Runtime/Player/SystemVersion.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/Mutex.h"

using namespace GameServices;

namespace
{
// Qualifies the name lookups for both the platform's static methods and its record classes, so it
// must match the managed namespace exactly.
const char kPlatformNamespace[] = "VantuEngine.SocialPlatforms.GameCenter";
// Side in pixels of the picture handed out when no real photo can be had, so the blank is 76 by
// 76.
const int kBlankPhotoSide = 76;

// The bridge's records as the managed side lays them out.
struct GcUserProfileData
{
    // The managed method receives this struct by address, so the order and width of the fields are
    // a contract with the managed declaration. Flags are int32_t rather than bool so that each
    // takes four bytes.
    ScriptingString* userName;
    ScriptingString* userID;
    int32_t isFriend;
    // Null when the photo is still to be loaded. It then arrives by its own call, SetFriendImage
    // or SetUserImage, with the same index.
    ScriptingObject* image;
};

// One achievement's fixed texts and points, passed by address to SetAchievementDescription. A
// field added or moved here must be added or moved on the managed side too.
struct GcAchievementDescriptionData
{
    ScriptingString* identifier;
    ScriptingString* title;
    // Sent as null at first. The picture follows through SetAchievementDescriptionImage once the
    // kit has loaded it.
    ScriptingObject* image;
    ScriptingString* achievedDescription;
    ScriptingString* unachievedDescription;
    int32_t hidden;
    int32_t points;
};

// One element of the array given to AchievementCallbackWrapper. NewRecordArray copies it byte for
// byte with sizeof as the element size, so padding counts as part of the layout as well.
struct GcAchievementData
{
    ScriptingString* identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    // Whole seconds, squeezed into 32 bits by ToSeconds32.
    int32_t lastReportedDate;
};

// One score, used both as an array element for SetScores and ScoreLoaderCallbackWrapper and as a
// single struct for SetLocalScore.
struct GcScoreData
{
    ScriptingString* category;
    // The 64-bit score travels as two 32-bit halves, low half first. FillScoreData does the split.
    int32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingString* formattedValue;
    ScriptingString* playerID;
    int32_t rank;
};

// The kit's classes, looked up by name once the kit loaded. Loading is
// tried once per run: a missing kit leaves every handle null.
enum KitClass
{
    // These values index both kKitClassNames and g_KitClasses, so a new class needs an entry here
    // and a name at the same position in the table.
    kLeaderboardViewControllerClass,
    kScoreClass,
    kAchievementClass,
    kAchievementDescriptionClass,
    kLeaderboardClass,
    kPlayerClass,
    kAchievementViewControllerClass,
    kLocalPlayerClass,
    // Must stay last: it sizes both tables and bounds the loading loop.
    kKitClassCount
};
// In the order of KitClass. A name out of place would make HasKitClass answer for a different
// class.
const char* const kKitClassNames[kKitClassCount] = {
    "LeaderboardViewController", "Score",       "Achievement", "AchievementDescription", "Leaderboard", "Player",
    "AchievementViewController", "LocalPlayer",
};
// Here the handles are only compared with null, to tell whether a class exists.
// ResetGameCenterService sets them back to null.
const void* g_KitClasses[kKitClassCount] = {};
bool g_KitLoadTried = false;

// Fills the whole table in one go, so the first question about one class settles the answer for
// the others too.
void LoadGameKit()
{
    if (g_KitLoadTried)
        return;
    if (GameServices::LoadKit(kKitPath))
        for (int i = 0; i < kKitClassCount; ++i)
            g_KitClasses[i] = GameServices::ClassNamed(kKitClassNames[i]);
    // Set after failure as well as success, so a missing kit is not searched for again on later
    // calls. ResetGameCenterService clears the flag and so allows another try.
    g_KitLoadTried = true;
}

// The gate that requests pass before they touch a kit type. It loads the kit on first need. For a
// class the loaded kit lacks, later calls come back to LoadGameKit, which returns at once, and the
// answer stays false.
bool HasKitClass(KitClass which)
{
    if (g_KitClasses[which] == nullptr)
        LoadGameKit();
    return g_KitClasses[which] != nullptr;
}

// The queue of final signals. Its mutex is recursive and held while the
// script method runs, so a script may start a request that queues again.
struct QueuedCallback
{
    // Only the pointer is stored, not the text, so the name must outlive its time in the queue.
    // The callers here pass string literals.
    const char* method;
    // Holds the argument, or kGameCenterCallbackNoArgument for a method that takes none.
    int32_t value;
};
// Guards g_Queue wherever it is filled, drained, measured or cleared.
Mutex g_QueueMutex;
std::deque<QueuedCallback> g_Queue;

// The achievements the player has, by identifier; absent until the first
// successful load.
std::unique_ptr<std::map<std::string, Achievement>> g_AchievementCache;
// Read when ReportProgressWithCache makes a new achievement. Changing it leaves achievements
// already in the cache as they are.
bool g_ShowCompletionBanner = false;

// Makes a new managed string from UTF-8 text, passing the length explicitly instead of relying on
// a terminating zero.
ScriptingString* NewString(const std::string& text)
{
    return ScriptingStringNewLength(text.data(), text.size());
}

// Narrows a time to 32 bits: the fraction is dropped and values out of range stick at the nearest
// limit. So 1.9 gives 1, and 3000000000 gives 2147483647.
int32_t ToSeconds32(double seconds)
{
    // Only NaN differs from itself. It would pass through the clamp unchanged, and converting it
    // to an integer is undefined behaviour.
    if (!(seconds == seconds))
        return 0;
    // Both limits are exact as doubles, so the clamped value is within the range of the cast.
    return int32_t(std::clamp<double>(seconds, double(INT32_MIN), double(INT32_MAX)));
}

// Formats seconds since the start of 1970 as UTC text for the log, so 0 gives "1970-01-01 00:00:00
// +0000". Going through ToSeconds32 keeps the year between 1901 and 2038.
std::string DateText(double seconds)
{
    const time_t when = time_t(ToSeconds32(seconds));
    struct tm parts;
    // The variant that writes into the caller's struct, so no static buffer is shared between
    // threads.
    gmtime_r(&when, &parts);
    // The text takes 25 characters and a terminator, since the year has four digits.
    char text[40];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Gives an empty string for no error. Otherwise the pointer leads into the error's own
// description, so it may be used only while the caller still holds the error.
const char* ErrorText(const ErrorPtr& error)
{
    return error != nullptr ? error->description.c_str() : "";
}

// Calls a static answer method of the platform now. A thread other than the
// main one is attached to the script runtime for the call; the kit answers
// on the main queue, so that is only for other callers. Exceptions are
// logged and go no further.
template <class Fill>
void InvokeGameCenterCallback(const char* method, Fill fill)
{
    // Lasts until the function returns, so the lookup, the filling of the arguments and the call
    // itself run under the same attachment.
    ScopedScriptingThreadAttach attach;
    if (!attach.CanRunManagedCode())
        return;
    // The method is looked up by name on every call. A name the platform does not have makes the
    // call a silent no-op.
    ScriptingInvocation invocation =
        ScriptingInvocation::ScriptingInvocationByName("", kPlatformNamespace, "GameCenterPlatform", method);
    if (invocation.method.IsNull())
        return;
    // Runs only once the method is found, and before the call. The filler must add the arguments
    // in the order of the managed parameters.
    fill(invocation.arguments);
    ScriptingException* exception = nullptr;
    invocation.Invoke(&exception);
}

// Shorthand for methods with a single integer. The argument must be exactly an int32_t: with
// another integer type the template above is the better match, and that does not compile because a
// number cannot be called.
void InvokeGameCenterCallback(const char* method, int32_t value)
{
    InvokeGameCenterCallback(method, [value](ScriptingArguments& arguments) { arguments.AddInt(value); });
}

// Calls an instance method on a script leaderboard, found by name on the object's own class. A
// null target or an unknown method ends it quietly.
template <class Fill>
void InvokeLeaderboardMethod(ScriptingObject* target, const char* method, bool requireArgumentCount, Fill fill)
{
    ScriptingClass* klass = target != nullptr ? ScriptingObjectGetClass(target) : nullptr;
    if (klass == nullptr)
        return;
    ScriptingInvocation invocation = ScriptingInvocation::ScriptingInvocationForClassMethod(klass, method);
    if (invocation.method.IsNull())
        return;
    invocation.object = target;
    fill(invocation.arguments);
    // The check needs the filled argument list, so it comes after fill. SetScores asks for it; the
    // other setters used here do not.
    if (requireArgumentCount && !invocation.ArgumentCountMatches())
        return;
    ScriptingException* exception = nullptr;
    invocation.Invoke(&exception);
}

// Hands a native texture to scripts: gets its managed wrapper, then finishes the texture's load
// step. Null passes through as null, so a failed creation needs no check by the callers.
ScriptingObject* WrapperOf(Texture2D* texture)
{
    if (texture == nullptr)
        return nullptr;
    ScriptingObject* wrapper = ScriptingWrapperFor(texture);
    texture->OnAfterLoad(4);
    return wrapper;
}

// Creates a new texture on each call rather than sharing one. The result can be null if the
// texture cannot be created.
ScriptingObject* MakeBlankUserImage()
{
    return WrapperOf(CreateScriptTexture2D(kBlankPhotoSide, kBlankPhotoSide, kTexFormatARGB32, false, false, 0));
}

// A picture of the kit as a texture: its size, then its PNG encoding. One
// that is missing, sized zero or beyond the largest texture, or whose bytes
// do not decode, gives the blank picture instead.
ScriptingObject* TextureFromUIImage(const ImagePtr& image)
{
    // The size test is written as a negated "at least 1" so that NaN fails it too. It also stops
    // sizes such as 0.5, which the casts below would turn into 0, and it keeps oversized values
    // away from those casts.
    if (image == nullptr || !(image->width >= 1.0 && image->height >= 1.0) || image->width > kMaxTextureSide ||
        image->height > kMaxTextureSide)
        return MakeBlankUserImage();
    // A fractional size loses its fraction, so a width of 75.5 makes a texture 75 wide.
    Texture2D* texture =
        CreateScriptTexture2D(int(image->width), int(image->height), kTexFormatARGB32, false, false, 0);
    if (texture == nullptr)
        return MakeBlankUserImage();
    // The decoder may leave a buffer here. It is released below whether or not the decoding
    // worked.
    uint8_t* temporary = nullptr;
    const bool decoded =
        !image->png.empty() && LoadPNGIntoTexture(*texture, image->png.data(), image->png.size(), false, &temporary);
    if (temporary != nullptr)
        free(temporary);
    if (!decoded)
    {
        // No wrapper has been made yet and nothing here has passed the texture on, so it is
        // destroyed before the blank takes its place; otherwise it would stay behind as an unused
        // object.
        DestroySingleObject(texture);
        return MakeBlankUserImage();
    }
    return WrapperOf(texture);
}

// A photo that arrives together with an error is still used. A missing photo ends as the blank
// picture with or without an error, since TextureFromUIImage also turns null into the blank.
ScriptingObject* TextureFromPhoto(const ImagePtr& photo, const ErrorPtr& error)
{
    if (error != nullptr && photo == nullptr)
        return MakeBlankUserImage();
    return TextureFromUIImage(photo);
}

ScriptingClass* PlatformClass(const char* name)
{
    return GetScriptingClass("", kPlatformNamespace, name);
}

// Builds a managed array of structs from native records. An empty vector gives an array of length
// zero, not null; null means that the class was not found or the array could not be made.
template <class Record>
ScriptingArray* NewRecordArray(const char* className, const std::vector<Record>& records)
{
    ScriptingClass* klass = PlatformClass(className);
    if (klass == nullptr)
        return nullptr;
    ScriptingArray* array = ScriptingArrayNew(klass, sizeof(Record), records.size());
    // Copies raw bytes, so Record and the managed struct must agree in size and layout. The null
    // test sits in the loop condition, so a failed allocation skips the copying and null is
    // returned.
    for (size_t i = 0; array != nullptr && i < records.size(); ++i)
        std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(Record)), &records[i], sizeof(Record));
    return array;
}

// Makes new managed strings for each score, and splits the value so that the managed side can
// rebuild it as high times 2^32 plus the unsigned low half.
GcScoreData FillScoreData(const Score& score)
{
    // Unsigned, so the shift below brings in zeros for negative scores too. For example 5000000000
    // becomes low 705032704 and high 1, while -1 becomes -1 in both halves.
    const uint64_t value = uint64_t(score.value);
    return GcScoreData{NewString(score.category),
                       int32_t(uint32_t(value & 0xFFFFFFFFu)),
                       int32_t(uint32_t(value >> 32)),
                       ToSeconds32(score.date),
                       NewString(score.formattedValue),
                       NewString(score.playerID),
                       score.rank};
}

// A null array reads as empty. Null elements are skipped, so the result can be shorter than the
// array and its indices need not match.
std::vector<std::string> StringArrayToVector(ScriptingArray* array)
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

// Friends and other players: the same steps, told apart by the flag.
void TriggerCallback(bool friends, bool ok)
{
    // Only the friends callback carries a result. The users callback takes no argument, so a
    // failed user load and a successful one send the same signal and differ in the list the script
    // was given.
    if (friends)
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", ok ? 1 : 0);
    else
        QueueGameCenterCallbackNoArg("TriggerUsersCallbackWrapper");
}

// Hands players to the script in three stages: the clear call with the count, one record per
// index, then the photos as they arrive. The final signal is queued after the last photo, or
// directly after the records where photos are not loaded.
void ProcessUsers(const std::vector<Player>& players, bool friends)
{
    const int32_t n = int32_t(players.size());
    InvokeGameCenterCallback(friends ? "ClearFriends" : "ClearUsers", n);
    // Below this version no photo is requested: each record carries the blank picture from the
    // start.
    const bool photos = IsSystemVersionAtLeast("5.0");
    // Each load counts its own photos: overlapping loads must not share a count.
    auto photosIn = std::make_shared<int32_t>(0);
    for (int32_t i = 0; i < n; ++i)
    {
        const Player& player = players[size_t(i)];
        GcUserProfileData data{NewString(player.alias), NewString(player.playerID), player.isFriend ? 1 : 0,
                               photos ? nullptr : MakeBlankUserImage()};
        // The managed call finishes before this returns, so the local record can be captured by
        // reference.
        InvokeGameCenterCallback(friends ? "SetFriends" : "SetUser",
                                 [&data, i](ScriptingArguments& arguments)
                                 {
                                     arguments.AddStruct(&data);
                                     arguments.AddInt(i);
                                 });
        // The answer may come after this function and the player list are gone, so the closure
        // copies the index, the count and the flag, and shares ownership of the counter.
        if (photos)
            player.LoadPhotoForSize(0,
                                    [photosIn, i, n, friends](ImagePtr photo, ErrorPtr error)
                                    {
                                        // A photo that failed to load becomes the blank picture,
                                        // so it is still delivered and still counted.
                                        ScriptingObject* texture = TextureFromPhoto(photo, error);
                                        InvokeGameCenterCallback(friends ? "SetFriendImage" : "SetUserImage",
                                                                 [texture, i](ScriptingArguments& arguments)
                                                                 {
                                                                     arguments.AddObject(texture);
                                                                     arguments.AddInt(i);
                                                                 });
                                        // Photos may arrive in any order; the n-th arrival sends
                                        // the signal, whichever player it belongs to. With three
                                        // players answering as 2, 0, 1 the count goes 1, 2, 3 and
                                        // the last one triggers.
                                        if (++*photosIn == n)
                                            TriggerCallback(friends, true);
                                    });
    }
    // In these cases no photo answer will come, so the signal has to be queued here.
    if (n == 0 || !photos)
        TriggerCallback(friends, true);
}

// A failed or empty answer first empties the script's list, so its callback
// never hands over an earlier request's players.
void LoadUsers(const std::vector<std::string>& ids, bool friends)
{
    // An empty list is answered without asking the kit: the script's list is cleared at once and
    // success is queued.
    if (ids.empty() || !HasKitClass(kPlayerClass))
    {
        if (ids.empty())
        {
            InvokeGameCenterCallback(friends ? "ClearFriends" : "ClearUsers", 0);
            TriggerCallback(friends, true);
        }
        return;
    }
    Player::LoadPlayersForIdentifiers(ids,
                                      [friends](std::vector<Player> players, ErrorPtr error)
                                      {
                                          // An empty answer without an error counts as success, an
                                          // error as failure. Either way ProcessUsers is reached
                                          // only with at least one player.
                                          if (error != nullptr || players.empty())
                                          {
                                              InvokeGameCenterCallback(friends ? "ClearFriends" : "ClearUsers", 0);
                                              TriggerCallback(friends, error == nullptr);
                                              return;
                                          }
                                          ProcessUsers(players, friends);
                                      });
}

// Decides from the cache whether a report is worth sending, and updates the cache when it is. It
// queues one ProgressCallbackWrapper: 0 at once if the report is refused, otherwise the kit's
// verdict when it answers. Without a cache it does nothing.
void ReportProgressWithCache(double progress, const std::string& identifier)
{
    if (!g_AchievementCache)
        return;
    std::map<std::string, Achievement>& cache = *g_AchievementCache;
    Achievement* toSend = nullptr;
    auto found = cache.find(identifier);
    if (found != cache.end())
    {
        // Progress may only rise, and a finished achievement is left alone. With 40 cached, 60 is
        // sent and cached, while 40 or 30 is refused; with 100 cached everything is refused.
        if (found->second.percentComplete < 100.0 && progress > found->second.percentComplete)
        {
            found->second.percentComplete = progress;
            toSend = &found->second;
        }
    }
    else
    {
        PrintConsole("Looking for %s, cache count is %zu\n", identifier.c_str(), cache.size());
        // An identifier the cache does not know is sent whatever its progress, even 0, and from
        // then on counts as known.
        Achievement made(identifier);
        made.percentComplete = progress;
        // The banner setting is applied only from this system version on.
        if (IsSystemVersionAtLeast("5.0"))
            made.showsCompletionBanner = g_ShowCompletionBanner;
        // Points at the copy stored in the map, not at the local. Elements of a std::map do not
        // move when others are inserted.
        toSend = &(cache[identifier] = made);
    }
    if (toSend == nullptr)
    {
        QueueGameCenterCallback("ProgressCallbackWrapper", 0);
        return;
    }
    // The answer captures nothing, so it does not depend on the cache entry still being there when
    // it arrives.
    toSend->Report([](ErrorPtr error)
                   { QueueGameCenterCallback("ProgressCallbackWrapper", error == nullptr ? 1 : 0); });
}

// Replaces the whole cache instead of merging into it. If an identifier occurs twice, the later
// entry wins.
void BuildAchievementCache(const std::vector<Achievement>& achievements)
{
    g_AchievementCache = std::make_unique<std::map<std::string, Achievement>>();
    for (const Achievement& achievement : achievements)
        (*g_AchievementCache)[achievement.identifier] = achievement;
}

// The native holder of one script leaderboard: the kit's board and the
// managed object it fills. Scripts hold only its number, which is looked up
// here: a disposed or made-up number finds nothing. The finaliser thread
// may dispose, hence the lock.
struct GameCenterLeaderboard
{
    // Shared with the closure of a running load, so disposing the holder does not destroy the
    // board beneath that load.
    std::shared_ptr<Leaderboard> board;
    // A plain number that does not free itself, so whoever removes the entry must free the handle
    // first. Zero means none.
    ScriptingGCHandle managed = 0;
};
// Guards both the table and the counter below it.
Mutex g_LeaderboardMutex;
std::map<intptr_t, GameCenterLeaderboard> g_Leaderboards;
// Starts at 1 because 0 means "no holder", both in the managed field and in LoadLeaderboardScores.
// ResetGameCenterService leaves it alone, so a number kept from before a reset does not match a
// newer holder.
intptr_t g_NextLeaderboard = 1;

// Loads a board's scores and delivers them one of two ways. With holder 0 the array goes to the
// platform's static ScoreLoaderCallbackWrapper. Otherwise it goes into the managed leaderboard
// behind that number, and LeaderboardCallbackWrapper is queued with the result.
void LoadLeaderboardScores(const std::shared_ptr<Leaderboard>& board, intptr_t holder)
{
    // Capturing the board keeps it alive until the answer; the answer also reads the local score,
    // range and title from it.
    board->LoadScores(
        [board, holder](std::vector<Score> scores, ErrorPtr error)
        {
            std::vector<GcScoreData> records;
            if (error != nullptr)
            {
                Foundation::Log("Failed to load scores %s\n", ErrorText(error));
                if (holder != 0)
                    QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
            }
            else
            {
                for (size_t i = 0; i < scores.size(); ++i)
                {
                    Foundation::Log("Nr %d: %s - %s - %s\n", int(i), scores[i].playerID.c_str(),
                                    scores[i].formattedValue.c_str(), DateText(scores[i].date).c_str());
                    records.push_back(FillScoreData(scores[i]));
                }
            }
            // Made after a failure as well, so the static callback still gets an answer, with no
            // records in it.
            ScriptingArray* array = NewRecordArray("GcScoreData", records);
            if (holder == 0)
            {
                InvokeGameCenterCallback("ScoreLoaderCallbackWrapper",
                                         [array](ScriptingArguments& arguments) { arguments.AddArray(array); });
                return;
            }
            // The failure was already queued above for a leaderboard object, and its earlier
            // contents are left untouched.
            if (error != nullptr)
                return;
            ScriptingObject* target = nullptr;
            {
                // Held only for the lookup. The lock is released before the script methods below
                // run, so the table is not locked while script code executes.
                ScopedMutexLock lock(g_LeaderboardMutex);
                auto found = g_Leaderboards.find(holder);
                if (found != g_Leaderboards.end())
                    target = ScriptingGCHandleGetTarget(found->second.managed);
            }
            // Null when the leaderboard was disposed, or started another load, while this one ran.
            // The scores are then dropped, though the final signal is still queued.
            if (target != nullptr)
            {
                InvokeLeaderboardMethod(target, "SetScores", true,
                                        [array](ScriptingArguments& arguments) { arguments.AddArray(array); });
                // The local player may have no score on this board; SetLocalScore is then not
                // called at all.
                if (board->LocalPlayerScore())
                {
                    GcScoreData local = FillScoreData(*board->LocalPlayerScore());
                    InvokeLeaderboardMethod(target, "SetLocalScore", false,
                                            [&local](ScriptingArguments& arguments) { arguments.AddStruct(&local); });
                }
                const uint32_t maxRange = board->MaxRange();
                InvokeLeaderboardMethod(target, "SetMaxRange", false,
                                        [maxRange](ScriptingArguments& arguments)
                                        { arguments.AddInt(int32_t(maxRange)); });
                ScriptingString* title = NewString(board->Title());
                InvokeLeaderboardMethod(target, "SetTitle", false,
                                        [title](ScriptingArguments& arguments)
                                        { arguments.AddObject(reinterpret_cast<ScriptingObject*>(title)); });
            }
            // The setters above ran immediately while this waits in the queue, so the object is
            // already filled when the script hears of it.
            QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
        });
}

// Finds the managed field that stores the holder's number and gives its address inside the object.
// Null means there is no object or no such field.
intptr_t* LeaderboardField(ScriptingObject* self)
{
    if (self == nullptr)
        return nullptr;
    // Taken from the first object seen and reused for the rest, so callers must pass only objects
    // of the leaderboard class. A failed lookup leaves it at -1 and is tried again next time.
    static int offset = -1;
    if (offset < 0)
    {
        ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(self), "m_InternalLeaderboard");
        if (field == nullptr)
            return nullptr;
        offset = ScriptingFieldGetOffset(field);
    }
    // The address is raw, so the managed field must be of pointer size, and the pointer is meant
    // for use within the current call, not for keeping.
    return reinterpret_cast<intptr_t*>(reinterpret_cast<char*>(self) + offset);
}

// Releases the holder behind a script leaderboard and zeroes its field. Repeating it does nothing,
// and a number the table does not know is simply zeroed.
void DisposeLeaderboard(ScriptingObject* self)
{
    intptr_t* field = LeaderboardField(self);
    if (field == nullptr || *field == 0)
        return;
    ScopedMutexLock lock(g_LeaderboardMutex);
    auto found = g_Leaderboards.find(*field);
    if (found != g_Leaderboards.end())
    {
        // Erasing the entry would not release the handle, and afterwards its number would be lost.
        ScriptingGCHandleFree(found->second.managed);
        g_Leaderboards.erase(found);
    }
    *field = 0;
}

// Binds a new board to the script object and starts its load. The new holder is in the table
// before the load begins, so even an immediate answer finds it.
void LoadScriptLeaderboard(ScriptingObject* self, std::shared_ptr<Leaderboard> board)
{
    intptr_t* field = LeaderboardField(self);
    if (field == nullptr)
        return;
    // An object has one holder at a time. If its first load used number 1 and this one takes
    // number 2, a late answer for 1 finds nothing and cannot overwrite the newer scores.
    DisposeLeaderboard(self);
    intptr_t holder = 0;
    {
        ScopedMutexLock lock(g_LeaderboardMutex);
        holder = g_NextLeaderboard++;
        g_Leaderboards[holder] = GameCenterLeaderboard{board, ScriptingGCHandleNew(self)};
    }
    *field = holder;
    LoadLeaderboardScores(board, holder);
}

// Null when no module supplies the interface; the show methods then report failure.
ViewKit::ViewController* RootViewController()
{
    IRootViewControllerSource* source = GetModuleInterface<IRootViewControllerSource>();
    return source != nullptr ? source->RootViewController() : nullptr;
}

// The service's screens, one of each kind at a time: the wrapper lives
// while its screen shows.
class AchievementWrapper;
class LeaderboardWrapper;
// Non-null means a screen of this kind is up, and that is what turns away a second request.
std::unique_ptr<AchievementWrapper> g_AchievementWrapper;
std::unique_ptr<LeaderboardWrapper> g_LeaderboardWrapper;

// The controller is taken down by whichever controller presented it. If none did, nothing happens.
template <class Controller>
void Dismiss(Controller& controller)
{
    if (ViewKit::ViewController* presenter = controller.PresentingViewController())
        presenter->DismissViewController(true);
}

// Owns the achievements screen and acts as its delegate. GameCenterShowAchievementsUI creates it
// and stores it in g_AchievementWrapper; the finish call dismisses the screen and clears that
// global, which destroys both objects.
class AchievementWrapper final : public AchievementViewControllerDelegate
{
public:
    // False means that nothing is showing, either for want of a root controller or because it
    // would not present. The caller must then drop the wrapper, or later requests would be turned
    // away.
    bool ShowAchievementsUI()
    {
        m_AchievementsView = std::make_unique<AchievementViewController>();
        // Set before presenting, so that the finish call has a receiver from the moment the screen
        // is up.
        m_AchievementsView->SetAchievementDelegate(this);
        ViewKit::ViewController* root = RootViewController();
        return root != nullptr && root->PresentViewController(m_AchievementsView.get(), true);
    }
    void AchievementViewControllerDidFinish(AchievementViewController* controller) override
    {
        if (controller != m_AchievementsView.get())
            return;
        Dismiss(*controller);
        // Destroys this object together with its controller, so it must remain the last statement
        // and come after Dismiss, which still uses the controller.
        g_AchievementWrapper.reset();
    }

private:
    std::unique_ptr<AchievementViewController> m_AchievementsView;
};

// The same life cycle as AchievementWrapper for the leaderboard screen, held in
// g_LeaderboardWrapper, with an optional choice of board.
class LeaderboardWrapper final : public LeaderboardViewControllerDelegate
{
public:
    bool ShowLeaderboardUI(const char* category, int32_t timeScope)
    {
        m_LeaderboardController = std::make_unique<LeaderboardViewController>();
        m_LeaderboardController->SetLeaderboardDelegate(this);
        // A null category leaves the controller's own category and time scope in place; the time
        // scope argument counts only along with a category. An empty string is not null and is
        // applied.
        if (category != nullptr)
        {
            m_LeaderboardController->category = category;
            m_LeaderboardController->timeScope = timeScope;
        }
        ViewKit::ViewController* root = RootViewController();
        return root != nullptr && root->PresentViewController(m_LeaderboardController.get(), true);
    }
    void LeaderboardViewControllerDidFinish(LeaderboardViewController* controller) override
    {
        if (controller != m_LeaderboardController.get())
            return;
        Dismiss(*controller);
        // Ends this object's life, so no member may be used after it.
        g_LeaderboardWrapper.reset();
    }

private:
    std::unique_ptr<LeaderboardViewController> m_LeaderboardController;
};

void ShowLeaderboard(const char* category, int32_t timeScope)
{
    // While a leaderboard screen is up, another request is ignored, even for a different category.
    if (g_LeaderboardWrapper || !HasKitClass(kLeaderboardViewControllerClass))
        return;
    g_LeaderboardWrapper = std::make_unique<LeaderboardWrapper>();
    // Nothing was presented, so no finish call will come to clear the wrapper; it is cleared here
    // to let the next request through.
    if (!g_LeaderboardWrapper->ShowLeaderboardUI(category, timeScope))
        g_LeaderboardWrapper.reset();
}

// Built on first use and returned by reference, so Get can fill the slot and
// ResetGameCenterService can empty it.
std::unique_ptr<GameCenterService>& ServiceSlot()
{
    static std::unique_ptr<GameCenterService> service;
    return service;
}
}  // namespace

// The service.

GameCenterService::GameCenterService()
{
    GetScriptingDomain();
    // Decided once per service object. A new decision needs ResetGameCenterService, after which
    // the next Get builds a fresh service.
    m_Available = HasKitClass(kLocalPlayerClass) && IsSystemVersionAtLeast("4.1");
}

// Creates the service on first use and again after a reset, so callers should ask each time and
// not keep the reference across a reset.
GameCenterService& GameCenterService::Get()
{
    std::unique_ptr<GameCenterService>& slot = ServiceSlot();
    if (!slot)
        slot.reset(new GameCenterService());
    return *slot;
}

// The service holds at most one handle: the old one is freed before the new one is made, and null
// just lets go of the picture.
void GameCenterService::SetLocalUserImage(ScriptingObject* texture)
{
    if (m_LocalUserImage != 0)
        ScriptingGCHandleFree(m_LocalUserImage);
    m_LocalUserImage = texture != nullptr ? ScriptingGCHandleNew(texture) : 0;
}

// Signs the local player in. The two cases known beforehand call the script right away; the others
// go through the queue once the kit has answered.
void GameCenterService::Authenticate()
{
    if (!m_Available)
    {
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (IsAuthenticated())
    {
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", 1);
        return;
    }
    LocalPlayer::Get().Authenticate(
        [](ErrorPtr)
        {
            // The player's state decides, not the error passed in, which is ignored.
            if (!LocalPlayer::Get().IsAuthenticated())
            {
                QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
                return;
            }
            if (!IsSystemVersionAtLeast("5.0"))
            {
                // The service is fetched anew instead of captured, because it may have been reset
                // while the kit was working.
                GameCenterService::Get().SetLocalUserImage(MakeBlankUserImage());
                QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
                return;
            }
            // Success is queued only after the photo has been answered, so GetUserImage can
            // already serve it when the script hears. A failed photo stores the blank picture and
            // still counts as signed in.
            LocalPlayer::Get().LoadPhotoForSize(
                0,
                [](ImagePtr photo, ErrorPtr error)
                {
                    GameCenterService::Get().SetLocalUserImage(TextureFromPhoto(photo, error));
                    QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
                });
        });
}

// The availability test comes first, so the kit's local player is not touched where its class is
// missing.
bool GameCenterService::IsAuthenticated() const
{
    return m_Available && LocalPlayer::Get().IsAuthenticated();
}

// Gives an empty string, not null, where the service is unavailable.
ScriptingString* GameCenterService::GetUserName() const
{
    return NewString(m_Available ? LocalPlayer::Get().Alias() : std::string());
}

ScriptingString* GameCenterService::GetUserID() const
{
    return NewString(m_Available ? LocalPlayer::Get().PlayerID() : std::string());
}

bool GameCenterService::IsUnderage() const
{
    return m_Available && LocalPlayer::Get().IsUnderage();
}

// Returns the stored picture only while signed in. In any other case a new blank replaces the
// stored one, so asking while signed out lets go of the earlier photo.
ScriptingObject* GameCenterService::GetUserImage()
{
    ScriptingObject* held = m_LocalUserImage != 0 ? ScriptingGCHandleGetTarget(m_LocalUserImage) : nullptr;
    if (IsAuthenticated() && held != nullptr)
        return held;
    ScriptingObject* blank = MakeBlankUserImage();
    // Stored, so that once signed in the next request returns this same object instead of making
    // another.
    SetLocalUserImage(blank);
    return blank;
}

// Works in two steps: the kit gives the friends' identifiers, then LoadUsers fetches the players
// and sends the final signal.
void GameCenterService::LoadFriends()
{
    // The platform's friends answer; signed out, its callback hears false.
    if (!IsAuthenticated())
    {
        InvokeGameCenterCallback("TriggerFriendsCallbackWrapper", 0);
        return;
    }
    LocalPlayer::Get().LoadFriends(
        [](std::vector<std::string> ids, ErrorPtr error)
        {
            if (error != nullptr)
            {
                QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 0);
                return;
            }
            // No friends is not an error: the empty list takes the shortcut in LoadUsers, which
            // clears the script's list and queues success.
            LoadUsers(ids, true);
        });
}

// The queue.

void QueueGameCenterCallback(const char* method, int32_t value)
{
    ScopedMutexLock lock(g_QueueMutex);
    g_Queue.push_back(QueuedCallback{method, value});
}

// Stores a reserved value in place of an argument, so that number cannot be queued as a real
// argument.
void QueueGameCenterCallbackNoArg(const char* method)
{
    QueueGameCenterCallback(method, kGameCenterCallbackNoArgument);
}

// Runs at most one entry per call, oldest first; the caller has to call again for the rest.
void RunQueuedGameCenterCallback()
{
    ScopedMutexLock lock(g_QueueMutex);
    if (g_Queue.empty())
        return;
    // Copied and removed before it runs, so requests the script makes meanwhile join the end of
    // the queue and a nested call does not run this entry twice.
    const QueuedCallback entry = g_Queue.front();
    g_Queue.pop_front();
    // An entry without a method is removed and uses up this call.
    if (entry.method == nullptr)
        return;
    if (entry.value == kGameCenterCallbackNoArgument)
        InvokeGameCenterCallback(entry.method, [](ScriptingArguments&) {});
    else
        InvokeGameCenterCallback(entry.method, entry.value);
}

// A count for the moment of asking; another thread may add an entry as soon as the lock is
// released.
size_t GetGameCenterCallbackQueueSize()
{
    ScopedMutexLock lock(g_QueueMutex);
    return g_Queue.size();
}

// The requests.

void GameCenterLoadUsers(ScriptingArray* userIDs)
{
    // A null array counts as an empty list, which is answered at once with cleared users.
    LoadUsers(StringArrayToVector(userIDs), false);
}

// Sends the descriptions first and their pictures afterwards, each under the same index.
// TriggerAchievementDescriptionCallback is queued once the last picture has been answered, or at
// once after an error or an empty list.
void GameCenterLoadAchievementDescriptions()
{
    if (!HasKitClass(kAchievementDescriptionClass))
        return;
    AchievementDescription::LoadAchievementDescriptions(
        [](std::vector<AchievementDescription> descriptions, ErrorPtr error)
        {
            if (error != nullptr)
            {
                Foundation::Log("Failed to load achievement descriptions %s\n", ErrorText(error));
                // Both signals go through the queue, which keeps their order: the script's list is
                // emptied before the trigger arrives.
                QueueGameCenterCallback("ClearAchievementDescriptions", 0);
                QueueGameCenterCallbackNoArg("TriggerAchievementDescriptionCallback");
                return;
            }
            const int32_t n = int32_t(descriptions.size());
            InvokeGameCenterCallback("ClearAchievementDescriptions", n);
            // Shared by the picture answers of this load alone, so overlapping loads do not mix
            // their counts.
            auto imagesIn = std::make_shared<int32_t>(0);
            for (int32_t i = 0; i < n; ++i)
            {
                const AchievementDescription& d = descriptions[size_t(i)];
                GcAchievementDescriptionData data{NewString(d.identifier),
                                                  NewString(d.title),
                                                  nullptr,
                                                  NewString(d.achievedDescription),
                                                  NewString(d.unachievedDescription),
                                                  d.hidden ? 1 : 0,
                                                  d.maximumPoints};
                InvokeGameCenterCallback("SetAchievementDescription",
                                         [&data, i](ScriptingArguments& arguments)
                                         {
                                             arguments.AddStruct(&data);
                                             arguments.AddInt(i);
                                         });
                d.LoadImage(
                    [imagesIn, i, n](ImagePtr image, ErrorPtr imageError)
                    {
                        // Counted before the error is looked at, because a failed picture must
                        // also bring the count up to n or the trigger would not come.
                        ++*imagesIn;
                        // After an error no picture is sent and the description keeps its null
                        // image. A missing picture without an error becomes the blank one.
                        if (imageError == nullptr)
                        {
                            ScriptingObject* texture = TextureFromUIImage(image);
                            InvokeGameCenterCallback("SetAchievementDescriptionImage",
                                                     [texture, i](ScriptingArguments& arguments)
                                                     {
                                                         arguments.AddObject(texture);
                                                         arguments.AddInt(i);
                                                     });
                        }
                        if (*imagesIn == n)
                        {
                            *imagesIn = 0;
                            QueueGameCenterCallbackNoArg("TriggerAchievementDescriptionCallback");
                        }
                    });
            }
            // With no descriptions there are no picture answers to send the trigger.
            if (n == 0)
                QueueGameCenterCallbackNoArg("TriggerAchievementDescriptionCallback");
        });
}

// Loads the player's achievements, rebuilds the cache that progress reports rely on, and passes
// the records to the script as one array.
void GameCenterLoadAchievements()
{
    if (!HasKitClass(kAchievementClass))
        return;
    Achievement::LoadAchievements(
        [](std::vector<Achievement> achievements, ErrorPtr error)
        {
            std::vector<GcAchievementData> records;
            if (error != nullptr)
                Foundation::Log("Failed to load achievements %s\n", ErrorText(error));
            else
            {
                // Replaced only on success, so after a failed load reports keep working from the
                // earlier cache.
                g_AchievementCache = std::make_unique<std::map<std::string, Achievement>>();
                for (size_t i = 0; i < achievements.size(); ++i)
                {
                    const Achievement& a = achievements[i];
                    Foundation::Log("Nr %d: %s - %d - %s\n", int(i), a.identifier.c_str(), a.completed ? 1 : 0,
                                    DateText(a.lastReportedDate).c_str());
                    (*g_AchievementCache)[a.identifier] = a;
                    records.push_back(GcAchievementData{NewString(a.identifier), a.percentComplete, a.completed ? 1 : 0,
                                                        a.hidden ? 1 : 0, ToSeconds32(a.lastReportedDate)});
                }
            }
            // After an error the records are empty, but the array is still made and sent, so the
            // script is answered either way.
            ScriptingArray* array = NewRecordArray("GcAchievementData", records);
            InvokeGameCenterCallback("AchievementCallbackWrapper",
                                     [array](ScriptingArguments& arguments) { arguments.AddArray(array); });
        });
}

// Sends a progress report, loading the player's achievements first if there is no cache to compare
// with.
void GameCenterReportProgress(const char* identifier, double progress)
{
    if (!HasKitClass(kAchievementClass))
        return;
    // Copied because the kit's answer may come after the caller's text is gone; the internal call
    // passes a temporary.
    const std::string id = identifier != nullptr ? identifier : "";
    // With a cache the report goes now and the reload only refreshes the
    // cache: one answer per report.
    const bool hadCache = g_AchievementCache != nullptr;
    if (hadCache)
        ReportProgressWithCache(progress, id);
    Achievement::LoadAchievements(
        [id, progress, hadCache](std::vector<Achievement> achievements, ErrorPtr error)
        {
            if (error != nullptr)
                return;
            // Three cases: no cache yet, so build it and report; a cache from before the request,
            // so only refresh it; or a cache that another load built in the meantime, in which
            // case this report is still due and uses it.
            if (!g_AchievementCache)
                BuildAchievementCache(achievements);
            else if (hadCache)
            {
                // Merges the kit's values over the cached ones. Identifiers the kit did not list
                // keep their entries.
                for (const Achievement& achievement : achievements)
                    (*g_AchievementCache)[achievement.identifier] = achievement;
                return;
            }
            ReportProgressWithCache(progress, id);
        });
}

void GameCenterReportScore(int64_t score, const char* category)
{
    if (!HasKitClass(kScoreClass))
        return;
    // A null category is turned into an empty string, because a std::string must not be built from
    // null.
    Score made(category != nullptr ? category : "");
    made.value = score;
    made.Report([](ErrorPtr error) { QueueGameCenterCallback("ScoreCallbackWrapper", error == nullptr ? 1 : 0); });
}

void GameCenterLoadScores(const char* category)
{
    if (!HasKitClass(kLeaderboardClass))
        return;
    auto board = std::make_shared<Leaderboard>();
    board->category = category != nullptr ? category : "";
    board->timeScope = 2;
    // Start 1 and count 1, so only the first entry is asked for.
    board->range = Range{1, 1};
    // Holder 0 sends the result to the static score callback instead of a leaderboard object.
    LoadLeaderboardScores(board, 0);
}

void GameCenterShowAchievementsUI()
{
    // Ignored while the screen is already up.
    if (g_AchievementWrapper || !HasKitClass(kAchievementViewControllerClass))
        return;
    // Stored in the global before it is shown, because the finish call clears the wrapper through
    // that global.
    g_AchievementWrapper = std::make_unique<AchievementWrapper>();
    if (!g_AchievementWrapper->ShowAchievementsUI())
        g_AchievementWrapper.reset();
}

void GameCenterShowLeaderboardUI()
{
    // The null category leaves the choice of board to the screen itself.
    ShowLeaderboard(nullptr, 2);
}

void GameCenterShowSpecificLeaderboardUI(const char* identifier, int32_t timeScope)
{
    // Null becomes an empty string here, since null would mean "no category" to ShowLeaderboard
    // and the time scope would be dropped with it.
    ShowLeaderboard(identifier != nullptr ? identifier : "", timeScope);
}

void GameCenterResetAllAchievements()
{
    if (!HasKitClass(kAchievementClass))
        return;
    Achievement::ResetAchievements(
        [](ErrorPtr error) { QueueGameCenterCallback("TriggerResetAchievementCallback", error == nullptr ? 1 : 0); });
}

void GameCenterShowDefaultAchievementBanner(bool show)
{
    g_ShowCompletionBanner = show;
}

// Returns the bridge to its state before first use: signals not yet run are dropped, screens and
// holders are let go, and the next use loads the kit and builds the service again.
void ResetGameCenterService()
{
    {
        ScopedMutexLock lock(g_QueueMutex);
        g_Queue.clear();
    }
    g_AchievementCache.reset();
    g_ShowCompletionBanner = false;
    // Destroys the wrapper, and with it the screen's controller, without going through Dismiss.
    g_AchievementWrapper.reset();
    g_LeaderboardWrapper.reset();
    {
        ScopedMutexLock lock(g_LeaderboardMutex);
        // The handles are plain numbers, so clearing the map alone would leave them allocated.
        for (auto& entry : g_Leaderboards)
            ScriptingGCHandleFree(entry.second.managed);
        g_Leaderboards.clear();
    }
    std::unique_ptr<GameCenterService>& slot = ServiceSlot();
    // Frees the picture's handle through the service while it still exists. Testing the slot
    // rather than calling Get avoids creating a service just to destroy it.
    if (slot)
        slot->SetLocalUserImage(nullptr);
    slot.reset();
    // Cleared along with the handles, since HasKitClass reloads only when both the handle is null
    // and this flag is false.
    g_KitLoadTried = false;
    std::fill(std::begin(g_KitClasses), std::end(g_KitClasses), nullptr);
}

// The platform's internal calls.

static void GameCenterPlatform_Internal_Authenticate()
{
    GameCenterService::Get().Authenticate();
}
// Ties the managed method's full name to the native function. The name is plain text, so a rename
// on the managed side has to be repeated here.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate",
                             GameCenterPlatform_Internal_Authenticate)

static bool GameCenterPlatform_Internal_Authenticated()
{
    return GameCenterService::Get().IsAuthenticated();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated",
                             GameCenterPlatform_Internal_Authenticated)

static ScriptingString* GameCenterPlatform_Internal_UserName()
{
    return GameCenterService::Get().GetUserName();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName",
                             GameCenterPlatform_Internal_UserName)

static ScriptingString* GameCenterPlatform_Internal_UserID()
{
    return GameCenterService::Get().GetUserID();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID",
                             GameCenterPlatform_Internal_UserID)

static bool GameCenterPlatform_Internal_Underage()
{
    return GameCenterService::Get().IsUnderage();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage",
                             GameCenterPlatform_Internal_Underage)

static ScriptingObject* GameCenterPlatform_Internal_UserImage()
{
    return GameCenterService::Get().GetUserImage();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage",
                             GameCenterPlatform_Internal_UserImage)

static void GameCenterPlatform_Internal_LoadFriends()
{
    GameCenterService::Get().LoadFriends();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadFriends",
                             GameCenterPlatform_Internal_LoadFriends)

static void GameCenterPlatform_Internal_LoadUsers(ScriptingArray* userIds)
{
    GameCenterLoadUsers(userIds);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers",
                             GameCenterPlatform_Internal_LoadUsers)

static void GameCenterPlatform_Internal_LoadAchievementDescriptions()
{
    GameCenterLoadAchievementDescriptions();
}
VANTU_REGISTER_INTERNAL_CALL(
    "VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievementDescriptions",
    GameCenterPlatform_Internal_LoadAchievementDescriptions)

static void GameCenterPlatform_Internal_LoadAchievements()
{
    GameCenterLoadAchievements();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievements",
                             GameCenterPlatform_Internal_LoadAchievements)

static void GameCenterPlatform_Internal_ReportProgress(ScriptingStringRef id, double progress)
{
    // The UTF-8 text is a temporary that lasts until this call returns, so whatever is needed
    // later must be copied by the callee.
    GameCenterReportProgress(id.ToUTF8().c_str(), progress);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress",
                             GameCenterPlatform_Internal_ReportProgress)

static void GameCenterPlatform_Internal_ReportScore(int64_t score, ScriptingStringRef category)
{
    GameCenterReportScore(score, category.ToUTF8().c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportScore",
                             GameCenterPlatform_Internal_ReportScore)

static void GameCenterPlatform_Internal_LoadScores(ScriptingStringRef category)
{
    GameCenterLoadScores(category.ToUTF8().c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadScores",
                             GameCenterPlatform_Internal_LoadScores)

static void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    GameCenterShowAchievementsUI();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI",
                             GameCenterPlatform_Internal_ShowAchievementsUI)

static void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    GameCenterShowLeaderboardUI();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI",
                             GameCenterPlatform_Internal_ShowLeaderboardUI)

static void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(ScriptingStringRef leaderboardID, int32_t timeScope)
{
    // The converted text is not null, so the category and time scope are applied even for an empty
    // identifier.
    GameCenterShowSpecificLeaderboardUI(leaderboardID.ToUTF8().c_str(), timeScope);
}
VANTU_REGISTER_INTERNAL_CALL(
    "VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowSpecificLeaderboardUI",
    GameCenterPlatform_Internal_ShowSpecificLeaderboardUI)

static void GameCenterPlatform_Internal_ResetAllAchievements()
{
    GameCenterResetAllAchievements();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ResetAllAchievements",
                             GameCenterPlatform_Internal_ResetAllAchievements)

static void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(bool value)
{
    GameCenterShowDefaultAchievementBanner(value);
}
VANTU_REGISTER_INTERNAL_CALL(
    "VantuEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner",
    GameCenterPlatform_Internal_ShowDefaultAchievementBanner)

// The leaderboard queries.

static void GcLeaderboard_Internal_LoadScores(ScriptingObject* self, ScriptingStringRef category, int32_t from,
                                              int32_t count, int32_t playerScope, int32_t timeScope)
{
    // Without the kit's class no holder is made and the object's field stays unchanged.
    if (!HasKitClass(kLeaderboardClass))
        return;
    auto board = std::make_shared<Leaderboard>();
    board->category = category.ToUTF8();
    board->timeScope = timeScope;
    board->playerScope = playerScope;
    // The script picks the window as a first rank and a count, passed on here without a check.
    board->range = Range{from, count};
    LoadScriptLeaderboard(self, std::move(board));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores",
                             GcLeaderboard_Internal_LoadScores)

static void GcLeaderboard_Internal_LoadScoresWithUsers(ScriptingObject* self, ScriptingStringRef category,
                                                       int32_t timeScope, ScriptingArray* userIDs)
{
    if (!HasKitClass(kLeaderboardClass))
        return;
    // This board is made for a given set of players. Null entries in the array are left out, and a
    // null array gives an empty set.
    auto board = std::make_shared<Leaderboard>(StringArrayToVector(userIDs));
    board->category = category.ToUTF8();
    board->timeScope = timeScope;
    board->playerScope = 0;
    // The script has no say in the range here: it starts at 1 and asks for 10 entries.
    board->range = Range{1, 10};
    LoadScriptLeaderboard(self, std::move(board));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers",
                             GcLeaderboard_Internal_LoadScoresWithUsers)

static bool GcLeaderboard_Loading(ScriptingObject* self)
{
    intptr_t* field = LeaderboardField(self);
    // An object that has not loaded yet, or was disposed, holds 0 and is reported as not loading.
    if (field == nullptr || *field == 0)
        return false;
    // Kept through the IsLoading call, so the holder cannot be erased by another thread between
    // the lookup and its use.
    ScopedMutexLock lock(g_LeaderboardMutex);
    auto found = g_Leaderboards.find(*field);
    return found != g_Leaderboards.end() && found->second.board->IsLoading();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", GcLeaderboard_Loading)

static void GcLeaderboard_Dispose(ScriptingObject* self)
{
    // May be called for an object that never loaded or was already disposed; the zero in its field
    // makes that a no-op.
    DisposeLeaderboard(self);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", GcLeaderboard_Dispose)
