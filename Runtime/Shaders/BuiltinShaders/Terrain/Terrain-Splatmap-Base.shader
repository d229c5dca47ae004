// Far terrain patches: the base map (every layer blended once, when the
// splat layers change) over the whole terrain, lit like the near patches.
// It is the plain lit texture every fallback to "Diffuse" finds.
Shader "Diffuse" {
Properties {
    _MainTex ("Base map", 2D) = "white" {}
    _Color ("Colour", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "Queue" = "Geometry-100" "RenderType" = "Opaque" }
    Pass {
        Tags { "LightMode" = "ForwardBase" }
        ZWrite On ZTest LEqual Cull Back
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
out highp vec2 uv;
out highp vec3 worldNormal;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0.xy;
  worldNormal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 glstate_lightmodel_ambient;
highp vec3 Light(highp vec3 normal) {
  highp float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
  return _LightColor0.rgb * facing + glstate_lightmodel_ambient.rgb * (0.75 + 0.25 * normal.y);
}

in highp vec2 uv;
in highp vec3 worldNormal;
out highp vec4 _glesFragData;
void main() {
  _glesFragData = vec4(texture(_MainTex, uv).rgb * _Color.rgb * Light(normalize(worldNormal)), 1.0);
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
