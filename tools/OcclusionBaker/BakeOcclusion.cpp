// bake-occlusion <scene.txt> <output>
//
// The scene is one statement a line ('#' starts a comment):
//   cell <size>                       edge of a grid cell (default 2)
//   cluster <cells>                   cells a side of a cluster's block (default 4)
//   rays <count>                      sampled rays per pair of clusters (default 64)
//   box <min x y z> <max x y z>       a static renderer that is a solid box
//   area <min x y z> <max x y z>      a view volume
//   portal <min x y z> <max x y z>    a door
// Boxes take the user indices 0, 1, ... in order; portals follow them. The
// output holds the data set's bytes as the scene settings store them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/Camera/OcclusionBaker.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
bool ReadBox(std::istringstream& line, Vector3f& low, Vector3f& high)
{
    if (!(line >> low.x >> low.y >> low.z >> high.x >> high.y >> high.z))
        return false;
    return low.x <= high.x && low.y <= high.y && low.z <= high.z;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: bake-occlusion <scene.txt> <output>\n");
        return 2;
    }
    SetMainThreadID();
    InitializeMainThreadMemory();
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "bake-occlusion: cannot read %s\n", argv[1]);
        return 1;
    }
    OcclusionBakeInput input;
    OcclusionBakeSettings settings;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number)
    {
        const size_t comment = text.find('#');
        if (comment != std::string::npos)
            text.resize(comment);
        std::istringstream line(text);
        std::string word;
        if (!(line >> word))
            continue;
        Vector3f low, high;
        bool ok = true;
        if (word == "cell")
            ok = bool(line >> settings.cellSize);
        else if (word == "cluster")
            ok = bool(line >> settings.cellsPerClusterSide);
        else if (word == "rays")
            ok = bool(line >> settings.raysPerClusterPair) && settings.raysPerClusterPair >= 0;
        else if (word == "box" && (ok = ReadBox(line, low, high)))
            input.objects.push_back(MakeOcclusionBoxObject(low, high));
        else if (word == "area" && (ok = ReadBox(line, low, high)))
        {
            OcclusionBakeVolume volume;
            volume.bounds.m_Center = (low + high) * 0.5f;
            volume.bounds.m_Extent = (high - low) * 0.5f;
            input.viewVolumes.push_back(volume);
        }
        else if (word == "portal" && (ok = ReadBox(line, low, high)))
        {
            OcclusionBakePortal portal;
            portal.bounds.m_Center = (low + high) * 0.5f;
            portal.bounds.m_Extent = (high - low) * 0.5f;
            input.portals.push_back(portal);
        }
        else if (word != "box" && word != "area" && word != "portal")
            ok = false;
        std::string rest;
        if (!ok || (line >> rest))
        {
            std::fprintf(stderr, "bake-occlusion: %s:%d: cannot read \"%s\"\n", argv[1], number, text.c_str());
            return 1;
        }
    }
    OcclusionBakeResult result;
    std::string error;
    if (!BakeOcclusionData(input, settings, result, error))
    {
        std::fprintf(stderr, "bake-occlusion: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(result.data.data()), std::streamsize(result.data.size()));
    if (!out)
    {
        std::fprintf(stderr, "bake-occlusion: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu objects, %d cells, %d clusters, %zu portals, %d occluders: %zu bytes\n", input.objects.size(),
                result.cellCount, result.clusterCount, input.portals.size(), result.occluderCount, result.data.size());
    return 0;
}
