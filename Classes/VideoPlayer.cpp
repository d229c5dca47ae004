/*
 * Plays a video either into a view or as a series of textures. loadVideo starts an asynchronous
 * load, prepareAsset then sets up the player, and playback is possible once both the asset and the
 * current item have been reported ready. For textures, the player supplies the clock while a
 * separate reader decodes the pictures, and curFrameTexture reads ahead until the pictures catch
 * up with that clock. unloadPlayer drops any pending load and returns the playback state to its
 * beginning.
 */
#include "Classes/VideoPlayer.h"

#include <cmath>
#include <cstring>

#include "Classes/VantuVideoTextureCaches.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Shared by all players. Once a route change sets it, it stays set until
// ResetAudioRouteChangedForTests clears it.
bool gAudioRouteChanged = false;

void ReportError(const char* category, const std::string& text)
{
    PrintConsole("[%s]Error: %s\n", category, text.c_str());
}

// A plain path without a scheme counts as a file. So does an empty string, which is why
// CanPlayToTexture tests for that itself.
bool IsFileURL(const std::string& url)
{
    return url.find("://") == std::string::npos || url.compare(0, 7, "file://") == 0;
}

uint32_t LargestTexture()
{
    const int largest = GetGraphicsCaps().maxTextureSize;
    // A zero or negative limit becomes 0, since a negative number would turn into a huge unsigned
    // one.
    return largest > 0 ? uint32_t(largest) : 0;
}
}  // namespace

bool VideoPlayer::CanPlayToTexture(const std::string& url)
{
    return !url.empty() && IsFileURL(url);
}

bool VideoPlayer::AudioRouteChanged()
{
    return gAudioRouteChanged;
}

void VideoPlayer::ResetAudioRouteChangedForTests()
{
    gAudioRouteChanged = false;
}

// True means only that loading has begun; readiness is told later through the delegate. If no
// asset can be created, the state of the previous video is left untouched.
bool VideoPlayer::loadVideo(const std::string& url)
{
    std::shared_ptr<Media::Asset> asset = Media::Asset::Create(url, LargestTexture());
    if (!asset)
        return false;
    m_URL = url;
    // A new token expires the one of an earlier load, so a late completion of that load is
    // dropped. unloadPlayer resets the token for the same reason.
    m_LoadToken = std::make_shared<int>(0);
    m_LoadPending = true;
    std::weak_ptr<int> token = m_LoadToken;
    asset->LoadValuesAsynchronously(
        [this, token, asset]
        {
            if (token.expired())
                return;
            m_LoadPending = false;
            prepareAsset(asset);
        });
    return true;
}

