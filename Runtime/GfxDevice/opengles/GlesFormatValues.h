/*
 * Names GL enum values as compile-time 32-bit constants, so that GlesFormats.cpp can compare
 * against them and use them as case labels in its format switches.
 */
#pragma once

#include <cstdint>

// GL values of extension formats and parameters, by number, so the format
// tables do not depend on which extension header the system ships.
inline constexpr uint32_t kGLAlpha8 = 0x803C;
inline constexpr uint32_t kGLLuminance8Alpha8 = 0x8045;
// Sized and unsized BGRA are separate numbers. kGLBGRA8 is the key the format functions pass
// around, while kGLBGRA goes to GL as the pixel format and, where texture storage exists, also as
// the glTexImage2D internal format.
inline constexpr uint32_t kGLBGRA8 = 0x93A1;
inline constexpr uint32_t kGLBGRA = 0x80E1;
inline constexpr uint32_t kGLDXT1 = 0x83F0;
inline constexpr uint32_t kGLDXT3 = 0x83F2;
inline constexpr uint32_t kGLDXT5 = 0x83F3;
inline constexpr uint32_t kGLSRGBDXT1 = 0x8C4C;
inline constexpr uint32_t kGLSRGBDXT3 = 0x8C4E;
inline constexpr uint32_t kGLSRGBDXT5 = 0x8C4F;
inline constexpr uint32_t kGLPVRTC_RGB4 = 0x8C00;
inline constexpr uint32_t kGLPVRTC_RGB2 = 0x8C01;
inline constexpr uint32_t kGLPVRTC_RGBA4 = 0x8C02;
inline constexpr uint32_t kGLPVRTC_RGBA2 = 0x8C03;
inline constexpr uint32_t kGLSRGBPVRTC2 = 0x8A54;
inline constexpr uint32_t kGLSRGBPVRTC4 = 0x8A55;
inline constexpr uint32_t kGLSRGBAlphaPVRTC2 = 0x8A56;
inline constexpr uint32_t kGLSRGBAlphaPVRTC4 = 0x8A57;
inline constexpr uint32_t kGLATC_RGB = 0x8C92;
inline constexpr uint32_t kGLATC_RGBA = 0x87EE;
inline constexpr uint32_t kGLETC1 = 0x8D64;
// These six numbers also stand in the kGLASTC array of GlesFormats.cpp, so a change to one list
// needs the same change in the other.
inline constexpr uint32_t kGLASTC4x4 = 0x93B0;
inline constexpr uint32_t kGLASTC5x5 = 0x93B2;
inline constexpr uint32_t kGLASTC6x6 = 0x93B4;
inline constexpr uint32_t kGLASTC8x8 = 0x93B7;
inline constexpr uint32_t kGLASTC10x10 = 0x93BB;
inline constexpr uint32_t kGLASTC12x12 = 0x93BD;
inline constexpr uint32_t kGLSRGB_EXT = 0x8C40;
inline constexpr uint32_t kGLSRGBAlpha_EXT = 0x8C42;
inline constexpr uint32_t kGLHalfFloatOES = 0x8D61;
inline constexpr uint32_t kGLDepth16Nonlinear = 0x8E2C;
inline constexpr uint32_t kGLMaxSamplesIMG = 0x9135;
inline constexpr uint32_t kGLMaxAnisotropy = 0x84FF;
inline constexpr uint32_t kGLTextureImmutableFormat = 0x912F;
inline constexpr uint32_t kGLTextureMaxLevel = 0x813D;
inline constexpr uint32_t kGLDepthStencilOES = 0x84F9;
