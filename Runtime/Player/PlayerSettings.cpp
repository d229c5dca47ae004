/*
 * Holds the player's build-time options as one manager object, moves them to and from stored data,
 * and answers the questions other code asks about them. One templated Transfer serves reading and
 * writing, so its call order is the stored layout, and field renames registered at class
 * initialisation let data with older field names reach the same members. The free accessors look
 * the object up in the manager table on each call, so they also work before it exists, apart from
 * the one that returns a reference. The active colour space runs from the stored choice through a
 * check of the device's abilities to a provider object, which runtime start registers and runtime
 * clean-up removes. The default cursor is installed from two places, after a load and after class
 * initialisation, because the settings and the graphics device may appear in either order.
 */
#include "Runtime/Player/PlayerSettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/CursorState.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// The stored order is the order of these calls, not that of the struct, where others comes first.
// Copying the struct as a block would therefore put each flag in the wrong place. The closing
// Align belongs to this record, so whoever transfers it needs no Align of its own.
template <class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others");
    transfer.Align();
}

// Strings and object references are left out of the list because they construct themselves empty,
// and the aspect ratios take their true defaults from the struct. A new int, bool or enum member
// must be added here, since without an initialiser it would hold an indeterminate value until a
// transfer filled it.
PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      AndroidProfiler(false),
      defaultScreenOrientation(4),
      targetDevice(2),
      targetGlesGraphics(-1),
      targetIOSGraphics(-1),
      targetResolution(0),
      accelerometerFrequency(60),
      cursorHotspot(0.0f, 0.0f),
      m_ReservedFlag(true),
      defaultScreenWidth(1024),
      defaultScreenHeight(768),
      defaultScreenWidthWeb(960),
      defaultScreenHeightWeb(600),
      m_RenderingPath(1),
      m_MobileRenderingPath(1),
      m_ActiveColorSpace(0),
      m_MTRendering(true),
      m_MobileMTRendering(false),
      m_UseDX11(true),
      m_Stereoscopic3D(false),
      iosShowActivityIndicatorOnLoading(-1),
      androidShowActivityIndicatorOnLoading(-1),
      iosAppInBackgroundBehavior(0),
      displayResolutionDialog(1),
      allowedAutorotateToPortrait(true),
      allowedAutorotateToPortraitUpsideDown(true),
      allowedAutorotateToLandscapeRight(true),
      allowedAutorotateToLandscapeLeft(true),
      useOSAutorotation(true),
      use32BitDisplayBuffer(true),
      disableDepthAndStencilBuffers(false),
      defaultIsFullScreen(true),
      defaultIsNativeResolution(true),
      runInBackground(false),
      captureSingleScreen(false),
      overrideIPodMusic(false),
      prepareIOSForRecording(false),
      submitAnalytics(true),
      usePlayerLog(true),
      bakeCollisionMeshes(false),
      forceSingleInstance(false),
      resizableWindow(false),
      useMacAppStoreValidation(false),
      gpuSkinning(false),
      xboxPIXTextureCapture(false),
      xboxEnableAvatar(false),
      xboxEnableKinect(false),
      xboxEnableKinectAutoTracking(false),
      xboxEnableFitness(false),
      visibleInBackground(false),
      macFullscreenMode(2),
      d3d9FullscreenMode(1),
      d3d11FullscreenMode(1),
      xboxSpeechDB(0),
      xboxEnableHeadOrientation(false),
      xboxEnableGuest(false),
      xboxOneResolution(0),
      videoMemoryForVertexBuffers(0),
      psp2PowerMode(0),
      psp2AcquireBGM(true),
      bundleIdentifier("com.Company.ProductName"),
      bundleVersion("1.0"),
      preloadedAssets(label),
      metroEnableIndependentInputSource(false),
      metroEnableLowLatencyPresentationAPI(false),
      xboxOneDisableKinectGpuReservation(false)
{
}

// One body for every kind. The three normalised members are converted right
// after their own transfer whatever the kind: a read converts the stored
// value, a write stores the value as it was and converts the object after.
// The name of the unnamed flag after the hotspot is part of the data format;
// it is listed with the data tool's notes on the settings managers.
template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    // The manager bases store nothing.
    transfer.SetVersion(6);
    // From here on the position of each Transfer and Align call is part of the layout. Moving,
    // adding or dropping one changes where the later fields are found, for reading and writing
    // alike.
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetGlesGraphics, "targetGlesGraphics");
    // 0 becomes -1, the constructor's default, so later code meets one value instead of two. Other
    // values pass unchanged: 2 stays 2.
    if (targetGlesGraphics == 0)
        targetGlesGraphics = -1;
    transfer.Transfer(targetIOSGraphics, "targetIOSGraphics");
    if (targetIOSGraphics == 9000)
        targetIOSGraphics = 4;
    transfer.Transfer(targetResolution, "targetResolution");
    // The else matters to a reader more than to the result: 2 turns into 0 and 1 into 6, and
    // neither result is itself an input. The same holds for the two conversions above, so passing
    // an already converted object through again changes nothing.
    if (targetResolution == 2)
        targetResolution = 0;
    else if (targetResolution == 1)
        targetResolution = 6;
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Align();
    transfer.Transfer(productName, "productName");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Align();
    transfer.Transfer(defaultCursor, "defaultCursor");
    Vector2fField hotspot{cursorHotspot};
    transfer.Transfer(hotspot, "cursorHotspot", 0x200000);
    transfer.Transfer(m_ReservedFlag, "m_ReservedFlag");
    transfer.Align();
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    // Four flags go out back to back and share the one Align after them. An Align between them
    // would move everything that follows.
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_UseDX11, "m_UseDX11");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    // These seven flags follow the last integer directly and are aligned only once the seventh is
    // through.
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    // The longest run of flags, nineteen of them before a single Align. A flag added in the middle
    // shifts the ones behind it.
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // The stored names of this field and the next contain spaces and differ from the member names.
    // Replacing them with the member names would stop data matched by field name from finding
    // them.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(useMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Align();
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    // Runs AspectRatios::Transfer, which ends with its own Align, so the string after it can start
    // at once.
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Align();
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Align();
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
}

