// Collects a directional light's shadow term for every pixel of the camera
// into a screen-sized texture: each pixel's position is rebuilt from the
// camera depth and the quad's far-plane ray (its normal), looked up in the
// light's map and written as the light's attenuation. Subshader 1 filters
// the map over 5 x 5 texels for soft shadows.
Shader "Hidden/ScreenSpaceShadows" {
Properties {
    _LightShadowMap ("", any) = "" {}
}
SubShader {
    Pass {
        ZWrite Off ZTest Always Cull Off Fog { Mode Off }
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "texcoord" TexCoord0
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
attribute highp vec4 _glesMultiTexCoord0;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_TEXCOORD1;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesNormal; }
#endif
#ifdef FRAGMENT
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_TEXCOORD1;
uniform highp sampler2D _SceneDepthTexture;
uniform highp sampler2D _LightShadowMap;
uniform highp vec4 _LightShadowMap_TexelSize;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
void main() {
    highp float depth = texture2D(_SceneDepthTexture, xlv_TEXCOORD0).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 viewPosition = xlv_TEXCOORD1 * linear01;
    highp vec4 world = _CameraToWorld * vec4(viewPosition, 1.0);
    highp vec4 coord = _World2Shadow * world;
    lowp float lit = texture2D(_LightShadowMap, coord.xy).r < coord.z ? 0.0 : 1.0;
    lowp float shadow = mix(_LightShadowData.x, 1.0, lit);
    gl_FragColor = vec4(shadow, shadow, shadow, shadow);
}
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_TEXCOORD1;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesNormal; }
#endif
#ifdef FRAGMENT
in highp vec2 xlv_TEXCOORD0;
in highp vec3 xlv_TEXCOORD1;
out lowp vec4 _glesFragData;
uniform highp sampler2D _SceneDepthTexture;
uniform lowp sampler2DShadow _LightShadowMap;
uniform highp vec4 _LightShadowMap_TexelSize;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
void main() {
    highp float depth = texture(_SceneDepthTexture, xlv_TEXCOORD0).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 viewPosition = xlv_TEXCOORD1 * linear01;
    highp vec4 world = _CameraToWorld * vec4(viewPosition, 1.0);
    highp vec4 coord = _World2Shadow * world;
    lowp float lit = texture(_LightShadowMap, coord.xyz);
    lowp float shadow = mix(_LightShadowData.x, 1.0, lit);
    _glesFragData = vec4(shadow, shadow, shadow, shadow);
}
#endif
"
            }
        }
    }
}
SubShader {
    Tags { "ShadowFilter" = "Soft5x5" }
    Pass {
        ZWrite Off ZTest Always Cull Off Fog { Mode Off }
        Program "vp" {
            SubProgram "gles " {
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "texcoord" TexCoord0
"!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
attribute highp vec4 _glesMultiTexCoord0;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_TEXCOORD1;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesNormal; }
#endif
#ifdef FRAGMENT
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_TEXCOORD1;
uniform highp sampler2D _SceneDepthTexture;
uniform highp sampler2D _LightShadowMap;
uniform highp vec4 _LightShadowMap_TexelSize;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
void main() {
    highp float depth = texture2D(_SceneDepthTexture, xlv_TEXCOORD0).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 viewPosition = xlv_TEXCOORD1 * linear01;
    highp vec4 world = _CameraToWorld * vec4(viewPosition, 1.0);
    highp vec4 coord = _World2Shadow * world;
    highp vec2 texel = _LightShadowMap_TexelSize.xy;
    lowp float lit = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            lit += texture2D(_LightShadowMap, coord.xy + vec2(float(x), float(y)) * texel).r < coord.z ? 0.0 : 1.0;
    lit /= 25.0;
    lowp float shadow = mix(_LightShadowData.x, 1.0, lit);
    gl_FragColor = vec4(shadow, shadow, shadow, shadow);
}
#endif
"
            }
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "normal" Normal
                Bind "texcoord" TexCoord0
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_TEXCOORD1;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesNormal; }
#endif
#ifdef FRAGMENT
in highp vec2 xlv_TEXCOORD0;
in highp vec3 xlv_TEXCOORD1;
out lowp vec4 _glesFragData;
uniform highp sampler2D _SceneDepthTexture;
uniform lowp sampler2DShadow _LightShadowMap;
uniform highp vec4 _LightShadowMap_TexelSize;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
void main() {
    highp float depth = texture(_SceneDepthTexture, xlv_TEXCOORD0).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 viewPosition = xlv_TEXCOORD1 * linear01;
    highp vec4 world = _CameraToWorld * vec4(viewPosition, 1.0);
    highp vec4 coord = _World2Shadow * world;
    highp vec2 texel = _LightShadowMap_TexelSize.xy;
    lowp float lit = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            lit += texture(_LightShadowMap, vec3(coord.xy + vec2(float(x), float(y)) * texel, coord.z));
    lit /= 25.0;
    lowp float shadow = mix(_LightShadowData.x, 1.0, lit);
    _glesFragData = vec4(shadow, shadow, shadow, shadow);
}
#endif
"
            }
        }
    }
}
Fallback Off
}
