// The GI debug view's chart overlay: each vertex placed at its lightmap
// coordinates (the static set when "_StaticUV1" is 1, the real-time set
// otherwise) moved by its scale-offset, in the preview's unit square.
Shader "Hidden/GI/DebugUVPositions" {
Properties { _Color ("Color", Color) = (1,1,1,1) }
SubShader {
    Pass {
        ZTest Always ZWrite Off Cull Off Fog { Mode Off }
        Blend SrcAlpha OneMinusSrcAlpha
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "texcoord1" TexCoord1
                Bind "texcoord2" TexCoord2
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord1;
in highp vec4 _glesMultiTexCoord2;
uniform highp mat4 glstate_matrix_projection;
uniform highp vec4 vantu_LightmapST;
uniform highp vec4 vantu_DynamicLightmapST;
uniform highp float _StaticUV1;
void main()
{
    highp vec2 uv = _StaticUV1 > 0.5 ? _glesMultiTexCoord1.xy * vantu_LightmapST.xy + vantu_LightmapST.zw
                                     : _glesMultiTexCoord2.xy * vantu_DynamicLightmapST.xy + vantu_DynamicLightmapST.zw;
    gl_Position = glstate_matrix_projection * vec4(uv, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
out lowp vec4 _glesFragData;
void main() { _glesFragData = _Color; }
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
