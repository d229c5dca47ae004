// The deferred-shading lights and composition. The geometry pass leaves the
// albedo in G-buffer 0, the world normal (times 0.5 plus 0.5, alpha 1 where
// an object was drawn) in G-buffer 2, and in the accumulation target the
// ambient and emission as exp2(-light) for an LDR camera (plain light for
// an HDR one).
// Pass 0 adds one light: the surface position is rebuilt from the scene
// depth along the ray from the camera through the light shape; the light
// blends by "_SrcBlend" / "_DstBlend" (multiplying exp2(-light) for LDR,
// adding for HDR).
// A shadowed light takes the "SHADOWS_SCREEN" variant (the shadow collected
// to the screen), the "SHADOWS_DEPTH" one (its map looked up at the surface
// through "_World2Shadow") or, for a point light, the "SHADOWS_CUBE" one
// (the distance its cube map holds towards the surface); all fade by
// "_LightShadowData".
// Pass 1 decodes the LDR accumulation into the camera target, leaving the
// background pixels to the camera's clear.
Shader "Hidden/Internal-DeferredShading" {
Properties {
    _LightTexture0 ("", any) = "" {}
    _LightTextureB0 ("", 2D) = "" {}
    _SrcBlend ("", Float) = 1
    _DstBlend ("", Float) = 1
}
SubShader {
    Pass {
        ZWrite Off Blend [_SrcBlend] [_DstBlend] Fog { Mode Off }
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "normal" Normal
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _Object2World;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp float _LightAsQuad;
out highp vec4 xlv_RAY;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  highp vec3 world = (_Object2World * _glesVertex).xyz - _WorldSpaceCameraPos;
  highp vec4 volumeRay = vec4(world, -(glstate_matrix_modelview0 * _glesVertex).z);
  // The screen quad carries the camera-space corner direction as its normal.
  highp vec4 quadRay = vec4((_CameraToWorld * vec4(_glesNormal.xy, abs(_glesNormal.z), 0.0)).xyz, abs(_glesNormal.z));
  xlv_RAY = _LightAsQuad > 0.5 ? quadRay : volumeRay;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _SceneDepthTexture;
uniform lowp sampler2D _SceneGBuffer0;
uniform highp sampler2D _SceneGBuffer2;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
uniform highp float _SrcBlend;
in highp vec4 xlv_RAY;
out highp vec4 _glesFragData;
#ifdef SHADOWS_SCREEN
uniform highp sampler2D _LightShadowMap;
#endif
#ifdef SHADOWS_DEPTH
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#endif
#ifdef SHADOWS_CUBE
uniform highp samplerCube _LightShadowMap;
uniform highp vec4 _LightPositionRange;
#endif
uniform highp vec4 _LightShadowData;
// The light's shadow term, faded out towards the end of the shadow distance.
highp float LightShadow(highp vec2 uv, highp vec3 world, highp float eye) {
  highp float shadow = 1.0;
#ifdef SHADOWS_SCREEN
  shadow = texture(_LightShadowMap, uv).r;
#endif
#ifdef SHADOWS_DEPTH
  shadow = mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(world, 1.0)));
#endif
#ifdef SHADOWS_CUBE
  highp vec3 fromLight = world - _LightPositionRange.xyz;
  shadow = texture(_LightShadowMap, fromLight).r < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#endif
  return clamp(shadow + clamp(eye * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
}
void main() {
  highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  highp float depth = texture(_SceneDepthTexture, uv).r;
  highp float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
  highp vec3 world = _WorldSpaceCameraPos + xlv_RAY.xyz * (eye / max(xlv_RAY.w, 1e-6));
  highp vec3 albedo = texture(_SceneGBuffer0, uv).rgb;
  highp vec3 normal = normalize(texture(_SceneGBuffer2, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = albedo * _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  // Destination-colour blending (2) is the LDR multiplicative form.
  _glesFragData = _SrcBlend > 1.5 ? vec4(exp2(-light), 1.0) : vec4(light, 0.0);
}
#endif
"
            }
            SubProgram "gles3 " {
                Keywords { "SHADOWS_SCREEN" }
                Bind "vertex" Vertex
                Bind "normal" Normal
"!!GLES3#version 300 es
#define SHADOWS_SCREEN
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _Object2World;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp float _LightAsQuad;
out highp vec4 xlv_RAY;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  highp vec3 world = (_Object2World * _glesVertex).xyz - _WorldSpaceCameraPos;
  highp vec4 volumeRay = vec4(world, -(glstate_matrix_modelview0 * _glesVertex).z);
  // The screen quad carries the camera-space corner direction as its normal.
  highp vec4 quadRay = vec4((_CameraToWorld * vec4(_glesNormal.xy, abs(_glesNormal.z), 0.0)).xyz, abs(_glesNormal.z));
  xlv_RAY = _LightAsQuad > 0.5 ? quadRay : volumeRay;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _SceneDepthTexture;
uniform lowp sampler2D _SceneGBuffer0;
uniform highp sampler2D _SceneGBuffer2;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
uniform highp float _SrcBlend;
in highp vec4 xlv_RAY;
out highp vec4 _glesFragData;
#ifdef SHADOWS_SCREEN
uniform highp sampler2D _LightShadowMap;
#endif
#ifdef SHADOWS_DEPTH
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#endif
#ifdef SHADOWS_CUBE
uniform highp samplerCube _LightShadowMap;
uniform highp vec4 _LightPositionRange;
#endif
uniform highp vec4 _LightShadowData;
// The light's shadow term, faded out towards the end of the shadow distance.
highp float LightShadow(highp vec2 uv, highp vec3 world, highp float eye) {
  highp float shadow = 1.0;
#ifdef SHADOWS_SCREEN
  shadow = texture(_LightShadowMap, uv).r;
#endif
#ifdef SHADOWS_DEPTH
  shadow = mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(world, 1.0)));
#endif
#ifdef SHADOWS_CUBE
  highp vec3 fromLight = world - _LightPositionRange.xyz;
  shadow = texture(_LightShadowMap, fromLight).r < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#endif
  return clamp(shadow + clamp(eye * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
}
void main() {
  highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  highp float depth = texture(_SceneDepthTexture, uv).r;
  highp float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
  highp vec3 world = _WorldSpaceCameraPos + xlv_RAY.xyz * (eye / max(xlv_RAY.w, 1e-6));
  highp vec3 albedo = texture(_SceneGBuffer0, uv).rgb;
  highp vec3 normal = normalize(texture(_SceneGBuffer2, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = albedo * _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  // Destination-colour blending (2) is the LDR multiplicative form.
  _glesFragData = _SrcBlend > 1.5 ? vec4(exp2(-light), 1.0) : vec4(light, 0.0);
}
#endif
"
            }
            SubProgram "gles3 " {
                Keywords { "SHADOWS_DEPTH" }
                Bind "vertex" Vertex
                Bind "normal" Normal
"!!GLES3#version 300 es
#define SHADOWS_DEPTH
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _Object2World;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp float _LightAsQuad;
out highp vec4 xlv_RAY;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  highp vec3 world = (_Object2World * _glesVertex).xyz - _WorldSpaceCameraPos;
  highp vec4 volumeRay = vec4(world, -(glstate_matrix_modelview0 * _glesVertex).z);
  // The screen quad carries the camera-space corner direction as its normal.
  highp vec4 quadRay = vec4((_CameraToWorld * vec4(_glesNormal.xy, abs(_glesNormal.z), 0.0)).xyz, abs(_glesNormal.z));
  xlv_RAY = _LightAsQuad > 0.5 ? quadRay : volumeRay;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _SceneDepthTexture;
uniform lowp sampler2D _SceneGBuffer0;
uniform highp sampler2D _SceneGBuffer2;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
uniform highp float _SrcBlend;
in highp vec4 xlv_RAY;
out highp vec4 _glesFragData;
#ifdef SHADOWS_SCREEN
uniform highp sampler2D _LightShadowMap;
#endif
#ifdef SHADOWS_DEPTH
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#endif
#ifdef SHADOWS_CUBE
uniform highp samplerCube _LightShadowMap;
uniform highp vec4 _LightPositionRange;
#endif
uniform highp vec4 _LightShadowData;
// The light's shadow term, faded out towards the end of the shadow distance.
highp float LightShadow(highp vec2 uv, highp vec3 world, highp float eye) {
  highp float shadow = 1.0;
#ifdef SHADOWS_SCREEN
  shadow = texture(_LightShadowMap, uv).r;
#endif
#ifdef SHADOWS_DEPTH
  shadow = mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(world, 1.0)));
#endif
#ifdef SHADOWS_CUBE
  highp vec3 fromLight = world - _LightPositionRange.xyz;
  shadow = texture(_LightShadowMap, fromLight).r < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#endif
  return clamp(shadow + clamp(eye * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
}
void main() {
  highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  highp float depth = texture(_SceneDepthTexture, uv).r;
  highp float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
  highp vec3 world = _WorldSpaceCameraPos + xlv_RAY.xyz * (eye / max(xlv_RAY.w, 1e-6));
  highp vec3 albedo = texture(_SceneGBuffer0, uv).rgb;
  highp vec3 normal = normalize(texture(_SceneGBuffer2, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = albedo * _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  // Destination-colour blending (2) is the LDR multiplicative form.
  _glesFragData = _SrcBlend > 1.5 ? vec4(exp2(-light), 1.0) : vec4(light, 0.0);
}
#endif
"
            }
            SubProgram "gles3 " {
                Keywords { "SHADOWS_CUBE" }
                Bind "vertex" Vertex
                Bind "normal" Normal
"!!GLES3#version 300 es
#define SHADOWS_CUBE
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _Object2World;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp float _LightAsQuad;
out highp vec4 xlv_RAY;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  highp vec3 world = (_Object2World * _glesVertex).xyz - _WorldSpaceCameraPos;
  highp vec4 volumeRay = vec4(world, -(glstate_matrix_modelview0 * _glesVertex).z);
  // The screen quad carries the camera-space corner direction as its normal.
  highp vec4 quadRay = vec4((_CameraToWorld * vec4(_glesNormal.xy, abs(_glesNormal.z), 0.0)).xyz, abs(_glesNormal.z));
  xlv_RAY = _LightAsQuad > 0.5 ? quadRay : volumeRay;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _SceneDepthTexture;
uniform lowp sampler2D _SceneGBuffer0;
uniform highp sampler2D _SceneGBuffer2;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
uniform highp float _SrcBlend;
in highp vec4 xlv_RAY;
out highp vec4 _glesFragData;
#ifdef SHADOWS_SCREEN
uniform highp sampler2D _LightShadowMap;
#endif
#ifdef SHADOWS_DEPTH
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#endif
#ifdef SHADOWS_CUBE
uniform highp samplerCube _LightShadowMap;
uniform highp vec4 _LightPositionRange;
#endif
uniform highp vec4 _LightShadowData;
// The light's shadow term, faded out towards the end of the shadow distance.
highp float LightShadow(highp vec2 uv, highp vec3 world, highp float eye) {
  highp float shadow = 1.0;
#ifdef SHADOWS_SCREEN
  shadow = texture(_LightShadowMap, uv).r;
#endif
#ifdef SHADOWS_DEPTH
  shadow = mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(world, 1.0)));
#endif
#ifdef SHADOWS_CUBE
  highp vec3 fromLight = world - _LightPositionRange.xyz;
  shadow = texture(_LightShadowMap, fromLight).r < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#endif
  return clamp(shadow + clamp(eye * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
}
void main() {
  highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  highp float depth = texture(_SceneDepthTexture, uv).r;
  highp float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
  highp vec3 world = _WorldSpaceCameraPos + xlv_RAY.xyz * (eye / max(xlv_RAY.w, 1e-6));
  highp vec3 albedo = texture(_SceneGBuffer0, uv).rgb;
  highp vec3 normal = normalize(texture(_SceneGBuffer2, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = albedo * _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  // Destination-colour blending (2) is the LDR multiplicative form.
  _glesFragData = _SrcBlend > 1.5 ? vec4(exp2(-light), 1.0) : vec4(light, 0.0);
}
#endif
"
            }
        }
        Program "fp" {
            SubProgram "gles3 " { "!!GLES3" }
        }
    }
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
out highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
uniform highp sampler2D _LightBuffer;
uniform highp sampler2D _SceneGBuffer2;
in highp vec2 xlv_TEXCOORD0;
out highp vec4 _glesFragData;
void main() {
  if (texture(_SceneGBuffer2, xlv_TEXCOORD0).a < 0.5) discard;
  highp vec4 encoded = texture(_LightBuffer, xlv_TEXCOORD0);
  _glesFragData = vec4(-log2(max(encoded.rgb, vec3(1e-5))), 1.0);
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
