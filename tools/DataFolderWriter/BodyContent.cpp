#include "tools/DataFolderWriter/BodyContent.h"

#include <cmath>

#include "Runtime/Mesh/Mesh.h"
#include "tools/DataFolderWriter/ContentReading.h"
#include "tools/DataFolderWriter/MeshContent.h"

namespace ContentWriter
{
namespace
{
// A joint farther out than any body part reaches: a description cannot put
// a part's vertices beyond what the bounds and the shadows expect.
constexpr float kMaxJointDistance = 10.0f;
}  // namespace

MadeAsset MakeBodyPartAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    CheckKeys(entry, {"name", "shape", "size", "radius", "height", "segments", "joint"}, context.file, context.where);
    MeshData data = MakeShapeData(entry, context.file, context.where);
    const Vector3f joint = GetVector(entry, "joint", Vector3f(0, 0, 0), context.file, context.where);
    if (!(std::fabs(joint.x) <= kMaxJointDistance && std::fabs(joint.y) <= kMaxJointDistance &&
          std::fabs(joint.z) <= kMaxJointDistance))
        Fail(context.file, context.where,
             "the field 'joint' must lie within " + std::to_string((int)kMaxJointDistance) + " of the part's centre");
    for (Vector3f& position : data.positions)
        position = position - joint;
    MadeAsset made;
    made.asset = MakeMeshObject(data);
    return made;
}
}  // namespace ContentWriter
