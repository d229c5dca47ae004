#pragma once

#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Vector2.h"

class Texture2D;

// The aspect ratios a standalone player may offer. Held as Others, 4:3, 5:4,
// 16:10, 16:9; stored with Others last.
struct AspectRatios
{
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The player options chosen when the content was built: the manager in slot 0
// of the manager table. The stored layout is shared by every platform's
// player, so it keeps the fields of other platforms too: reading and writing
// keeps the data even where this player does not act on it. The constructor
// alone gives the defaults.
class PlayerSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, PlayerSettings)

public:
    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void PostInitializeClass();

    // Index 0 portrait, 1 portrait upside down, 2 landscape right, 3
    // landscape left; any other index is an error and gives false.
    bool GetAutorotationAllowed(int index) const;
    // 0 gamma, 1 linear; stored values outside that are clamped by CheckConsistency.
    int GetActiveColorSpace() const { return m_ActiveColorSpace; }
    void SetActiveColorSpace(int colorSpace) { m_ActiveColorSpace = colorSpace; }
    // The chosen colour space when the device can render in sRGB, else gamma.
    int GetValidatedColorSpace() const;
    int GetMobileRenderingPath() const { return m_MobileRenderingPath; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }

    // Hands the default cursor texture and its hotspot to the cursor record;
    // a reference to nothing leaves the cursor as it is.
    void InstallDefaultCursor() const;

    // The stored members, in stored order. Names follow the stored field names.
    bool AndroidProfiler;
    int defaultScreenOrientation;
    int targetDevice;
    int targetGlesGraphics;
    int targetIOSGraphics;
    int targetResolution;
    int accelerometerFrequency;
    std::string companyName;
    std::string productName;
    std::string cloudProjectId;
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot;
    bool m_ReservedFlag;
    int defaultScreenWidth;
    int defaultScreenHeight;
    int defaultScreenWidthWeb;
    int defaultScreenHeightWeb;
    int m_RenderingPath;
    int m_MobileRenderingPath;
    int m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    bool m_UseDX11;
    bool m_Stereoscopic3D;
    int iosShowActivityIndicatorOnLoading;
    int androidShowActivityIndicatorOnLoading;
    int iosAppInBackgroundBehavior;
    int displayResolutionDialog;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;
    bool prepareIOSForRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool useMacAppStoreValidation;
    bool gpuSkinning;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    int macFullscreenMode;
    int d3d9FullscreenMode;
    int d3d11FullscreenMode;
    unsigned int xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    int xboxOneResolution;
    PPtr<Texture2D> ps3SplashScreen;
    int videoMemoryForVertexBuffers;
    int psp2PowerMode;
    bool psp2AcquireBGM;
    AspectRatios m_SupportedAspectRatios;
    std::string bundleIdentifier;
    std::string bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    bool metroEnableIndependentInputSource;
    bool metroEnableLowLatencyPresentationAPI;
    bool xboxOneDisableKinectGpuReservation;
};

// The manager-table slot 0 object; GetPlayerSettingsPtr is null before the
// global managers exist.
PlayerSettings& GetPlayerSettings();
PlayerSettings* GetPlayerSettingsPtr();

// The colour space the player renders in: the player settings' choice when the
// device can render in linear space, gamma when it cannot, and uninitialised
// while there are no player settings yet.
ColorSpace GetActiveColorSpace();
