#pragma once

// The scene programs the Metal device tests draw with, translated from
// Data/scene.vert and Data/scene.frag by:
//   glslangValidator -V scene.vert -o scene.vert.spv
//   spirv-cross scene.vert.spv --msl --rename-entry-point main xlatMtlMain vert
// (the same for scene.frag with "frag"). The tag and its separator come first.

inline const char* const kSceneVertexProgram =
    "metal_vs\n"
    R"msl(#include <metal_stdlib>
#include <simd/simd.h>

using namespace metal;

struct xlatMtlShaderUniform
{
    float4x4 glstate_matrix_mvp;
    float4 _MainTex_ST;
};

struct xlatMtlMain_out
{
    float2 xlv_TEXCOORD0 [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesMultiTexCoord0 [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_TEXCOORD0 = (in._glesMultiTexCoord0.xy * _19._MainTex_ST.xy) + _19._MainTex_ST.zw;
    return out;
}
)msl";

inline const char* const kSceneFragmentProgram =
    "metal_fs\n"
    R"msl(#include <metal_stdlib>
#include <simd/simd.h>

using namespace metal;

struct xlatMtlShaderUniform
{
    float4 _Color;
};

struct xlatMtlMain_out
{
    float4 _glesFragData [[color(0)]];
};

struct xlatMtlMain_in
{
    float2 xlv_TEXCOORD0 [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _22 [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]], sampler _MainTexSmplr [[sampler(0)]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = _MainTex.sample(_MainTexSmplr, in.xlv_TEXCOORD0) * _22._Color;
    return out;
}
)msl";
