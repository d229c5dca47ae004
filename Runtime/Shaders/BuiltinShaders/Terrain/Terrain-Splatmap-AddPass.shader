// Four more splat layers of a terrain, added over the first pass where the
// next control map weighs them.
Shader "Hidden/Terrain/Splatmap/Standard-AddPass" {
Properties {
    _Control ("Control (RGBA)", 2D) = "red" {}
    _Splat0 ("Layer 0", 2D) = "white" {}
    _Splat1 ("Layer 1", 2D) = "white" {}
    _Splat2 ("Layer 2", 2D) = "white" {}
    _Splat3 ("Layer 3", 2D) = "white" {}
    _MainTex ("Base map", 2D) = "white" {}
    _Color ("Colour", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "Queue" = "Geometry-99" "IgnoreProjector" = "True" "RenderType" = "Opaque" "SplatCount" = "4" }
    Pass {
        Tags { "LightMode" = "ForwardBase" }
        ZWrite Off ZTest LEqual Cull Back Blend One One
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
uniform highp vec4 _Splat0_ST;
uniform highp vec4 _Splat1_ST;
uniform highp vec4 _Splat2_ST;
uniform highp vec4 _Splat3_ST;
out highp vec2 control;
out highp vec4 uv01;
out highp vec4 uv23;
out highp vec3 worldNormal;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  highp vec2 uv = _glesMultiTexCoord0.xy;
  control = uv;
  uv01 = vec4(uv * _Splat0_ST.xy + _Splat0_ST.zw, uv * _Splat1_ST.xy + _Splat1_ST.zw);
  uv23 = vec4(uv * _Splat2_ST.xy + _Splat2_ST.zw, uv * _Splat3_ST.xy + _Splat3_ST.zw);
  worldNormal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _Control;
uniform lowp sampler2D _Splat0;
uniform lowp sampler2D _Splat1;
uniform lowp sampler2D _Splat2;
uniform lowp sampler2D _Splat3;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 glstate_lightmodel_ambient;
in highp vec2 control;
in highp vec4 uv01;
in highp vec4 uv23;
in highp vec3 worldNormal;
out highp vec4 _glesFragData;
void main() {
  highp vec4 weights = texture(_Control, control);
  highp vec3 albedo = texture(_Splat0, uv01.xy).rgb * weights.r + texture(_Splat1, uv01.zw).rgb * weights.g +
                      texture(_Splat2, uv23.xy).rgb * weights.b + texture(_Splat3, uv23.zw).rgb * weights.a;
  highp vec3 normal = normalize(worldNormal);
  highp float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
  highp float sky = 0.75 + 0.25 * normal.y;
  highp vec3 light = _LightColor0.rgb * facing + glstate_lightmodel_ambient.rgb * sky;
  _glesFragData = vec4(albedo * light, 1.0);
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