// The bodies of both Transfer templates live in this source file alone, so the virtual entry
// points that call them for each kind of transfer have to be produced here too.
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(PlayerSettings)

bool PlayerSettings::GetAutorotationAllowed(int index) const
{
    // An index such as 4 is logged as an error before false comes back. The function of the same
    // name that works on PlayerOptions gives the same answers but stays silent in that case.
    switch (index)
    {
        case 0:
            return allowedAutorotateToPortrait;
        case 1:
            return allowedAutorotateToPortraitUpsideDown;
        case 2:
            return allowedAutorotateToLandscapeRight;
        case 3:
            return allowedAutorotateToLandscapeLeft;
        default:
            ErrorString("orientation out of range");
            return false;
    }
}

// Only the answer falls back, not the setting: with 1 stored and no sRGB textures this gives 0,
// while GetActiveColorSpace on the same object still gives 1 and a save still writes 1.
int PlayerSettings::GetValidatedColorSpace() const
{
    return GetGraphicsCaps().hasSRGBTextures ? m_ActiveColorSpace : 0;
}

// Pulls out-of-range values to the nearest end: a rendering path of 5 becomes 3 and -1 becomes 0,
// a colour space of 2 becomes 1. SetActiveColorSpace does not limit its argument, so a value set
// that way stays as given until this runs. The free GetActiveColorSpace casts the number straight
// to the enum and relies on this range.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 3);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

void PlayerSettings::InstallDefaultCursor() const
{
    // Assigning to a plain pointer resolves the reference, so the lookup happens at each install
    // and follows whatever the reference names at that time. The result may be null and is passed
    // on as such.
    Texture2D* texture = defaultCursor;
    SetDefaultCursor(texture, cursorHotspot.x, cursorHotspot.y);
}

// A load that ends before there is a graphics device installs nothing; PostInitializeClass makes
// the same call for settings already present by then. Any mode other than 1 and 2 does no more
// than the base class.
void PlayerSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Only a load from data (modes 1 and 2) brings a new cursor, and only a
    // device can show one.
    if ((mode == 1 || mode == 2) && IsGfxDevicePresent())
        InstallDefaultCursor();
}

// In each call the second argument is a name found only in older data and the third is the name
// used today. The third must match the string given in Transfer exactly, so renaming a field there
// means changing it here as well.
void PlayerSettings::InitializeClass()
{
    RegisterFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterFieldRename("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterFieldRename("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterFieldRename("PlayerSettings", "enableHWStatistics", "submitAnalytics");
}

// With no settings in the table yet there is nothing to install, and the later load does it
// through OnAfterLoad.
void PlayerSettings::PostInitializeClass()
{
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->InstallDefaultCursor();
}

PlayerSettings* GetPlayerSettingsPtr()
{
    // The slot is asked for together with the class ID, which is what the unchecked downcast rests
    // on.
    return static_cast<PlayerSettings*>(GetManagerSlotOfClass(kPlayerSettingsSlot, ClassID(PlayerSettings)));
}

// Dereferences without a test, so the caller must know that the manager exists. Code that can run
// earlier has to use GetPlayerSettingsPtr and handle null.
PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

ColorSpace GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // A separate value keeps "no settings yet" apart from gamma, which is a real answer. The cast
    // below needs the enum to number gamma 0 and linear 1, as the settings do.
    if (settings == nullptr)
        return kUninitializedColorSpace;
    return (ColorSpace)settings->GetValidatedColorSpace();
}

namespace
{
// Shaders convert gamma colours when the project works in linear space.
struct PlayerColorSpaceProvider : IActiveColorSpaceProvider
{
    // The leading :: picks the free function, not the PlayerSettings member of that name, so
    // shaders get the device-checked value. It is evaluated on each call, which is why the
    // provider can be registered before the settings exist: until then it reports the
    // uninitialised value.
    int ProvideColorSpace() override { return ::GetActiveColorSpace(); }
};
// The interface registry is given this object's address, so it has static storage and outlives the
// registration.
PlayerColorSpaceProvider s_ColorSpaceProvider;

void RegisterColorSpaceProvider()
{
    SetModuleInterface<IActiveColorSpaceProvider>(&s_ColorSpaceProvider);
}
void UnregisterColorSpaceProvider()
{
    SetModuleInterface<IActiveColorSpaceProvider>(nullptr);
}
// Constructing this static object enters the pair in the init and cleanup registry.
// PlayerInitRuntime then runs the first function through ExecuteInitCallbacks, and
// PlayerCleanupRuntime the second.
RegisterRuntimeInitializeAndCleanup s_ColorSpaceRegistration(RegisterColorSpaceProvider, UnregisterColorSpaceProvider);
}  // namespace

VANTU_IMPLEMENT_OBJECT_CLASS(PlayerSettings, "PlayerSettings")

VANTU_CORE_CLASS_REGISTRATION(PlayerSettings)
{
    RegisterClassCallbacks(ClassID(PlayerSettings), &PlayerSettings::RegisterClassRecord,
                           &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass, nullptr);
}
