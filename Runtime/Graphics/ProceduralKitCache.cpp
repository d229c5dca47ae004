/*
 * Keeps the rendered outputs of procedural materials on disk, in a download cache folder named by
 * the material's hash with one file per texture. Each file is a 20-byte header, whose last four
 * bytes give the pixel size, followed by the pixels. LoadOutputsFromCache hands the files it can
 * read to the system as the current job's outputs and notes their UIDs; SaveOutputsToCache takes
 * that set afterwards and writes only the other outputs. Both keep the folder's info list in step
 * with the files and delete a folder whose list becomes empty.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/ProceduralKitArchive.h"
#include "Runtime/Graphics/ProceduralMaterial.h"
#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
constexpr size_t kHeaderBytes = 20;
// The kit's outputs are at most 2048 on a side; a cached record claiming
// more is not one of ours.
constexpr int kMaxCachedSide = 4096;

bool CachesOutputs(ProceduralMaterial* material)
{
    // Loading and saving both ask here, so a material with another behaviour neither reads nor
    // writes the cache.
    const int behavior = material->GetLoadingBehavior();
    return behavior == 4 || behavior == 5;
}

std::string EntryName(const Hash128& hash)
{
    // Two hex digits per byte: decimal numbers without separators would let
    // two hashes name one folder.
    char name[33];
    // Byte 0x0a gives "0a", so 16 bytes fill 32 characters and the last terminator lands in
    // name[32]. In plain decimal, bytes 1, 23 and bytes 12, 3 would both read "123".
    for (int i = 0; i < 16; ++i)
        snprintf(name + i * 2, 3, "%02x", hash.bytes[i]);
    return std::string(name, 32);
}

uint32_t ExpectedSize(int width, int height, int mipCount, int textureFormat)
{
    // An answer of 0 means the layout is refused. The sides are bounded before the size is
    // computed, so a wild header value never reaches that arithmetic.
    if (width < 1 || height < 1 || width > kMaxCachedSide || height > kMaxCachedSide)
        return 0;
    const int full = CalculateMipMapCount3D(width, height, 1);
    // A count of 0 stands for the full chain. For 256 x 256 that is 9 levels, so 0 and 9 give the
    // same size and 10 is refused.
    if (mipCount == 0)
        mipCount = full;
    if (mipCount > full)
        return 0;
    return CalculateImageMipMapSize(width, height, (TextureFormat)textureFormat, mipCount);
}

void DeleteEntryFolder(const std::string& folder)
{
    DeletePath(folder);
}
}  // namespace

std::string GetProceduralKitCacheFolder(ProceduralMaterial* material)
{
    return GetDownloadCacheManager().GetCurrentCache().GetPath(EntryName(material->GetHash()), true);
}

std::string GetProceduralKitCacheFileName(ProceduralTexture* texture)
{
    char name[24];
    // The longest name, "4294967295.cache", takes 17 bytes with its terminator, so it fits.
    snprintf(name, sizeof(name), "%u.cache", texture->GetPackageUID());
    return name;
}

bool ReadProceduralKitCacheBytes(const uint8_t* bytes, size_t size, int textureFormat,
                                 ProceduralKitOutputRecord& record)
{
    // Also keeps the subtraction of the header size below from wrapping around.
    if (size < kHeaderBytes)
        return false;
    ProceduralKitOutputRecord stored;
    uint32_t pixelBytes;
    memcpy(&stored, bytes, sizeof(stored));
    memcpy(&pixelBytes, bytes + 16, 4);
    const uint32_t expected = ExpectedSize(stored.width, stored.height, stored.mipCount, textureFormat);
    if (expected == 0 || pixelBytes != expected || size - kHeaderBytes != pixelBytes)
        return false;
    // Taken from the system's own callback because these pixels are later given back through
    // OnFree.
    void* pixels = ProceduralKitSystem::OnMalloc(pixelBytes, 16);
    if (pixels == nullptr)
        return false;
    memcpy(pixels, bytes + kHeaderBytes, pixelBytes);
    // Assigned only once the pixels are in place, so a false answer leaves the caller's record as
    // it was. The pointer is set after the copy, which would otherwise overwrite it.
    record = stored;
    record.pixels = pixels;
    return true;
}

bool ReadProceduralKitCacheFile(const std::string& path, int textureFormat, ProceduralKitOutputRecord& record)
{
    const uint64_t length = GetFileLength(path);
    uint8_t header[kHeaderBytes];
    if (length < kHeaderBytes || !ReadFileRange(path, header, 0, kHeaderBytes))
        return false;
    ProceduralKitOutputRecord stored;
    uint32_t pixelBytes;
    memcpy(&stored, header, sizeof(stored));
    memcpy(&pixelBytes, header + 16, 4);
    // The size is accepted only when it is the record's own chain and the
    // file holds exactly that much: nothing is allocated from a claim.
    const uint32_t expected = ExpectedSize(stored.width, stored.height, stored.mipCount, textureFormat);
    if (expected == 0 || pixelBytes != expected || length - kHeaderBytes != pixelBytes)
        return false;
    void* pixels = ProceduralKitSystem::OnMalloc(pixelBytes, 16);
    if (pixels == nullptr)
        return false;
    // The block has no other owner yet, so a failed read must give it back here.
    if (!ReadFileRange(path, pixels, kHeaderBytes, pixelBytes))
    {
        ProceduralKitSystem::OnFree(pixels);
        return false;
    }
    record = stored;
    record.pixels = pixels;
    return true;
}

bool LoadOutputsFromCache(ProceduralMaterial* material, std::set<uint32_t>& readUIDs)
{
    if (!CachesOutputs(material) || material->HasFlag(kProceduralKitCacheStale))
        return false;
    const std::string folder = GetProceduralKitCacheFolder(material);
    int64_t time = 0;
    std::vector<std::string> files;
    if (folder.empty() || !DownloadCache::ReadInfo(folder, &time, &files) || files.empty())
        return false;
    ProceduralKitOutputs outputs;
    bool all = true;
    for (ProceduralTexture* texture : material->GetTextures())
    {
        if (texture == nullptr)
            continue;
        const std::string name = GetProceduralKitCacheFileName(texture);
        const std::string path = folder + "/" + name;
        ProceduralKitOutputRecord record;
        if (ReadProceduralKitCacheFile(path, texture->GetTextureFormat(), record))
        {
            outputs[texture] = record;
            // SaveOutputsToCache skips the UIDs in this set, so a file just read is not written
            // again.
            readUIDs.insert(texture->GetPackageUID());
            continue;
        }
        // A file that cannot be used leaves both the disk and the list, while the others still
        // count. With three textures and one bad file, two outputs are handed on and the answer is
        // false.
        DeletePath(path);
        files.erase(std::remove(files.begin(), files.end(), name), files.end());
        all = false;
    }
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
        system->SetCurrentJobOutputs(outputs);
    else
    {
        // With no system to take the outputs over, their pixel blocks are freed here.
        for (auto& entry : outputs)
            ProceduralKitSystem::OnFree(entry.second.pixels);
    }
    if (files.empty())
    {
        DeleteEntryFolder(folder);
        return false;
    }
    DownloadCache::WriteInfoNow(folder, files);
    GetDownloadCacheManager().GetCurrentCache().TouchEntry(folder, DownloadCache::Now());
    return all;
}

namespace
{
bool WriteCacheFile(const std::string& path, ProceduralTexture* texture, const ProceduralKitOutputRecord& record)
{
    const int state = texture->GetContentState();
    // An existing file is kept as it stands in content states 3 and 4; in other states it is
    // written again.
    if (IsFileCreated(path) && (state == 3 || state == 4))
        return true;
    const uint32_t size = ExpectedSize(record.width, record.height, record.mipCount, texture->GetTextureFormat());
    if (size == 0 || record.pixels == nullptr)
        return false;
    if (!GetDownloadCacheManager().GetCurrentCache().FreeSpace((uint64_t)size + kHeaderBytes))
        return false;
    std::vector<uint8_t> bytes(kHeaderBytes + size);
    ProceduralKitOutputRecord header = record;
    // Cleared in the copy so that no address from this process ends up in the file.
    header.pixels = nullptr;
    memcpy(bytes.data(), &header, 16);
    memcpy(bytes.data() + 16, &size, 4);
    memcpy(bytes.data() + kHeaderBytes, record.pixels, size);
    if (!WriteBufferToFile(bytes.data(), bytes.size(), path))
        return false;
    SetPathFlags(path, 0x1, 0x1);
    return true;
}
}  // namespace

void SaveOutputsToCache(ProceduralMaterial* material, const ProceduralKitOutputs& outputs,
                        const std::set<uint32_t>& readUIDs)
{
    if (!CachesOutputs(material) || material->HasFlag(kProceduralKitCacheStale) ||
        material->HasFlag(kProceduralKitCacheWritten))
        return;
    const std::string folder = GetProceduralKitCacheFolder(material);
    if (folder.empty())
        return;
    int64_t time = 0;
    std::vector<std::string> files;
    // Names already listed are kept, so files from an earlier save or load stay part of the entry.
    DownloadCache::ReadInfo(folder, &time, &files);
    for (const auto& entry : outputs)
    {
        ProceduralTexture* texture = entry.first;
        if (readUIDs.count(texture->GetPackageUID()) != 0)
            continue;
        const std::string name = GetProceduralKitCacheFileName(texture);
        const std::string path = folder + "/" + name;
        if (!WriteCacheFile(path, texture, entry.second))
        {
            // A failed write may leave part of a file behind, so the file and its name go
            // together.
            DeletePath(path);
            files.erase(std::remove(files.begin(), files.end(), name), files.end());
        }
        else if (std::find(files.begin(), files.end(), name) == files.end())
            files.push_back(name);
    }
    if (files.empty())
    {
        DeleteEntryFolder(folder);
        return;
    }
    DownloadCache::WriteInfoNow(folder, files);
    // Set once at least one file is listed, even if some outputs failed; later saves then return
    // early. The empty case above returns without the flag, so a later save can try again.
    material->SetFlag(kProceduralKitCacheWritten);
}
