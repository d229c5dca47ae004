#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"

namespace
{
// Paints each vertex's colour.
const char kParticleColorShader[] = R"(Shader "Tests/ParticleVertexColor" {
SubShader { Pass { Cull Off ZWrite Off ZTest Always
    Program "vp" {
        SubProgram "gles3 " { Bind "vertex" Vertex Bind "color" Color "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 color;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; color = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 color;
out lowp vec4 _glesFragData;
void main() { _glesFragData = color; }
#endif
" }
    }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
} }
}
)";

class ParticleSystemDrawGLES : public CameraGLESTest
{
};
}  // namespace

// Two facing particles of size 2 in red and in half-transparent green, 2 left
// and right of a camera 5 away: each covers its own square around the cleared
// background, in its colour.
TEST_F(ParticleSystemDrawGLES, KnownBillboardsCoverTheirSquaresInTheirColours)
{
    Vantu::GameObject* object =
        CreateGameObject("Particles", "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
    m_Objects.push_back(object);
    ParticleSystem* system = static_cast<ParticleSystem*>(object->GetComponentExactClassID(ClassID(ParticleSystem)));
    ParticleSystemRenderer* renderer =
        static_cast<ParticleSystemRenderer*>(object->GetComponentExactClassID(ClassID(ParticleSystemRenderer)));
    ASSERT_NE(system, nullptr);
    ASSERT_NE(renderer, nullptr);
    system->GetMainSettings().moveWithTransform = false;
    // Emitting nothing more, so that coming into view keeps the particles put
    // in by hand.
    system->GetRunState().stopEmitting = true;
    Vantu::Material* material = m_Made->Make<Vantu::Material>();
    material->SetShader(MakeShader(kParticleColorShader));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);

    ParticleArrays& p = system->GetParticles();
    p.Resize(2);
    const ColorRGBA32 colors[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 200, 0, 128)};
    for (size_t i = 0; i < 2; i++)
    {
        p.position[i] = Vector3f(i == 0 ? -2.0f : 2.0f, 0.0f, 0.0f);
        p.velocity[i] = p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        p.rotation[i] = 0.0f;
        p.size[i] = 2.0f;
        p.lifetime[i] = p.startLifetime[i] = 10.0f;
        p.color[i] = colors[i];
        p.randomSeed[i] = (uint32_t)i;
    }
    AABB bounds;
    bounds.m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    bounds.m_Extent = Vector3f(4.0f, 2.0f, 2.0f);
    renderer->SetLocalAABB(bounds);
    renderer->QueueSceneUpdate();
    Renderer::ProcessPendingRenderers();
    ASSERT_TRUE(renderer->IsInScene());

    Camera* camera = MakeCamera();
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);
    const std::vector<uint8_t> pixels = ReadPixels();
    auto expectPixel = [&](int x, int y, int r, int g, int b)
    {
        const uint8_t* pixel = &pixels[(size_t(y) * kCameraGLESTestWidth + size_t(x)) * 4];
        const int expected[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(pixel[c]) - expected[c]), 2)
                << "pixel (" << x << ", " << y << ") channel " << c << " is " << int(pixel[c]);
    };
    // The squares span x = -3 .. -1 and 1 .. 3 at depth 5: about 11 pixels
    // left and right of the centre, 5 up and down.
    expectPixel(kCameraGLESTestWidth / 2 - 11, kCameraGLESTestHeight / 2, 255, 0, 0);
    expectPixel(kCameraGLESTestWidth / 2 - 11, kCameraGLESTestHeight / 2 + 3, 255, 0, 0);
    expectPixel(kCameraGLESTestWidth / 2 + 11, kCameraGLESTestHeight / 2, 0, 200, 0);
    expectPixel(kCameraGLESTestWidth / 2, kCameraGLESTestHeight / 2, 0, 0, 0);
    expectPixel(kCameraGLESTestWidth / 2 - 11, kCameraGLESTestHeight / 2 + 9, 0, 0, 0);
    expectPixel(1, 1, 0, 0, 0);
    size_t covered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        covered += pixels[i] > 128 ? 1 : 0;
    // A square of side 2 at depth 5 is about 11.5 pixels wide.
    EXPECT_GE(covered, 110u);
    EXPECT_LE(covered, 150u);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
