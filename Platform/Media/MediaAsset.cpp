/*
 * Loads a movie's properties on a worker thread and reports back on the main queue. Create checks
 * the address, LoadValuesAsynchronously starts one thread per asset, and Load opens the movie and
 * tries a first sample without holding the asset's lock, then publishes all results under it. The
 * getters take the same lock, so they can be called during a load. A registry keeps each thread
 * until its completion joins it, or until exit.
 */
#include "Platform/Media/MediaAsset.h"

#include <cstring>
#include <map>
#include <thread>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Media/MediaAssetReader.h"
#include "Platform/Media/MediaAudio.h"
#include "Platform/Media/MediaInput.h"

namespace Media
{
namespace
{
// The loading threads not joined yet; any left at exit are joined then.
struct LoaderRegistry
{
    std::mutex lock;
    std::map<unsigned, std::thread> threads;
    unsigned next = 0;
    // Destroying a std::thread that is still joinable terminates the process, so leftovers must be
    // joined here.
    ~LoaderRegistry()
    {
        for (auto& entry : threads)
            if (entry.second.joinable())
                entry.second.join();
    }
};

LoaderRegistry& Loaders()
{
    static LoaderRegistry registry;
    return registry;
}

void JoinLoader(unsigned id)
{
    std::thread loader;
    {
        LoaderRegistry& loaders = Loaders();
        std::lock_guard<std::mutex> lock(loaders.lock);
        auto found = loaders.threads.find(id);
        if (found == loaders.threads.end())
            return;
        // Moved out under the lock but joined after it is released, so waiting for one loader does
        // not block others from starting or finishing.
        loader = std::move(found->second);
        loaders.threads.erase(found);
    }
    if (loader.joinable())
        loader.join();
}
}  // namespace

std::shared_ptr<Asset> Asset::Create(const std::string& url, uint32_t maxSide)
{
    if (url.empty())
        return nullptr;
    const bool network = Internal::IsNetworkAddress(url);
    if (!network && url.find("://") != std::string::npos && url.compare(0, 7, "file://") != 0)
        return nullptr;
    // The asset must be owned by a shared_ptr, because loading calls shared_from_this.
    return std::shared_ptr<Asset>(new Asset(url, maxSide));
}

Asset::Asset(const std::string& url, uint32_t maxSide) : m_URL(url), m_MaxSide(maxSide)
{
    m_IsFile = !Internal::IsNetworkAddress(url);
    if (m_IsFile)
        m_Path = url.compare(0, 7, "file://") == 0 ? url.substr(7) : url;
}

Asset::~Asset() = default;

void Asset::LoadValuesAsynchronously(std::function<void()> completion)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // One load per asset: a later call returns here and its completion is not called.
        if (m_Started)
            return;
        m_Started = true;
        m_Tracks = m_Playable = KeyStatus::kLoading;
    }
    // The worker keeps the asset alive until its completion is queued; the
    // completion joins it first, so no loader outlives what it reported to.
    std::shared_ptr<Asset> self = shared_from_this();
    LoaderRegistry& loaders = Loaders();
    // Held until the thread is stored. A fast loader's completion calls JoinLoader, which takes
    // this lock and so cannot look for the id before it is in the map.
    std::lock_guard<std::mutex> lock(loaders.lock);
    const unsigned id = ++loaders.next;
    loaders.threads[id] = std::thread(
        [self, id, completion = std::move(completion)]() mutable
        {
            self->Load();
            Foundation::DispatchToMainQueue(
                [id, completion = std::move(completion)]
                {
                    JoinLoader(id);
                    if (completion)
                        completion();
                });
        });
}

void Asset::Load()
{
    // The readers are local to this thread, so slow opening and decoding need no lock.
    AssetReader video(m_MaxSide);
    const bool videoOpened = m_IsFile ? video.OpenFile(m_Path.c_str()) : video.OpenURL(m_URL.c_str());
    auto audio = std::make_unique<AudioTrackReader>();
    // Without a video track the sound alone makes the movie; a track in a
    // format nothing decodes still loads, but the movie cannot be played.
    const bool noVideo = !videoOpened && video.Error() == "The movie has no video track.";
    // These two tests compare the reader's exact error text, so rewording a message there changes
    // which branch is taken here.
    const bool undecodable = !videoOpened && video.Error() == "The movie's video format cannot be decoded.";
    const bool audioOpened = (videoOpened || noVideo) && audio->Open(m_IsFile ? m_Path : m_URL);

    bool playable = false;
    if (videoOpened)
    {
        VideoSample first;
        // Playable means that a first frame really came out, not just that the file opened.
        playable = video.StartReading() && video.CopyNextSample(&first);
    }
    else if (audioOpened)
    {
        std::vector<float> first;
        // The trial read moves the position, so the reader is rewound before anyone takes it.
        playable = audio->ReadChunk(&first) > 0 && audio->Seek(0);
    }

    std::lock_guard<std::mutex> lock(m_Lock);
    // Counts as loaded with a video track, but returns before size, duration or the playable flag
    // are set.
    if (undecodable)
    {
        m_Tracks = m_Playable = KeyStatus::kLoaded;
        m_HasVideo = true;
        return;
    }
    // Any other video error fails the load, and so does a movie with neither a picture nor usable
    // sound.
    if (!videoOpened && !(noVideo && audioOpened))
    {
        m_Tracks = m_Playable = KeyStatus::kFailed;
        m_TracksError = video.Error();
        return;
    }
    m_Tracks = KeyStatus::kLoaded;
    m_Playable = KeyStatus::kLoaded;
    m_IsPlayable = playable;
    m_HasVideo = videoOpened;
    m_Width = videoOpened ? video.NaturalWidth() : 0;
    m_Height = videoOpened ? video.NaturalHeight() : 0;
    // The video's length wins when there are both. The audio reader is asked here, before it is
    // moved away below.
    m_Duration = videoOpened ? video.Duration() : audio->Duration();
    m_HasAudio = audioOpened;
    if (audioOpened)
        m_Audio = std::move(audio);
}

// Knows just "tracks" and "playable"; another key or a null one gives kUnknown. The error is
// written on every call, and is empty unless the status is kFailed.
KeyStatus Asset::StatusOfValue(const char* key, std::string* error) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    KeyStatus status = KeyStatus::kUnknown;
    if (key && strcmp(key, "tracks") == 0)
        status = m_Tracks;
    else if (key && strcmp(key, "playable") == 0)
        status = m_Playable;
    if (error)
        *error = status == KeyStatus::kFailed ? m_TracksError : std::string();
    return status;
}

// False may also mean that loading has not finished; StatusOfValue tells the two apart.
bool Asset::IsPlayable() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_IsPlayable;
}

bool Asset::HasVideoTrack() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_HasVideo;
}

uint32_t Asset::NaturalWidth() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Width;
}

uint32_t Asset::NaturalHeight() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Height;
}

double Asset::Duration() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Duration;
}

bool Asset::HasAudioTrack() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Stays true after TakeAudioTrack: it describes the movie, not whether the reader is still
    // here.
    return m_HasAudio;
}

std::unique_ptr<AudioTrackReader> Asset::TakeAudioTrack()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Hands the reader over once. A second call, or one before loading ends, returns null.
    return std::move(m_Audio);
}
}  // namespace Media
