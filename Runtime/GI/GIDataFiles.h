#pragma once

#include <cstdint>
#include <string>

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Utilities/Hash128.h"

class FileAccessor;

// The extensions of the GI data kinds. The platform-specific kinds carry
// the platform name after a dot (GetGIPlatformName).
extern const char* const kGIInputWorkspaceExtension;   // "giw"
extern const char* const kGIVisibilityExtension;       // "giv"
extern const char* const kGISystemCoreExtension;       // "gis"
extern const char* const kGIAlbedoWorkspaceExtension;  // "gia"
extern const char* const kGINormalTextureExtension;    // "gin"
extern const char* const kGIChartMapExtension;         // "gic"
extern const char* const kGIProbeSetCoreExtension;     // "gip"

// The loaders' flags for each kind.
enum
{
    kGIAlbedoWorkspaceLoadFlags = 1,
    kGIInputWorkspaceLoadFlags = 4,
    kGISystemCoreLoadFlags = 0,
    kGIProbeSetCoreLoadFlags = 0x1f,
};

// "ab/abcd...ef.ext": the hash's first two hex digits, a slash, the 32 hex
// digits of its bytes in memory order, a dot and the extension.
std::string GetGIFileName(const Hash128& hash, const char* extension);
// One platform serves every index.
const char* GetGIPlatformName(int index);
// The kind's extension with the platform name: "giw.cpu".
std::string GetGIPlatformExtension(const char* kind);
// folder/name, made absolute when no handler calls the folder absolute.
std::string GetGIFilePath(const std::string& folder, const std::string& name);
// Opens folder/name for reading; for a folder in an archive ("archive:/")
// also the archive's "Lightmaps" folder two levels up. Logs the file name
// when neither opens.
bool OpenGIFile(FileAccessor& accessor, const std::string& folder, const std::string& name);

// The deserialisers of the kit's container format. Each returns a new kit
// object, or null when the file is not of the kind, is damaged or ends early;
// a refused file allocates nothing that outlives the call.
GIKit::AlbedoWorkspace* ReadAlbedoWorkspace(GIKit::IStream& stream, uint32_t flags);
GIKit::InputWorkspace* ReadInputWorkspace(GIKit::IStream& stream, uint32_t flags);
GIKit::SystemCore* ReadSystemCore(GIKit::IStream& stream, uint32_t flags);
GIKit::ProbeSetCore* ReadProbeSetCore(GIKit::IStream& stream, uint32_t flags);
GIKit::VisibilityData* ReadVisibilityData(GIKit::IStream& stream);

// The buffered stream the kit's deserialisers read engine files through:
// a 4,096-byte window at 4,096-byte file offsets, so many small reads cost
// one file read; a read that does not fit one window goes to the file.
class VantuGIStream final : public GIKit::IStream
{
public:
    explicit VantuGIStream(FileAccessor& accessor);
    // Writes still gathered in the window go to the file.
    ~VantuGIStream() override;

    size_t Write(const void* source, size_t elementSize, size_t count) override;
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Success; }
    int64_t GetLength() const override { return m_Length; }
    // Writes the gathered bytes; false when the file refused them.
    bool Flush();

    enum
    {
        kWindowSize = 4096
    };

private:
    FileAccessor& m_Accessor;
    bool m_Success = true;
    bool m_Eof = false;
    bool m_WindowDirty = false;
    int64_t m_Position = 0;
    int64_t m_WindowOffset = 0;
    int64_t m_WindowValid = 0;
    int64_t m_Length = 0;
    uint8_t m_Buffer[kWindowSize];
};
