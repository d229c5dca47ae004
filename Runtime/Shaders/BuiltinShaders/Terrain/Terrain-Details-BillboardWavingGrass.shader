// Grass billboards of a terrain's detail layers: each quad's corners sit
// at its foot and open along the camera's right and up.
Shader "Hidden/Terrain/Details/BillboardWavingDoublePass" {
Properties {
    _MainTex ("Detail atlas", 2D) = "white" {}
    _Cutoff ("Cutoff", Float) = 0.375
}
SubShader {
    Tags { "Queue" = "Geometry+200" "RenderType" = "GrassBillboard" }
    Pass {
        Tags { "LightMode" = "ForwardBase" }
        ZWrite On ZTest LEqual Cull Off
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "color" Color
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesTANGENT;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform highp vec4 _CameraRight;
uniform highp vec4 _CameraUp;
out highp vec2 uv;
out lowp vec4 colour;
out highp vec3 worldNormal;
void main() {
  highp vec3 corner = _CameraRight.xyz * _glesTANGENT.x + _CameraUp.xyz * _glesTANGENT.y;
  gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xyz + corner, 1.0);
  uv = _glesMultiTexCoord0.xy;
  colour = _glesColor;
  worldNormal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp float _Cutoff;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 glstate_lightmodel_ambient;
highp vec3 Light(highp vec3 normal) {
  highp float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
  return _LightColor0.rgb * facing + glstate_lightmodel_ambient.rgb * (0.75 + 0.25 * normal.y);
}

in highp vec2 uv;
in lowp vec4 colour;
in highp vec3 worldNormal;
out highp vec4 _glesFragData;
void main() {
  highp vec4 texel = texture(_MainTex, uv);
  // Cut out by the texture's alpha alone: the quads' bottom edge carries a
  // vertex alpha of zero that only darkens it.
  if (texel.a < _Cutoff)
    discard;
  _glesFragData = vec4(texel.rgb * colour.rgb * Light(normalize(worldNormal)), 1.0);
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
