#pragma once

class Texture2D;
namespace Vantu
{
class Material;
}

// What every GUI style draws with: the 16 x 16 clip texture whose border
// masks drawing outside the clip rectangle, and the materials of the GUI's
// built-in shaders. All are made on first use and kept for the run.
namespace IMGUI
{
enum GUIMaterial
{
    // Backgrounds and images; the script-level blend material.
    kGUIClipMaterial,
    // The script-level blit material, without blending.
    kGUIBlitMaterial,
    // The text of styles.
    kGUIClipTextMaterial,
    kGUIMaterialCount
};

// Named "VantuGUIClip": a single-channel alpha texture, opaque except for its
// one-texel border, point filtered and clamped.
Texture2D* GetGUIClipTexture();
// Making any of them first binds the clip texture as "_GUIClipTexture";
// null when the built-in shader cannot be had.
Vantu::Material* GetGUIMaterial(GUIMaterial which);
// The default skin is looked up again at its next use.
void ForgetDefaultSkinForTests();
}  // namespace IMGUI
