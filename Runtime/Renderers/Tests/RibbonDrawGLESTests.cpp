/*
 * Renders one line and one trail through a camera on an OpenGL ES 3 context and checks single
 * pixels of the image. The line is given its points directly, while the trail gains its points as
 * pending renderers are processed at one place and then another. Only then does the camera cull
 * and render, and the pixels read back are compared with where the ribbons should project.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"

namespace
{
// A line and a trail drawn by a forward camera on the OpenGL ES 3 device over
// the shared headless context.
class RenderersRibbonDrawGLES : public CameraGLESTest
{
protected:
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        Renderer::ProcessPendingRenderers();
    }
    void TearDown() override
    {
        CameraGLESTest::TearDown();
        Renderer::ProcessPendingRenderers();
    }
    template <class T>
    T& Make(const char* name, const char* component, const Vector3f& position)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", component, nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(position);
        return *static_cast<T*>(object->GetComponentExactClassID(T::kClassID));
    }
};
}  // namespace

// A red line from x = -3 to -1 and a green trail from x = 1 to 3, both one
// unit wide at depth 5 before a 60 degree view: about 5.5 pixels a unit, so
// each ribbon is some 5 pixels high around the centre row.
TEST_F(RenderersRibbonDrawGLES, ALineAndATrailDrawnByACamera)
{
    Vantu::Material* material = MakeVertexColorMaterial();
    LineRenderer& line = Make<LineRenderer>("Line", "LineRenderer", Vector3f(0, 0, 0));
    const Vector3f points[2] = {Vector3f(-3, 0, 0), Vector3f(-1, 0, 0)};
    line.SetPositions(points, 2);
    // Equal colours at both ends keep the whole line pure red, whatever is interpolated between
    // them.
    line.GetWritableParameters().startColor = ColorRGBA32(255, 0, 0, 255);
    line.GetWritableParameters().endColor = ColorRGBA32(255, 0, 0, 255);
    line.SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
    line.OnAfterLoad(kAfterLoadDefault);

    TrailRenderer& trail = Make<TrailRenderer>("Trail", "TrailRenderer", Vector3f(1, 0, 0));
    for (ColorRGBA32& color : trail.GetWritableColors().colors)
        color = ColorRGBA32(0, 255, 0, 255);
    trail.SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
    // The trail is processed once at x = 1 and again after the move to x = 3; the two points
    // asserted below rest on both calls.
    Renderer::ProcessPendingRenderers();
    trail.GetGameObject()->GetTransform()->SetPosition(Vector3f(3, 0, 0));
    Renderer::ProcessPendingRenderers();
    ASSERT_EQ(trail.GetPointCount(), 2u);
    ASSERT_TRUE(line.IsInScene());
    ASSERT_TRUE(trail.IsInScene());

    Camera& camera = *MakeCamera();
    CullResults results;
    camera.Cull(results);
    camera.Render(results, Camera::kRenderFlagSetupTarget);

    const std::vector<uint8_t> pixels = ReadPixels();
    const int centreX = kCameraGLESTestWidth / 2, centreY = kCameraGLESTestHeight / 2;
    // The middle of the line, x = -2, lies 2 * 5.5 = 11 pixels left of the centre. Half a unit is
    // about 2.8 pixels, so rows +1 and -2, whose pixel centres are 1.5 off, are inside and row +5
    // is outside.
    ExpectPixelNear(pixels, centreX - 11, centreY, 255, 0, 0, 3);
    ExpectPixelNear(pixels, centreX - 11, centreY + 1, 255, 0, 0, 3);
    ExpectPixelNear(pixels, centreX - 11, centreY - 2, 255, 0, 0, 3);
    ExpectPixelNear(pixels, centreX - 11, centreY + 5, 0, 0, 0, 3);
    ExpectPixelNear(pixels, centreX + 11, centreY, 0, 255, 0, 3);
    ExpectPixelNear(pixels, centreX + 11, centreY - 5, 0, 0, 0, 3);
    // The gap between the ribbons spans about 5.5 pixels to either side of the centre and their
    // outer ends lie near 16.6, so columns 0, -20 and 20 stay black.
    ExpectPixelNear(pixels, centreX, centreY, 0, 0, 0, 3);
    ExpectPixelNear(pixels, centreX - 20, centreY, 0, 0, 0, 3);
    ExpectPixelNear(pixels, centreX + 20, centreY, 0, 0, 0, 3);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
