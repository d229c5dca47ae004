// Drawn in place of every shader that cannot be built or whose programs fail
// on this device: plain magenta, so that the fault is seen at once.
Shader "Hidden/InternalErrorShader" {
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Name "ERROR"
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
out lowp vec4 _glesFragData;
void main() { _glesFragData = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
"
            }
            // The Metal programs are the GLES3 ones translated: glslangValidator -V
            // to SPIR-V, then spirv-cross --msl --rename-entry-point main xlatMtlMain.
            SubProgram "metal " {
                Bind "vertex" Vertex
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
                BindCB "$Globals" 0
"metal_vs
#include <metal_stdlib>
#include <simd/simd.h>

using namespace metal;

struct xlatMtlShaderUniform
{
    float4x4 glstate_matrix_mvp;
};

struct xlatMtlMain_out
{
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    return out;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
#include <simd/simd.h>

using namespace metal;

struct xlatMtlMain_out
{
    float4 _glesFragData [[color(0)]];
};

fragment xlatMtlMain_out xlatMtlMain()
{
    xlatMtlMain_out out = {};
    out._glesFragData = float4(1.0, 0.0, 1.0, 1.0);
    return out;
}
"
            }
        }
    }
}
Fallback Off
}
