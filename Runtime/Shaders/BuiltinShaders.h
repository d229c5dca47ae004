#pragma once

// The description-language text of a built-in shader by its resource name
// ("Internal-ErrorShader.shader", "Internal-Clear.shader"), or null.
const char* GetBuiltinShaderText(const char* resourceName);

constexpr const char kErrorShaderResourceName[] = "Internal-ErrorShader.shader";
constexpr const char kClearShaderResourceName[] = "Internal-Clear.shader";
constexpr const char kDepthNormalsShaderResourceName[] = "Camera-DepthNormalTexture.shader";
