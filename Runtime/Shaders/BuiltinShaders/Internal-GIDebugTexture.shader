// The GI debug view's texture preview: "_MainTex" over the quad, RGBM
// decoded with "_Decode_HDR" (x < 0 shows it as stored), optionally turned
// to linear space.
Shader "Hidden/GI/DebugTexture" {
Properties { _MainTex ("Texture", 2D) = "white" {} }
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
uniform lowp sampler2D _MainTex;
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
in highp vec2 xlv_TEXCOORD0;
out lowp vec4 _glesFragData;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp vec3 rgb = _Decode_HDR.x < 0.0 ? c.rgb : c.rgb * c.a * _Decode_HDR.x;
    if (_ConvertToLinearSpace > 0.5)
        rgb = pow(max(rgb, vec3(0.0)), vec3(2.2));
    _glesFragData = vec4(rgb, 1.0);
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
