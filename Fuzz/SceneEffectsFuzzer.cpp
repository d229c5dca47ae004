// Stored flares, lens flares, halos and projectors come with scenes and
// their assets: element lists, layouts, colours and frustum settings are
// outside input. The first byte picks the class; the rest is read through
// the three reading kinds and the safe reader in the other byte order, and
// what was read is used the way drawing uses it: a flare's quads for every
// element in whatever layout it names, a projector's clamps and matrices.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Renderers/Flare.h"
#include "Runtime/Renderers/Halo.h"
#include "Runtime/Renderers/LensFlare.h"
#include "Runtime/Renderers/Projector.h"

namespace
{
void CheckFlare(Flare& flare)
{
    std::vector<FlareVertex> vertices(flare.GetElements().size() * 4);
    flare.WriteVertices(Vector3f(3, 4, -10), ColorRGBAf(1, 1, 1, 1), 0.5f, true, vertices.data());
    WriteFuzzObject(flare);
}

void CheckProjector(Projector& projector)
{
    projector.CheckConsistency();
    ProjectorRenderData data;
    projector.SetupProjectorData(nullptr, data);
    WriteFuzzObject(projector);
}

template <class T>
void CheckWritten(T& object)
{
    WriteFuzzObject(object);
}

std::vector<uint8_t> Tagged(uint8_t tag, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out(1, tag);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

template <class T, class Fill>
std::vector<uint8_t> SeedOf(uint8_t tag, Fill fill)
{
    T* object = NewFuzzObject<T>();
    object->Reset();
    fill(*object);
    std::vector<uint8_t> bytes = Tagged(tag, WriteFuzzObject(*object));
    DeleteFuzzObject(object);
    return bytes;
}

template <class T, class Check>
void ReadAll(const std::vector<uint8_t>& bytes, Check check)
{
    ReadFuzzObjectEveryWay<T>(bytes, check);
    FuzzSafeReadObject<T>(bytes, FuzzTreeOf<T>(), TransferOption::SwapBytes, check);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    EnsureEngineClassesInitialized();
    const std::vector<uint8_t> seeds[] = {
        SeedOf<Flare>(0,
                      [](Flare& flare)
                      {
                          flare.SetName("Glint");
                          flare.GetElements().resize(4);
                          flare.GetElements()[3].m_ImageIndex = 9;
                          flare.GetElements()[2].m_Rotate = true;
                          flare.SetTextureLayout(1);
                      }),
        SeedOf<LensFlare>(1, [](LensFlare& lens) { lens.SetDirectional(true); }),
        SeedOf<Halo>(2, [](Halo& halo) { halo.SetColor(ColorRGBA32(10, 20, 30, 40)); }),
        SeedOf<Projector>(3,
                          [](Projector& projector)
                          {
                              projector.SetOrthographic(true);
                              projector.SetIgnoreLayers(1u << 4);
                          }),
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "effect" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureEngineClassesInitialized();
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] & 3)
    {
    case 0:
        ReadAll<Flare>(bytes, CheckFlare);
        break;
    case 1:
        ReadAll<LensFlare>(bytes, CheckWritten<LensFlare>);
        break;
    case 2:
        ReadAll<Halo>(bytes, CheckWritten<Halo>);
        break;
    default:
        ReadAll<Projector>(bytes, CheckProjector);
        break;
    }
    return 0;
}
