/*
 * Draws a material as the sky around a camera, on a cube of six quads or on a subdivided sphere,
 * and builds both meshes on demand. DrawSkybox replaces the device's world and projection
 * matrices, writes the sky's light values, then picks the cube or the sphere; both ways set a pass
 * on the material first and end in one shared draw helper. The vertex buffers sit in one static
 * record stamped with the device generation, which is compared before a buffer is handed out. The
 * component itself only holds the material reference.
 */
#include "Runtime/Lighting/Skybox.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"

namespace
{
// Each face's corners with texture coordinates (0, 1), (1, 1), (1, 0),
// (0, 0), as triangles (first, second, third) and (first, third, fourth).
const float kFaceQuads[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
const float kFaceUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
const int kTriangleCorners[6] = {0, 1, 2, 0, 2, 3};

struct FaceMesh
{
    Vector3f positions[36];
    float uv[36][2];
};

// The table is built once, on the first call, and lives until the program ends, so the pointer
// that GetSkyboxFaceCorners returns into it stays valid.
const FaceMesh& GetFaceMesh()
{
    static const FaceMesh mesh = []()
    {
        FaceMesh made{};
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < 6; ++i)
            {
                const int corner = kTriangleCorners[i];
                // Six vertices per face, faces in order: face 2, i 4 fills slot 16 with corner 2,
                // position (1, -1, -1) and texture coordinate (1, 0). DrawSkyboxFace relies on
                // this order to find a face by its number.
                made.positions[face * 6 + i] =
                    Vector3f(kFaceQuads[face][corner][0], kFaceQuads[face][corner][1], kFaceQuads[face][corner][2]);
                made.uv[face * 6 + i][0] = kFaceUV[corner][0];
                made.uv[face * 6 + i][1] = kFaceUV[corner][1];
            }
        return made;
    }();
    return mesh;
}

// The vertex layouts of the two meshes: position, white colour and the
// texture coordinate, two components on the faces and the sphere's
// direction as three.
struct FaceVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};
struct SphereVertex
{
    float position[3];
    uint8_t color[4];
    float uvw[3];
};
// 12 bytes of position, 4 of colour, then 8 or 12 of texture coordinate. SkyVertexFormat spells
// out the same offsets, 0, 12 and 16, by hand, so a change to either struct must be made there
// too.
static_assert(sizeof(FaceVertex) == 24 && sizeof(SphereVertex) == 28, "the sky meshes' strides");
const uint32_t kSkyChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Made on first use on the device of their generation and kept until
// shutdown; a device made since has none of them.
struct SkyMeshes
{
    VertexBuffer* faces = nullptr;
    VertexBuffer* sphere = nullptr;
    uint32_t sphereVertexCount = 0;
    uint32_t generation = 0;
};
SkyMeshes s_Meshes;

// Every access to the buffers for drawing goes through here. When the generation has moved on, the
// old pointers are dropped without a delete, because they belong to an earlier device, and both
// meshes are rebuilt when next asked for.
SkyMeshes& CurrentSkyMeshes()
{
    const uint32_t generation = GetGfxDeviceGeneration();
    if (s_Meshes.generation != generation)
        s_Meshes = SkyMeshes{nullptr, nullptr, 0, generation};
    return s_Meshes;
}

MeshVertexFormat* SkyVertexFormat(int texCoordDimension)
{
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, uint8_t(texCoordDimension)};
    return GetMeshVertexFormatCache().GetOrCreate(channels);
}

VertexBuffer* FaceBuffer(GfxDevice& device)
{
    SkyMeshes& meshes = CurrentSkyMeshes();
    if (meshes.faces == nullptr)
    {
        const FaceMesh& mesh = GetFaceMesh();
        FaceVertex vertices[36];
        for (int i = 0; i < 36; ++i)
            vertices[i] = {{mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z},
                           {0xFF, 0xFF, 0xFF, 0xFF},
                           {mesh.uv[i][0], mesh.uv[i][1]}};
        // If creation fails the pointer stays null: this draw is skipped by DrawSkyBuffer and the
        // next call tries again.
        meshes.faces = device.CreateVertexBuffer();
        if (meshes.faces != nullptr)
            device.UpdateVertexBuffer(meshes.faces, 0, 0, sizeof(vertices), vertices, 0);
    }
    return meshes.faces;
}

VertexBuffer* SphereBuffer(GfxDevice& device, uint32_t& vertexCount);

