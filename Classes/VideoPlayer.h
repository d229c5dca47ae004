#pragma once

// Plays a movie into a view or into an engine texture. For the texture path
// the media kit's asset reader decodes the video track in step with the
// player's clock, and each new frame becomes a texture through the video
// sampling record. The asset's tracks load on a worker; the rest happens on
// the main thread, where the owner hears of readiness and of the movie's
// end through its delegate. Sound plays through the media kit's player.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaAssetReader.h"
#include "Platform/Media/MediaAudio.h"
#include "Platform/Media/MediaPlayer.h"
#include "Platform/VideoTexture/VideoSampling.h"

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() {}
    virtual void onPlayerDidFinishPlayingVideo() {}
};

// The view the picture path shows a player in.
class VideoPlayerView
{
public:
    ~VideoPlayerView() { player = nullptr; }
    Media::Player* player = nullptr;
};

struct VideoSize
{
    double width = 0, height = 0;
};

class VideoPlayer
{
public:
    // The observation contexts of the item's status and the player's item.
    enum ObservationContext
    {
        kItemStatusContext = 1,
        kCurrentItemContext = 2,
    };
    enum ItemStatus
    {
        kItemStatusUnknown,
        kItemStatusReadyToPlay,
        kItemStatusFailed,
    };

    explicit VideoPlayer(const Media::Clock* clock = nullptr) : m_Clock(clock) {}
    ~VideoPlayer() { unloadPlayer(); }
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // A local file: the only kind the texture path decodes.
    static bool CanPlayToTexture(const std::string& url);

    // Starts loading; false when no asset can be made for the address.
    bool loadVideo(const std::string& url);
    // A load whose completion has not run on the main queue yet.
    bool loadPending() const { return m_LoadPending; }
    bool playToView(VideoPlayerView* view);
    bool playToTexture();
    intptr_t curFrameTexture();
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    void seekTo(float seconds);
    void seekToTimestamp(double seconds);
    bool setAudioVolume(float volume);
    void unloadPlayer();
    bool readyToPlay() const { return m_PlayerReady; }
    VideoSize videoSize() const { return m_VideoSize; }
    double duration() const { return m_Duration; }
    float durationSeconds() const { return m_Duration > 0 ? float(m_Duration) : 0.0f; }
    VideoPlayerDelegate* delegate() const { return m_Delegate; }
    void setDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }

    // What the player's observers hear: the new "currentItem" (present or
    // not) or the item's new "status".
    void observeValue(ObservationContext context, bool currentItemPresent, ItemStatus status);
    void playerItemDidReachEnd();
    void audioRouteChanged();
    // The process-wide flag every observed route change sets.
    static bool AudioRouteChanged();
    static void ResetAudioRouteChangedForTests();

    Media::Player* player() const { return m_Player.get(); }
    const VideoSampling& videoSampling() const { return m_VideoSampling; }

private:
    void prepareAsset(const std::shared_ptr<Media::Asset>& asset);
    void stopObserving();
    bool play(VideoPlayerView* view);
    void prepareReader();
    void becomeReady();
    void releaseSample();

    const Media::Clock* m_Clock;
    VideoPlayerDelegate* m_Delegate = nullptr;
    std::string m_URL;
    std::shared_ptr<Media::Asset> m_Asset;
    // Completions of loads older than the current one find it gone.
    std::shared_ptr<int> m_LoadToken;
    bool m_LoadPending = false;
    bool m_Observing = false;
    bool m_HasItem = false;
    std::unique_ptr<Media::Player> m_Player;
    std::unique_ptr<Media::AssetReader> m_Reader;
    VideoTexture::PixelBuffer* m_SampleBuffer = nullptr;
    VideoSampling m_VideoSampling = {};
    double m_Duration = 0;
    double m_CurTime = 0;
    double m_CurFrameTimestamp = 0;
    double m_LastFrameTimestamp = 0;
    VideoSize m_VideoSize;
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
};
