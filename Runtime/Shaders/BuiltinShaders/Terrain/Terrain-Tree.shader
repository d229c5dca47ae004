// A terrain tree's trunk and crown: the mesh's vertex colours times
// "_Color", lit by the sun and the ambient colour. Its billboard shader
// draws the same tree into the imposter atlas for far trees.
Shader "Terrain/Tree" {
Properties {
    _Color ("Colour", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Tags { "LightMode" = "ForwardBase" }
        ZWrite On ZTest LEqual Cull Back
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "color" Color
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in lowp vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
out lowp vec4 colour;
out highp vec3 worldNormal;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  colour = _glesColor;
  worldNormal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 glstate_lightmodel_ambient;
highp vec3 Light(highp vec3 normal) {
  highp float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
  return _LightColor0.rgb * facing + glstate_lightmodel_ambient.rgb * (0.75 + 0.25 * normal.y);
}

in lowp vec4 colour;
in highp vec3 worldNormal;
out highp vec4 _glesFragData;
void main() {
  _glesFragData = vec4(colour.rgb * _Color.rgb * Light(normalize(worldNormal)), 1.0);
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
Dependency "BillboardShader" = "Hidden/Terrain/Tree Billboard"
}