// One non-indexed triangle list of the buffer through the pass just set,
// with the device's constant streams for what the pass needs beyond it.
void DrawSkyBuffer(GfxDevice& device, VertexBuffer* buffer, uint32_t stride, MeshVertexFormat* format,
                   uint32_t firstVertex, uint32_t vertexCount, const VertexChannelBindings& channels)
{
    if (buffer == nullptr || format == nullptr)
        return;
    MeshBuffers buffers;
    buffers.streams[0].buffer = buffer;
    buffers.streams[0].stride = stride;
    buffers.streamCount = 1;
    // The count passed is the end of the range, not its length, because vertices are numbered from
    // the start of the buffer: face 5 starts at 30 and draws 6, so 36.
    MeshBuffers::AddDefaultStreams(buffers, firstVertex + vertexCount, channels.channelMask, kSkyChannels);
    VertexDeclaration* declaration = format->GetVertexDeclaration(channels.channelMask, nullptr);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    device.DrawBuffers(nullptr, buffers.streams, buffers.streamCount, &range, 1, declaration, channels);
}

// The vector must not have zero length, as it is divided by that length. The sphere's corners and
// the midpoints of its edges meet this, since no edge joins two opposite points.
Vector3f Normalised(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// The midpoint of the chord is pushed back out to the unit sphere: (1, 0, 0) and (0, 1, 0) give
// (0.5, 0.5, 0), then about (0.707, 0.707, 0).
Vector3f Middle(const Vector3f& a, const Vector3f& b)
{
    return Normalised(Vector3f(a.x * 0.5f + b.x * 0.5f, a.y * 0.5f + b.y * 0.5f, a.z * 0.5f + b.z * 0.5f));
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The corners must not be references into `out`: the first push may move its storage and leave the
// other two dangling. The callers read from one vector and emit into another.
void Emit(std::vector<Vector3f>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

// A name that is not a builtin vector is ignored without a message.
void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (FindBuiltinVector(name, &index))
        device.GetBuiltinParamValues().vectors[index] = value;
}

// Sky passes are lit by the sun alone: unlit, vertex-lit or forward base.
bool IsSphereEligiblePass(const Shadrel::Pass& pass)
{
    const int mode = pass.GetLightMode();
    return pass.GetKind() == Shadrel::Pass::kKindNormal &&
           (mode == Shadrel::kLightModeAlways || mode == Shadrel::kLightModeVertex ||
            mode == Shadrel::kLightModeForwardBase);
}

// Null when the material has no shader, no runtime shader or no subshaders. The empty case has to
// be ruled out before the clamp, whose upper bound would otherwise be -1, below its lower bound.
Shadrel::SubShader* ActiveSubShader(Vantu::Material& material)
{
    Shader* shader = material.GetShader();
    Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    const int active = std::clamp(runtime->GetActiveSubShaderIndex(), 0, runtime->GetSubShaderCount() - 1);
    return &runtime->GetSubShader(active);
}
}  // namespace

Skybox::Skybox(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
}

Vantu::Material* Skybox::GetCustomSkybox() const
{
    return m_CustomSkybox;
}

const Vector3f* GetSkyboxFaceCorners()
{
    return GetFaceMesh().positions;
}

// Starts from the octahedron's 8 triangles. Each uniform step makes four of every triangle, so
// three steps give 512; each horizon step then makes three of every triangle that lies wholly in a
// band around y = 0. Step counts of zero or less skip their loop, and larger ones are capped.
std::vector<Vector3f> GenerateSkyboxSphere(int uniformSteps, int horizonSteps)
{
    const Vector3f px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<Vector3f> triangles = {py, nz, px, py, px, pz, py, pz, nx, py, nx, nz,
                                       ny, px, nz, ny, pz, px, ny, nx, pz, ny, nz, nx};
    for (Vector3f& corner : triangles)
        corner = Normalised(corner);
    for (int step = 0; step < std::min(uniformSteps, 3); ++step)
    {
        std::vector<Vector3f> next;
        next.reserve(triangles.size() * 4);
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f &a = triangles[t], &b = triangles[t + 1], &c = triangles[t + 2];
            const Vector3f ab = Middle(a, b), bc = Middle(b, c), ac = Middle(a, c);
            // Three corner triangles and the middle one, all wound the same way as a, b, c. The
            // references a, b and c point into `triangles`, which is why the new list is swapped
            // in only after the loop.
            Emit(next, a, ab, ac);
            Emit(next, ab, b, bc);
            Emit(next, bc, ac, ab);
            Emit(next, c, ac, bc);
        }
        triangles.swap(next);
    }
    const float thresholds[2] = {0.5f, 0.25f};
    for (int step = 0; step < std::min(horizonSteps, 2); ++step)
    {
        std::vector<Vector3f> next;
        next.reserve(triangles.size() * 2);
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f &a = triangles[t], &b = triangles[t + 1], &c = triangles[t + 2];
            // One corner outside the band is enough to keep the triangle whole. With the first
            // threshold, heights 0.6, 0.4 and 0.3 are kept, while 0.5, 0.4 and 0.3 are split, as
            // the limit itself counts as inside. The second step works on the first one's output
            // with half the band.
            if (std::max({std::fabs(a.y), std::fabs(b.y), std::fabs(c.y)}) > thresholds[step])
            {
                Emit(next, a, b, c);
                continue;
            }
            // Finds the edge p-q that changes least in height and leaves it whole, so that the
            // split falls on the two edges meeting at r. Heights a 0.4, b 0.38 and c 0 give
            // differences 0.02, 0.38 and 0.4, so r is c. Both tests are strict, so a tie for the
            // smallest goes to the last branch. r, p, q is always a rotation of a, b, c, which
            // keeps the winding.
            const float abY = std::fabs(b.y - a.y), bcY = std::fabs(b.y - c.y), caY = std::fabs(c.y - a.y);
            Vector3f r, p, q;
            if (abY < bcY && abY < caY)
            {
                r = c;
                p = a;
                q = b;
            }
            else if (bcY < abY && bcY < caY)
            {
                r = a;
                p = b;
                q = c;
            }
            else
            {
                r = b;
                p = c;
                q = a;
            }
            const Vector3f mp = Middle(r, p), mq = Middle(r, q);
            Emit(next, r, mp, mq);
            // Below the tip triangle a four-sided piece mp, p, q, mq remains. It is cut along its
            // shorter diagonal, which avoids the thinner pair of triangles; squared lengths are
            // enough for the comparison.
            if (SquaredDistance(mq, p) > SquaredDistance(mp, q))
            {
                Emit(next, mp, p, q);
                Emit(next, mq, mp, q);
            }
            else
            {
                Emit(next, mq, mp, p);
                Emit(next, mq, p, q);
            }
        }
        triangles.swap(next);
    }
    return triangles;
}

