// A Gaussian blur of "_MainTex" at the mip "_Level" onto one cube face:
// 3 x 3 taps across the face's tangent plane, "_Radius" target texels wide
// in all.
Shader "Hidden/ReflectionCubeBlur" {
Properties { _MainTex ("Cube", Cube) = "" {} _Level ("Level", Float) = 0 _Texel ("Texel", Float) = 0 _Radius ("Radius", Float) = 3 _Scale ("Scale", Float) = 1 }
SubShader {
    Pass {
        ZTest Always ZWrite Off Cull Off Fog { Mode Off }
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; }
#endif
#ifdef FRAGMENT
uniform highp samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Radius;
uniform highp float _Scale;
in highp vec3 xlv_TEXCOORD0;
out highp vec4 _glesFragData;
void main()
{
    highp vec3 n = normalize(xlv_TEXCOORD0);
    highp vec3 helper = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    highp vec3 t = normalize(cross(helper, n));
    highp vec3 b = cross(n, t);
    // A face spans two units at unit distance, so a target texel is twice
    // the texel size: the 3 x 3 taps sit half the radius (in target texels)
    // apart across the tangent plane.
    highp float spread = _Texel * _Scale * _Radius;
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (int y = -1; y <= 1; ++y)
    {
        for (int x = -1; x <= 1; ++x)
        {
            highp vec2 o = vec2(float(x), float(y));
            highp float w = exp(-dot(o, o));
            highp vec3 d = n + (t * o.x + b * o.y) * spread;
            sum += w * textureLod(_MainTex, d, _Level);
            total += w;
        }
    }
    _glesFragData = sum / total;
}
#endif
"
            }
        }
        Program "fp" {
            SubProgram "gles3 " { "!!GLES3" }
        }
    }
}
}
