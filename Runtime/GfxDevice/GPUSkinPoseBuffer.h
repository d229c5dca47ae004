#pragma once

// A device's buffer of bone matrices for skinning on the GPU; each device
// that skins on the GPU derives its own.
class GPUSkinPoseBuffer
{
public:
    virtual int GetBoneCapacity() = 0;
    virtual ~GPUSkinPoseBuffer() = default;
};