void SetupSkyboxLighting()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const RenderSettings* settings = GetRenderSettingsIfExists();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    // These values stand when there is no sun. A sun without a transform keeps this direction but
    // still gives its colour. The vector points towards the light, against the z axis that the
    // rotation turns.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
    if (sun != nullptr)
    {
        const Vantu::GameObject* gameObject = sun->GetGameObject();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform != nullptr)
            direction = RotateVector(transform->GetRotation(), Vector3f(0.0f, 0.0f, -1.0f));
        // A probe capture must not see the sun's light in the sky.
        if (GetReflectionProbeCaptureCount() <= 0)
        {
            const ColorRGBAf& final = sun->GetFinalColor();
            color = Vector4f(final.r, final.g, final.b, final.a);
        }
    }
    // The zero in the fourth component marks a direction rather than a position.
    SetBuiltinVector(*device, "_WorldSpaceLightPos0", Vector4f(direction.x, direction.y, direction.z, 0.0f));
    SetBuiltinVector(*device, "_LightColor0", color);
    device->DisableLights(0);
    for (const char* name :
         {"vantu_SHAr", "vantu_SHAg", "vantu_SHAb", "vantu_SHBr", "vantu_SHBg", "vantu_SHBb", "vantu_SHC"})
        SetBuiltinVector(*device, name, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

namespace
{
// The vertex count is kept beside the buffer because the corner list is discarded after the
// upload, and later calls need the count without generating the sphere again.
VertexBuffer* SphereBuffer(GfxDevice& device, uint32_t& vertexCount)
{
    SkyMeshes& meshes = CurrentSkyMeshes();
    if (meshes.sphere == nullptr)
    {
        const std::vector<Vector3f> corners = GenerateSkyboxSphere();
        std::vector<SphereVertex> vertices(corners.size());
        for (size_t i = 0; i < corners.size(); ++i)
        {
            const Vector3f& p = corners[i];
            vertices[i] = {{p.x, p.y, p.z}, {0xFF, 0xFF, 0xFF, 0xFF}, {p.x, p.y, p.z}};
        }
        meshes.sphere = device.CreateVertexBuffer();
        if (meshes.sphere != nullptr)
            device.UpdateVertexBuffer(meshes.sphere, 0, 0, vertices.size() * sizeof(SphereVertex), vertices.data(), 0);
        meshes.sphereVertexCount = uint32_t(vertices.size());
    }
    vertexCount = meshes.sphereVertexCount;
    return meshes.sphere;
}
}  // namespace

// The face number serves as the pass index and as the place in the mesh: face 3 uses pass 3 and
// vertices 18 to 23. A number outside 0 to 5, a pass the subshader does not have or one that is
// not of the normal kind draws nothing.
void DrawSkyboxFace(Vantu::Material& material, int face)
{
    GfxDevice* device = GetGfxDevice();
    Shadrel::SubShader* subShader = ActiveSubShader(material);
    if (device == nullptr || subShader == nullptr || face < 0 || face > 5 || face >= subShader->GetPassCount() ||
        subShader->GetPass(face)->GetKind() != Shadrel::Pass::kKindNormal)
        return;
    const VertexChannelBindings* channels = material.SetPass(face, GetShaderGlobalState());
    if (channels == nullptr)
        return;
    DrawSkyBuffer(*device, FaceBuffer(*device), sizeof(FaceVertex), SkyVertexFormat(2), uint32_t(face) * 6, 6,
                  *channels);
}

void DrawSkyboxSphere(Vantu::Material& material)
{
    GfxDevice* device = GetGfxDevice();
    Shadrel::SubShader* subShader = ActiveSubShader(material);
    if (device == nullptr || subShader == nullptr)
        return;
    uint32_t vertexCount = 0;
    VertexBuffer* sphere = SphereBuffer(*device, vertexCount);
    MeshVertexFormat* format = SkyVertexFormat(3);
    // A pass that is not eligible or cannot be set is skipped and the later ones still draw, so
    // several passes can be laid over each other on the same sphere.
    for (int pass = 0; pass < subShader->GetPassCount(); ++pass)
    {
        if (!IsSphereEligiblePass(*subShader->GetPass(pass)))
            continue;
        const VertexChannelBindings* channels = material.SetPass(pass, GetShaderGlobalState());
        if (channels == nullptr)
            continue;
        DrawSkyBuffer(*device, sphere, sizeof(SphereVertex), format, 0, vertexCount, *channels);
    }
}

void DrawSkybox(Vantu::Material* material, const Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    // Has to come before the first matrix below is replaced.
    SavedDeviceMatrices saved(*device);
    // With near 0.3 and far 1000 the near plane moves in to 0.003 and the mesh reaches 10000 along
    // each axis. That is beyond the camera's far plane, so the depth terms of the projection are
    // replaced below.
    const float nearPlane = camera.GetNear() * 0.01f;
    const float scale = camera.GetFar() * 10.0f;
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    const Vantu::GameObject* cameraObject = camera.GetGameObject();
    const Transform* cameraTransform = cameraObject != nullptr ? cameraObject->GetTransform() : nullptr;
    const Vector3f position = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    // The sky is centred on the camera, so moving the camera never brings it closer to any side.
    // Without a transform the centre is the origin.
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    device->SetWorldMatrix(world.GetPtr());
    Matrix4x4f projection;
    // For an orthographic camera x and y keep a scale of one, and the -1 written below still
    // divides by distance, so the sky is seen in perspective there too.
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        projection.SetPerspective(camera.GetFieldOfView(), camera.GetAspect(), nearPlane, camera.GetFar());
    // Depth just inside the far plane wherever the sky lies.
    projection.Get(2, 2) = -0.999999f;
    // For a perspective camera, a point at distance d gets depth (0.999999 d - 1.999999 near) / d.
    // With near 0.003 that is -1 at the near plane and about 0.9999984 at 10000, so the far-away
    // mesh is not clipped. The three terms belong together and must be changed together.
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = nearPlane * -1.999999f;
    device->SetProjectionMatrix(projection.GetPtr());
    SetupSkyboxLighting();
    Shader* shader = material->GetShader();
    const Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Without a runtime shader this falls through to the sphere, which finds no subshader and
    // returns without drawing.
    if (material->GetPassCount() == 6 && runtime != nullptr && !runtime->IsLit())
    {
        for (int face = 0; face < 6; ++face)
            DrawSkyboxFace(*material, face);
    }
    else
        DrawSkyboxSphere(*material);
}

void ReleaseSkyboxMeshes()
{
    GfxDevice* device = GetGfxDevice();
    // Buffers are deleted only on the device generation that made them; otherwise the pointers are
    // merely forgotten.
    if (device != nullptr && s_Meshes.generation == GetGfxDeviceGeneration())
    {
        if (s_Meshes.faces != nullptr)
            device->DeleteVertexBuffer(s_Meshes.faces);
        if (s_Meshes.sphere != nullptr)
            device->DeleteVertexBuffer(s_Meshes.sphere);
    }
    // Clearing the record makes a second call harmless and lets a later draw build the meshes
    // afresh.
    s_Meshes = SkyMeshes();
}

VANTU_INSTANTIATE_TRANSFER(Skybox)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Skybox)
VANTU_IMPLEMENT_OBJECT_CLASS(Skybox, "Skybox")

VANTU_CORE_CLASS_REGISTRATION(Skybox)
{
    // The release is tied to this class's registration, although the meshes serve every sky drawn
    // through DrawSkybox, with or without a Skybox component.
    RegisterClassCallbacks(ClassID(Skybox), &Skybox::RegisterClassRecord, nullptr, nullptr, &ReleaseSkyboxMeshes);
}
