#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"

namespace
{
const ColorRGBA32 kLeftColor(255, 0, 0, 255);
const ColorRGBA32 kRightColor(0, 200, 0, 128);

class ParticleSystemDrawGLES : public CameraGLESTest
{
protected:
    // Two particles of the size in the two colours, 2 left and right of the
    // origin, drawn with the vertex colours by the renderer the system adds
    // for itself, already in the scene.
    ParticleSystemRenderer& MakeTwoParticles(float size)
    {
        Vantu::GameObject* object = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        m_Objects.push_back(object);
        ParticleSystem* system =
            static_cast<ParticleSystem*>(object->GetComponentExactClassID(ClassID(ParticleSystem)));
        ParticleSystemRenderer* renderer =
            static_cast<ParticleSystemRenderer*>(object->GetComponentExactClassID(ClassID(ParticleSystemRenderer)));
        EXPECT_NE(system, nullptr);
        EXPECT_NE(renderer, nullptr);
        system->GetMainSettings().moveWithTransform = false;
        // Emitting nothing more, so that coming into view keeps the particles
        // put in by hand.
        system->GetRunState().stopEmitting = true;
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Vantu::Material>(MakeVertexColorMaterial()->GetInstanceID()), 0);

        ParticleArrays& p = system->GetParticles();
        p.Resize(2);
        for (size_t i = 0; i < 2; i++)
        {
            p.position[i] = Vector3f(i == 0 ? -2.0f : 2.0f, 0.0f, 0.0f);
            p.velocity[i] = p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            p.rotation[i] = 0.0f;
            p.size[i] = size;
            p.lifetime[i] = p.startLifetime[i] = 10.0f;
            p.color[i] = i == 0 ? kLeftColor : kRightColor;
            p.randomSeed[i] = (uint32_t)i;
        }
        AABB bounds;
        bounds.m_Center = Vector3f(0.0f, 0.0f, 0.0f);
        bounds.m_Extent = Vector3f(4.0f, 2.0f, 2.0f);
        renderer->SetLocalAABB(bounds);
        renderer->QueueSceneUpdate();
        Renderer::ProcessPendingRenderers();
        EXPECT_TRUE(renderer->IsInScene());
        return *renderer;
    }
    std::vector<uint8_t> RenderAndRead()
    {
        Camera* camera = MakeCamera();
        CullResults results;
        camera->Cull(results);
        camera->Render(results, Camera::kRenderFlagSetupTarget);
        return ReadPixels();
    }
    // Squares spanning x = -3 .. -1 and 1 .. 3 at depth 5 before a 60 degree
    // view: about 11 pixels left and right of the centre, 5 up and down.
    static void ExpectTwoSquares(const std::vector<uint8_t>& pixels, ColorRGBA32 left, ColorRGBA32 right)
    {
        const int x = kCameraGLESTestWidth / 2, y = kCameraGLESTestHeight / 2;
        ExpectPixelNear(pixels, x - 11, y, left.r, left.g, left.b);
        ExpectPixelNear(pixels, x - 11, y + 3, left.r, left.g, left.b);
        ExpectPixelNear(pixels, x + 11, y, right.r, right.g, right.b);
        ExpectPixelNear(pixels, x + 11, y - 3, right.r, right.g, right.b);
        ExpectPixelNear(pixels, x, y, 0, 0, 0);
        ExpectPixelNear(pixels, x - 11, y + 9, 0, 0, 0);
        ExpectPixelNear(pixels, 1, 1, 0, 0, 0);
        // A square of side 2 at depth 5 is about 11.5 pixels wide.
        const size_t covered = CountPixelsAboveHalf(pixels, 0);
        EXPECT_GE(covered, 110u);
        EXPECT_LE(covered, 150u);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
};
}  // namespace

// Facing particles of size 2: each covers its own square around the cleared
// background, in its colour.
TEST_F(ParticleSystemDrawGLES, KnownBillboardsCoverTheirSquaresInTheirColours)
{
    MakeTwoParticles(2.0f);
    ExpectTwoSquares(RenderAndRead(), kLeftColor, kRightColor);
}

// Mesh particles of size 1 on a square mesh 2 wide whose vertex colour
// halves green: the same squares, the right one tinted by the mesh.
TEST_F(ParticleSystemDrawGLES, MeshParticlesCoverTheirMeshesTintedByItsColours)
{
    Mesh* mesh = m_Made->Make<Mesh>();
    const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const ColorRGBA32 tint[4] = {ColorRGBA32(255, 128, 255, 255), ColorRGBA32(255, 128, 255, 255),
                                 ColorRGBA32(255, 128, 255, 255), ColorRGBA32(255, 128, 255, 255)};
    mesh->SetVertices(corners, 4);
    mesh->SetColors(tint, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetSubMeshCount(1, false);
    mesh->SetTrianglesUInt16(triangles, 6, 0, kPrimitiveTriangles);
    ParticleSystemRenderer& renderer = MakeTwoParticles(1.0f);
    renderer.SetRenderMode(kParticleRenderMesh);
    renderer.SetMesh(0, PPtr<Mesh>(mesh));
    renderer.RebuildMeshCache();
    // Green 200 times (128 + 1) / 256.
    ExpectTwoSquares(RenderAndRead(), kLeftColor, ColorRGBA32(0, 100, 0, 255));
}