void VideoPlayer::prepareAsset(const std::shared_ptr<Media::Asset>& asset)
{
    // A failed key or an unplayable asset returns before anything is replaced, so an earlier item
    // stays as it was.
    for (const char* key : {"tracks", "playable"})
    {
        std::string error;
        if (asset->StatusOfValue(key, &error) == Media::KeyStatus::kFailed)
        {
            ReportError("prepareAsset", error);
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        ReportError("prepareAsset", "Item cannot be played");
        return;
    }
    // Removes the earlier item's end observer before a new one is added below, so that one ending
    // is not reported twice.
    if (m_HasItem)
    {
        Foundation::NotificationCenter::Default().RemoveObserver(this, Media::kPlayerItemDidPlayToEndTimeNotification);
        m_HasItem = false;
    }
    m_Asset = asset;
    m_HasItem = true;
    observeValue(kItemStatusContext, false, kItemStatusUnknown);
    // The player, the audio session and the route observer are set up once and kept for later
    // items. Loading the URL that is already current just seeks back to 0.
    if (!m_Player)
    {
        // The player starts with the item, so its first "currentItem" is there.
        m_Player = std::make_unique<Media::Player>(m_Clock);
        m_Player->ReplaceCurrentItem(m_URL, asset->Duration(), asset->TakeAudioTrack());
        observeValue(kCurrentItemContext, true, kItemStatusUnknown);
        Media::SetAudioSessionActive(true);
        Foundation::NotificationCenter::Default().AddObserver(
            this, Media::kAudioSessionRouteChangeNotification, nullptr,
            [this](const Foundation::Notification&) { audioRouteChanged(); });
    }
    else if (m_Player->CurrentItem() != m_URL)
        m_Player->ReplaceCurrentItem(m_URL, asset->Duration(), asset->TakeAudioTrack());
    else
        m_Player->Seek(0);
    Foundation::NotificationCenter::Default().AddObserver(
        this, Media::kPlayerItemDidPlayToEndTimeNotification, m_Player.get(),
        [this](const Foundation::Notification&) { playerItemDidReachEnd(); });
    m_Observing = true;
    // Comes last because it can call the delegate, which may start playback at once. On a first
    // load the current item has already set m_ItemReady, so this call completes the pair and leads
    // to becomeReady.
    observeValue(kItemStatusContext, false, kItemStatusReadyToPlay);
}

// The two reports may come in either order: each sets its own flag, and the one that finds the
// other flag set calls becomeReady. An unknown status changes nothing.
void VideoPlayer::observeValue(ObservationContext context, bool currentItemPresent, ItemStatus status)
{
    if (context == kCurrentItemContext)
    {
        if (currentItemPresent)
        {
            m_ItemReady = true;
            if (m_AssetReady)
                becomeReady();
        }
    }
    else if (context == kItemStatusContext)
    {
        if (status == kItemStatusReadyToPlay)
        {
            if (m_Asset)
            {
                if (m_Asset->HasVideoTrack())
                    m_VideoSize = VideoSize{double(m_Asset->NaturalWidth()), double(m_Asset->NaturalHeight())};
                m_Duration = m_Asset->Duration();
            }
            m_AssetReady = true;
            if (m_ItemReady)
                becomeReady();
        }
        else if (status == kItemStatusFailed)
            ReportError("prepareAsset", "The item could not be played.");
    }
}

void VideoPlayer::becomeReady()
{
    // Set before the delegate is called, so that play succeeds from within onPlayerReady.
    m_PlayerReady = true;
    if (m_Delegate)
        m_Delegate->onPlayerReady();
}

void VideoPlayer::playerItemDidReachEnd()
{
    if (m_Delegate)
        m_Delegate->onPlayerDidFinishPlayingVideo();
}

void VideoPlayer::audioRouteChanged()
{
    gAudioRouteChanged = true;
}

bool VideoPlayer::playToView(VideoPlayerView* view)
{
    return play(view);
}

bool VideoPlayer::playToTexture()
{
    return play(nullptr);
}

// A null view selects texture playback. The player starts even if no reader could be set up;
// curFrameTexture then returns 0.
bool VideoPlayer::play(VideoPlayerView* view)
{
    if (!m_PlayerReady)
        return false;
    if (view)
        view->player = m_Player.get();
    else
        prepareReader();
    m_LastFrameTimestamp = m_CurFrameTimestamp = 0;
    m_Player->Play();
    return true;
}

void VideoPlayer::releaseSample()
{
    if (m_SampleBuffer)
        m_SampleBuffer->Release();
    m_SampleBuffer = nullptr;
}

void VideoPlayer::prepareReader()
{
    if (!m_PlayerReady)
        return;
    if (m_Reader)
        m_Reader->CancelReading();
    m_Reader.reset();
    if (!m_Asset || !m_Asset->IsFileURL())
    {
        ReportError("prepareReader", "non-file url. no video to texture.");
        return;
    }
    m_Reader = std::make_unique<Media::AssetReader>(LargestTexture());
    if (!m_Reader->OpenFile(m_Asset->FilePath().c_str()))
        ReportError("prepareReader", m_Reader->Error());
    if (!m_Reader->StartReading(0, m_Duration))
    {
        ReportError("prepareReader", m_Reader->Error());
        m_Reader.reset();
        return;
    }
    // Drops the last picture and its textures, so that the new run does not begin with a frame of
    // the old one.
    releaseSample();
    VideoSamplingRelease(&m_VideoSampling);
    VideoSamplingInit(&m_VideoSampling);
}

intptr_t VideoPlayer::curFrameTexture()
{
    if (!m_Reader)
        return 0;
    const intptr_t kept = VideoSamplingLastTexture(&m_VideoSampling);
    const double time = m_Player ? m_Player->CurrentTime() : 0;
    if (gAudioRouteChanged && m_Player && m_Player->Rate() == 0)
        m_Player->SetRate(1);
    // An unchanged clock needs no new picture, so repeated calls within one moment cost no
    // decoding.
    if (time == m_CurTime || m_Reader->Status() != Media::ReaderStatus::kReading)
        return kept;
    m_CurTime = time;
    // Reads until a sample lies past the clock. With samples at 0, 0.033 and 0.067 and the clock
    // at 0.05, it stops at 0.067; a call at 0.06 then reads nothing and returns the kept texture.
    while (m_Reader->Status() == Media::ReaderStatus::kReading && !(m_CurFrameTimestamp > m_CurTime))
    {
        releaseSample();
        Media::VideoSample sample;
        VideoTexture::PixelBuffer* buffer = nullptr;
        if (m_Reader->CopyNextSample(&sample))
            buffer = VantuCreateVideoPixelBuffer(int(sample.width), int(sample.height));
        // Reached at the end of the video as well as on failure; only a failed reader is reported.
        if (!buffer)
        {
            if (m_Reader->Status() == Media::ReaderStatus::kFailed)
                ReportError("prepareReader", m_Reader->Error());
            releaseSample();
            VideoSamplingRelease(&m_VideoSampling);
            return 0;
        }
        buffer->Lock(VideoTexture::kLockReadWrite);
        uint8_t* bytes = buffer->BaseAddress();
        // Copied row by row because the two row strides may differ; each pixel takes 4 bytes.
        for (uint32_t y = 0; y < sample.height; ++y)
            memcpy(bytes + y * buffer->BytesPerRow(), sample.bgra + y * sample.bytesPerRow, size_t(sample.width) * 4);
        buffer->Unlock(VideoTexture::kLockReadWrite);
        m_SampleBuffer = buffer;
        m_CurFrameTimestamp = sample.presentationTime;
    }
    // Passes only a sample newer than the last one shown, so the same picture is not sampled
    // twice.
    if (!(m_LastFrameTimestamp < m_CurFrameTimestamp) || !m_SampleBuffer)
        return kept;
    m_LastFrameTimestamp = m_CurFrameTimestamp;
    int width = 0, height = 0;
    const intptr_t texture = VideoSamplingSample(&m_VideoSampling, m_SampleBuffer, &width, &height);
    m_VideoSize = VideoSize{double(width), double(height)};
    return texture;
}

bool VideoPlayer::isPlaying() const
{
    return m_PlayerReady && m_Player && m_Player->Rate() != 0;
}

void VideoPlayer::pause()
{
    // m_PlayerReady is set only after the player exists, so no separate null test is needed here
    // or in resume.
    if (m_PlayerReady && m_Player->Rate() != 0)
        m_Player->Pause();
}

void VideoPlayer::resume()
{
    if (m_PlayerReady && m_Player->Rate() == 0)
        m_Player->Play();
}

void VideoPlayer::rewind()
{
    seekToTimestamp(0);
}

void VideoPlayer::seekTo(float seconds)
{
    // Whole seconds, rounded to the nearest.
    seekToTimestamp(std::round(double(seconds)));
}

// Frame timestamps move with the clock. After a forward seek, curFrameTexture reads through the
// samples in between until one lies past the new time.
void VideoPlayer::seekToTimestamp(double seconds)
{
    if (m_Player)
        m_Player->Seek(seconds);
    m_LastFrameTimestamp = m_CurFrameTimestamp = seconds;
}

bool VideoPlayer::setAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    m_Player->SetVolume(volume);
    return true;
}

// Removes the end and route observers in one call.
void VideoPlayer::stopObserving()
{
    if (m_Observing)
        Foundation::NotificationCenter::Default().RemoveObserver(this);
    m_Observing = false;
}

void VideoPlayer::unloadPlayer()
{
    m_LoadToken.reset();
    m_LoadPending = false;
    // Observers go while the player still exists, since the end observer was registered with its
    // pointer.
    stopObserving();
    releaseSample();
    VideoSamplingRelease(&m_VideoSampling);
    if (m_Reader)
        m_Reader->CancelReading();
    m_Reader.reset();
    if (m_Player)
    {
        m_Player->Pause();
        m_Player.reset();
    }
    m_HasItem = false;
    m_Asset.reset();
    m_VideoSize = VideoSize();
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = 0;
    // With the flags cleared, play and setAudioVolume return false until another load completes.
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}
