// The deferred buffers combined into the camera's depth-normals texture:
// the world normal of "_SceneNormalsTexture" (times 0.5 plus 0.5) turned
// into view space and stereographically projected into red and green, and
// the scene depth as linear depth over the far plane in blue and alpha, in
// the layout the depth-normals pass writes.
Shader "Hidden/DeferredCombineDepthNormals" {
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
out highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
uniform highp sampler2D _SceneDepthTexture;
uniform highp sampler2D _SceneNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _WorldToCamera;
in highp vec2 xlv_TEXCOORD0;
out lowp vec4 _glesFragData;
void main() {
  highp float depth = texture(_SceneDepthTexture, xlv_TEXCOORD0).r;
  highp float linear01 = clamp(1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y), 0.0, 0.99999);
  highp vec3 world = texture(_SceneNormalsTexture, xlv_TEXCOORD0).rgb * 2.0 - 1.0;
  highp vec3 n = normalize(mat3(_WorldToCamera) * world);
  if (n.z < 0.0) n.z = -n.z;
  highp vec2 normal = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
  highp vec2 halves = fract(vec2(1.0, 255.0) * linear01);
  halves.x -= halves.y / 255.0;
  _glesFragData = vec4(normal, halves);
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
