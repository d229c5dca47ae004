// Copies "_MainTex" at the mip "_Level" (fractional levels blend) onto
// one cube face: the reflection probes' roughness chain.
Shader "Hidden/ReflectionCubeCopy" {
Properties { _MainTex ("Cube", Cube) = "" {} _Level ("Level", Float) = 0 }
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
in highp vec3 xlv_TEXCOORD0;
out highp vec4 _glesFragData;
void main() { _glesFragData = textureLod(_MainTex, xlv_TEXCOORD0, _Level); }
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
