#pragma once

// A movie at a file path or an http(s) address, whose "tracks" and
// "playable" values load on a worker thread; the completion runs on the
// shell's main queue, where everything else of the asset is read.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Media
{
class AudioTrackReader;

enum class KeyStatus
{
    kUnknown,
    kLoading,
    kLoaded,
    kFailed,
};

class Asset : public std::enable_shared_from_this<Asset>
{
public:
    // A path, a file:// URL or an http(s) address; null for anything else.
    // maxSide is the largest texture side (frames beyond it do not load).
    static std::shared_ptr<Asset> Create(const std::string& url, uint32_t maxSide);
    ~Asset();
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    const std::string& URL() const { return m_URL; }
    bool IsFileURL() const { return m_IsFile; }
    // The file's path (a file URL without its scheme); empty for an address.
    const std::string& FilePath() const { return m_Path; }

    // Loads "tracks" (the container and its tracks open) and "playable" (a
    // first frame, or a first sound without video, decodes). Once only.
    void LoadValuesAsynchronously(std::function<void()> completion);
    // The status of "tracks" or "playable" (anything else is unknown), with
    // the error of a failed load.
    KeyStatus StatusOfValue(const char* key, std::string* error = nullptr) const;
    bool IsPlayable() const;
    bool HasVideoTrack() const;
    uint32_t NaturalWidth() const;
    uint32_t NaturalHeight() const;
    double Duration() const;
    bool HasAudioTrack() const;
    // The opened audio track, handed to the player once.
    std::unique_ptr<AudioTrackReader> TakeAudioTrack();

private:
    Asset(const std::string& url, uint32_t maxSide);
    void Load();

    const std::string m_URL;
    std::string m_Path;
    bool m_IsFile = false;
    const uint32_t m_MaxSide;
    mutable std::mutex m_Lock;
    bool m_Started = false;
    KeyStatus m_Tracks = KeyStatus::kUnknown;
    KeyStatus m_Playable = KeyStatus::kUnknown;
    std::string m_TracksError;
    bool m_IsPlayable = false;
    bool m_HasVideo = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    double m_Duration = 0;
    bool m_HasAudio = false;
    std::unique_ptr<AudioTrackReader> m_Audio;
};
}  // namespace Media
