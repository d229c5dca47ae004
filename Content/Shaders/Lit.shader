// The world's surfaces: "_MainTex" (tiled by its scale and offset) times
// "_Color", lit by the main directional light of the forward base pass with
// its shadow (the map looked up at the surface, or the screen's collected
// shadow), and by the level's ambient colour. One shader serves every
// material of the world; materials differ in their textures and colours.
// The caster pass draws the surface into the lights' shadow maps.
Shader "World/Lit" {
Properties {
    _MainTex ("Texture", 2D) = "white" {}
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
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _MainTex_ST;
out highp vec2 uv;
out highp vec3 worldNormal;
out highp vec3 worldPosition;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  // Normals go through the inverse transpose, so scaled boxes keep square corners of light.
  worldNormal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
  worldPosition = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 glstate_lightmodel_ambient;
uniform highp vec3 _WorldSpaceCameraPos;
// The main light's map at the surface; where a collector pass gathered the
// shadow to the screen first, that texture.
#if defined(SHADOWS_DEPTH) || (defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE))
#define SHADOW_FROM_MAP
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_SCREEN)
uniform highp sampler2D _LightShadowMap;
uniform highp vec4 _ScreenParams;
#endif
uniform highp vec4 _LightShadowData;
in highp vec2 uv;
in highp vec3 worldNormal;
in highp vec3 worldPosition;
out highp vec4 _glesFragData;
void main() {
  highp vec4 albedo = texture(_MainTex, uv) * _Color;
  highp vec3 normal = normalize(worldNormal);
  highp float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
  highp float shadow = 1.0;
#if defined(SHADOW_FROM_MAP)
  // Faded out towards the end of the shadow distance, as the engine's own lights do.
  highp float eye = distance(worldPosition, _WorldSpaceCameraPos);
  shadow = mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(worldPosition, 1.0)));
  shadow = clamp(shadow + clamp(eye * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
#elif defined(SHADOWS_SCREEN)
  shadow = texture(_LightShadowMap, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
  // Sky light from above and less from the ground: faces turned away from
  // the sun still show their shape.
  highp float sky = 0.75 + 0.25 * normal.y;
  highp vec3 light = _LightColor0.rgb * facing * shadow + glstate_lightmodel_ambient.rgb * sky;
  _glesFragData = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
            }
            SubProgram "gles3 " {
                Keywords { "SHADOWS_DEPTH" }
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#define SHADOWS_DEPTH
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _MainTex_ST;
out highp vec2 uv;
out highp vec3 worldNormal;
out highp vec3 worldPosition;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  // Normals go through the inverse transpose, so scaled boxes keep square corners of light.
  worldNormal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
  worldPosition = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 glstate_lightmodel_ambient;
uniform highp vec3 _WorldSpaceCameraPos;
// The main light's map at the surface; where a collector pass gathered the
// shadow to the screen first, that texture.
#if defined(SHADOWS_DEPTH) || (defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE))
#define SHADOW_FROM_MAP
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_SCREEN)
uniform highp sampler2D _LightShadowMap;
uniform highp vec4 _ScreenParams;
#endif
uniform highp vec4 _LightShadowData;
in highp vec2 uv;
in highp vec3 worldNormal;
in highp vec3 worldPosition;
out highp vec4 _glesFragData;
void main() {
  highp vec4 albedo = texture(_MainTex, uv) * _Color;
  highp vec3 normal = normalize(worldNormal);
  highp float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
  highp float shadow = 1.0;
#if defined(SHADOW_FROM_MAP)
  // Faded out towards the end of the shadow distance, as the engine's own lights do.
  highp float eye = distance(worldPosition, _WorldSpaceCameraPos);
  shadow = mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(worldPosition, 1.0)));
  shadow = clamp(shadow + clamp(eye * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
#elif defined(SHADOWS_SCREEN)
  shadow = texture(_LightShadowMap, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
  // Sky light from above and less from the ground: faces turned away from
  // the sun still show their shape.
  highp float sky = 0.75 + 0.25 * normal.y;
  highp vec3 light = _LightColor0.rgb * facing * shadow + glstate_lightmodel_ambient.rgb * sky;
  _glesFragData = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
            }
            SubProgram "gles3 " {
                Keywords { "SHADOWS_SCREEN" "SHADOWS_NATIVE" }
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _MainTex_ST;
out highp vec2 uv;
out highp vec3 worldNormal;
out highp vec3 worldPosition;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  // Normals go through the inverse transpose, so scaled boxes keep square corners of light.
  worldNormal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
  worldPosition = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 glstate_lightmodel_ambient;
uniform highp vec3 _WorldSpaceCameraPos;
// The main light's map at the surface; where a collector pass gathered the
// shadow to the screen first, that texture.
#if defined(SHADOWS_DEPTH) || (defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE))
#define SHADOW_FROM_MAP
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_SCREEN)
uniform highp sampler2D _LightShadowMap;
uniform highp vec4 _ScreenParams;
#endif
uniform highp vec4 _LightShadowData;
in highp vec2 uv;
in highp vec3 worldNormal;
in highp vec3 worldPosition;
out highp vec4 _glesFragData;
void main() {
  highp vec4 albedo = texture(_MainTex, uv) * _Color;
  highp vec3 normal = normalize(worldNormal);
  highp float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
  highp float shadow = 1.0;
#if defined(SHADOW_FROM_MAP)
  // Faded out towards the end of the shadow distance, as the engine's own lights do.
  highp float eye = distance(worldPosition, _WorldSpaceCameraPos);
  shadow = mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(worldPosition, 1.0)));
  shadow = clamp(shadow + clamp(eye * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
#elif defined(SHADOWS_SCREEN)
  shadow = texture(_LightShadowMap, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
  // Sky light from above and less from the ground: faces turned away from
  // the sun still show their shape.
  highp float sky = 0.75 + 0.25 * normal.y;
  highp vec3 light = _LightColor0.rgb * facing * shadow + glstate_lightmodel_ambient.rgb * sky;
  _glesFragData = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
            }
            SubProgram "gles3 " {
                Keywords { "SHADOWS_SCREEN" }
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#define SHADOWS_SCREEN
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _MainTex_ST;
out highp vec2 uv;
out highp vec3 worldNormal;
out highp vec3 worldPosition;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
  // Normals go through the inverse transpose, so scaled boxes keep square corners of light.
  worldNormal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
  worldPosition = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 glstate_lightmodel_ambient;
uniform highp vec3 _WorldSpaceCameraPos;
// The main light's map at the surface; where a collector pass gathered the
// shadow to the screen first, that texture.
#if defined(SHADOWS_DEPTH) || (defined(SHADOWS_SCREEN) && defined(SHADOWS_NATIVE))
#define SHADOW_FROM_MAP
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_SCREEN)
uniform highp sampler2D _LightShadowMap;
uniform highp vec4 _ScreenParams;
#endif
uniform highp vec4 _LightShadowData;
in highp vec2 uv;
in highp vec3 worldNormal;
in highp vec3 worldPosition;
out highp vec4 _glesFragData;
void main() {
  highp vec4 albedo = texture(_MainTex, uv) * _Color;
  highp vec3 normal = normalize(worldNormal);
  highp float facing = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
  highp float shadow = 1.0;
#if defined(SHADOW_FROM_MAP)
  // Faded out towards the end of the shadow distance, as the engine's own lights do.
  highp float eye = distance(worldPosition, _WorldSpaceCameraPos);
  shadow = mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(worldPosition, 1.0)));
  shadow = clamp(shadow + clamp(eye * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
#elif defined(SHADOWS_SCREEN)
  shadow = texture(_LightShadowMap, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
  // Sky light from above and less from the ground: faces turned away from
  // the sun still show their shape.
  highp float sky = 0.75 + 0.25 * normal.y;
  highp vec3 light = _LightColor0.rgb * facing * shadow + glstate_lightmodel_ambient.rgb * sky;
  _glesFragData = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
            }
        }
        Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
    }
    Pass {
        Name "CASTER"
        Tags { "LightMode" = "ShadowCaster" }
        ZWrite On ZTest LEqual Cull Back
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "normal" Normal
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 vantu_LightShadowBias;
void main() {
  // Pushed in along the normal by the light's normal bias and away by its
  // depth bias, so that lit faces do not shadow themselves.
  highp vec3 world = (_Object2World * _glesVertex).xyz;
  highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
  world -= normal * vantu_LightShadowBias.z;
  gl_Position = glstate_matrix_mvp * (_World2Object * vec4(world, 1.0));
  gl_Position.z += vantu_LightShadowBias.x * gl_Position.w;
}
#endif
#ifdef FRAGMENT
out highp vec4 _glesFragData;
void main() { _glesFragData = vec4(0.0); }
#endif
"
            }
        }
        Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
    }
}
Fallback Off
}
