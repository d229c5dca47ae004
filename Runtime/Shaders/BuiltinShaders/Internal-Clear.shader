// Clears part of the current target with a quad. The pass index is the
// clear's flags: bit 0 colour, bit 1 depth, bit 2 stencil; the quad's vertex
// colour is the clear colour and its depth the far plane.
// The Metal programs are the GLES3 ones translated: glslangValidator -V to
// SPIR-V, then spirv-cross --msl --rename-entry-point main xlatMtlMain.
Shader "Hidden/InternalClear" {
SubShader {
    ZTest Always Cull Off Fog { Mode Off }
    // Pass 0: nothing.
    Pass {
        ColorMask 0 ZWrite Off
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
out lowp vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" Vertex
                Bind "color" Color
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
    float4 xlv_COLOR [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_COLOR = in._glesColor;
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

struct xlatMtlMain_in
{
    float4 xlv_COLOR [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = in.xlv_COLOR;
    return out;
}
"
            }
        }
    }
    // Pass 1: colour.
    Pass {
        ColorMask RGBA ZWrite Off
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
out lowp vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" Vertex
                Bind "color" Color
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
    float4 xlv_COLOR [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_COLOR = in._glesColor;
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

struct xlatMtlMain_in
{
    float4 xlv_COLOR [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = in.xlv_COLOR;
    return out;
}
"
            }
        }
    }
    // Pass 2: depth.
    Pass {
        ColorMask 0 ZWrite On
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
out lowp vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" Vertex
                Bind "color" Color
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
    float4 xlv_COLOR [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_COLOR = in._glesColor;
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

struct xlatMtlMain_in
{
    float4 xlv_COLOR [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = in.xlv_COLOR;
    return out;
}
"
            }
        }
    }
    // Pass 3: colour, depth.
    Pass {
        ColorMask RGBA ZWrite On
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
out lowp vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" Vertex
                Bind "color" Color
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
    float4 xlv_COLOR [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_COLOR = in._glesColor;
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

struct xlatMtlMain_in
{
    float4 xlv_COLOR [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = in.xlv_COLOR;
    return out;
}
"
            }
        }
    }
    // Pass 4: stencil.
    Pass {
        ColorMask 0 ZWrite Off
        Stencil { Ref 0 Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
out lowp vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" Vertex
                Bind "color" Color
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
    float4 xlv_COLOR [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_COLOR = in._glesColor;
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

struct xlatMtlMain_in
{
    float4 xlv_COLOR [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = in.xlv_COLOR;
    return out;
}
"
            }
        }
    }
    // Pass 5: colour, stencil.
    Pass {
        ColorMask RGBA ZWrite Off
        Stencil { Ref 0 Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
out lowp vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" Vertex
                Bind "color" Color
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
    float4 xlv_COLOR [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_COLOR = in._glesColor;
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

struct xlatMtlMain_in
{
    float4 xlv_COLOR [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = in.xlv_COLOR;
    return out;
}
"
            }
        }
    }
    // Pass 6: depth, stencil.
    Pass {
        ColorMask 0 ZWrite On
        Stencil { Ref 0 Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
out lowp vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" Vertex
                Bind "color" Color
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
    float4 xlv_COLOR [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_COLOR = in._glesColor;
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

struct xlatMtlMain_in
{
    float4 xlv_COLOR [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = in.xlv_COLOR;
    return out;
}
"
            }
        }
    }
    // Pass 7: colour, depth, stencil.
    Pass {
        ColorMask RGBA ZWrite On
        Stencil { Ref 0 Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragColor = xlv_COLOR; }
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 xlv_COLOR;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
out lowp vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" Vertex
                Bind "color" Color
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
    float4 xlv_COLOR [[user(locn0)]];
    float4 gl_Position [[position]];
};

struct xlatMtlMain_in
{
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};

vertex xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]], constant xlatMtlShaderUniform& _19 [[buffer(0)]])
{
    xlatMtlMain_out out = {};
    out.gl_Position = _19.glstate_matrix_mvp * in._glesVertex;
    out.xlv_COLOR = in._glesColor;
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

struct xlatMtlMain_in
{
    float4 xlv_COLOR [[user(locn0)]];
};

fragment xlatMtlMain_out xlatMtlMain(xlatMtlMain_in in [[stage_in]])
{
    xlatMtlMain_out out = {};
    out._glesFragData = in.xlv_COLOR;
    return out;
}
"
            }
        }
    }
}
Fallback Off
}
