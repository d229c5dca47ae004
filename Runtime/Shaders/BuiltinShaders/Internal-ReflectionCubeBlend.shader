// Mixes "_TexA" and "_TexB" at the mip "_Level" onto one cube face;
// "_value" 1 gives "_TexA".
Shader "Hidden/ReflectionCubeBlend" {
Properties { _TexA ("Cube A", Cube) = "" {} _TexB ("Cube B", Cube) = "" {} _Level ("Level", Float) = 0 _value ("Value", Float) = 1 }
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
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _Level;
uniform highp float _value;
in highp vec3 xlv_TEXCOORD0;
out highp vec4 _glesFragData;
void main()
{
    // A copy (the only blend the probes use) reads one texture.
    highp vec4 a = textureLod(_TexA, xlv_TEXCOORD0, _Level);
    if (_value >= 1.0)
        _glesFragData = a;
    else
        _glesFragData = mix(textureLod(_TexB, xlv_TEXCOORD0, _Level), a, _value);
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
