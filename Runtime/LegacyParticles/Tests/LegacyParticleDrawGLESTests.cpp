/*
 * Draws two hand-placed particles through a camera and reads the frame back to check colour and
 * coverage. The particles go straight into the emitter's array and its bounds are grown to match;
 * Update and ProcessPendingRenderers then bring the renderer into the scene, and only after that
 * do Cull and Render run.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"

namespace
{
class LegacyParticlesDrawGLES : public CameraGLESTest
{
};
}  // namespace

// Two particles of size 2 in red and green, 2 left and right of a camera 5
// away: each covers its own square in its colour, the middle stays clear.
TEST_F(LegacyParticlesDrawGLES, KnownQuadsCoverTheirSquares)
{
    Vantu::GameObject* object =
        CreateGameObject("LegacyParticles", "Transform", "EllipsoidParticleEmitter", "ParticleRenderer", nullptr);
    m_Objects.push_back(object);
    auto* emitter =
        static_cast<EllipsoidParticleEmitter*>(object->GetComponentExactClassID(ClassID(EllipsoidParticleEmitter)));
    auto* renderer = static_cast<ParticleRenderer*>(object->GetComponentExactClassID(ClassID(ParticleRenderer)));
    ASSERT_NE(emitter, nullptr);
    ASSERT_NE(renderer, nullptr);
    renderer->Reset();
    Vantu::Material* material = MakeVertexColorMaterial();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);

    // With emission off, Update adds nothing, so the two particles pushed below are the only ones.
    emitter->m_Emit = false;
    emitter->m_MaxSize = 2.0f;
    const ColorRGBA32 colors[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 200, 0, 255)};
    for (int i = 0; i < 2; i++)
    {
        Particle p{};
        p.position = Vector3f(i == 0 ? -2.0f : 2.0f, 0.0f, 0.0f);
        p.size = 2.0f;
        p.energy = p.startEnergy = 10.0f;
        p.color = colors[i];
        emitter->GetParticles().push_back(p);
        // The bounds are state apart from the array, so a pushed particle must be added by hand.
        // Only its centre goes in; m_MaxSize accounts for the quad's reach.
        emitter->GetState().GrowBounds(p.position);
    }
    emitter->Update(0.02f);
    Renderer::ProcessPendingRenderers();
    ASSERT_TRUE(renderer->IsInScene());

    Camera* camera = MakeCamera();
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    const std::vector<uint8_t> pixels = ReadPixels();
    // The squares span x = -3 .. -1 and 1 .. 3 at depth 5.
    ExpectPixelNear(pixels, kCameraGLESTestWidth / 2 - 11, kCameraGLESTestHeight / 2, 255, 0, 0);
    ExpectPixelNear(pixels, kCameraGLESTestWidth / 2 - 11, kCameraGLESTestHeight / 2 + 3, 255, 0, 0);
    ExpectPixelNear(pixels, kCameraGLESTestWidth / 2 + 11, kCameraGLESTestHeight / 2, 0, 200, 0);
    ExpectPixelNear(pixels, kCameraGLESTestWidth / 2, kCameraGLESTestHeight / 2, 0, 0, 0);
    // Half a side is about 5.5 pixels, so 3 pixels up is still red and 9 pixels up is clear.
    ExpectPixelNear(pixels, kCameraGLESTestWidth / 2 - 11, kCameraGLESTestHeight / 2 + 9, 0, 0, 0);
    const size_t red = CountPixelsAboveHalf(pixels, 0);
    // A side of 11 pixels gives 121; the limits allow sides of about 10.5 to 12.2. The green
    // square has no red and adds nothing.
    EXPECT_GE(red, 110u);
    EXPECT_LE(red, 150u);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
