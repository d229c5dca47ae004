#pragma once

// A device's buffer of bone matrices for skinning on the GPU; each device
// that skins on the GPU derives its own.
class GPUSkinPoseBuffer
{
public:
    virtual int GetBoneCapacity() = 0;
    virtual ~GPUSkinPoseBuffer() = default;
};

// Bytes per vertex of a mesh's skin array for 1, 2 or 4 bones per vertex; 1
// for any other count. The mesh uploads the array and the GPU skinning reads
// it, so both take the stride from here.
inline int SkinStrideForBonesPerVertex(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
        case 1:
            return 4;
        case 2:
            return 16;
        case 4:
            return 32;
        default:
            return 1;
    }
}
