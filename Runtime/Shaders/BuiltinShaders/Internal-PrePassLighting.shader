// The light pre-pass lights: each adds its diffuse light to the light
// buffer, from the scene depth and the world normals the base pass left in
// "Deferred Normals Specular" (times 0.5 plus 0.5). The surface position is
// rebuilt along the ray from the camera through the light shape.
// Pass 0 keeps an LDR buffer as exp2(-light), multiplying it per light (the
// buffer starts white); pass 1 adds plain light into an HDR buffer.
// A shadowed light takes the "SHADOWS_SCREEN" variant (the shadow collected
// to the screen), the "SHADOWS_DEPTH" one (its map looked up at the surface
// through "_World2Shadow") or, for a point light, the "SHADOWS_CUBE" one
// (the distance its cube map holds towards the surface); all fade by
// "_LightShadowData".
Shader "Hidden/Internal-PrePassLighting" {
Properties {
    _LightTexture0 ("", any) = "" {}
    _LightTextureB0 ("", 2D) = "" {}
}
SubShader {
    Pass {
        ZWrite Off Blend DstColor Zero Fog { Mode Off }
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
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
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
  highp vec3 normal = normalize(texture(_SceneNormalsTexture, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  _glesFragData = vec4(exp2(-light), 1.0);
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
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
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
  highp vec3 normal = normalize(texture(_SceneNormalsTexture, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  _glesFragData = vec4(exp2(-light), 1.0);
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
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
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
  highp vec3 normal = normalize(texture(_SceneNormalsTexture, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  _glesFragData = vec4(exp2(-light), 1.0);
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
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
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
  highp vec3 normal = normalize(texture(_SceneNormalsTexture, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  _glesFragData = vec4(exp2(-light), 1.0);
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
        ZWrite Off Blend One One Fog { Mode Off }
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
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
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
  highp vec3 normal = normalize(texture(_SceneNormalsTexture, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  _glesFragData = vec4(light, 0.0);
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
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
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
  highp vec3 normal = normalize(texture(_SceneNormalsTexture, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  _glesFragData = vec4(light, 0.0);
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
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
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
  highp vec3 normal = normalize(texture(_SceneNormalsTexture, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  _glesFragData = vec4(light, 0.0);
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
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ScreenParams;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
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
  highp vec3 normal = normalize(texture(_SceneNormalsTexture, uv).rgb * 2.0 - 1.0);
  highp vec3 toLight = _WorldSpaceLightPos0.xyz;
  highp float atten = 1.0;
  if (_WorldSpaceLightPos0.w > 0.5) {
    highp vec3 offset = _LightPos.xyz - world;
    highp float x = dot(offset, offset) * _LightPos.w;
    atten = 1.0 / (1.0 + 25.0 * x);
    if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
    toLight = normalize(offset);
  }
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * LightShadow(uv, world, eye);
  _glesFragData = vec4(light, 0.0);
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
