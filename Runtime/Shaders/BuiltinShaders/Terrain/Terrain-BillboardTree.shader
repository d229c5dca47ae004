// Far trees as billboards: each quad stands at its tree's foot, opens along
// the view's right and up by its corner offsets and shows the tree's
// picture from the imposter atlas, tinted by the instance colour.
Shader "Hidden/Terrain/BillboardTree" {
Properties {
    _MainTex ("Imposter atlas", 2D) = "white" {}
}
SubShader {
    Tags { "Queue" = "AlphaTest" "RenderType" = "TreeBillboard" }
    Pass {
        Tags { "LightMode" = "ForwardBase" }
        ZWrite On ZTest LEqual Cull Off
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
                Bind "color" Color
                Bind "texcoord" TexCoord0
                Bind "texcoord1" TexCoord1
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _TreeBillboardViewRight;
uniform highp vec4 _TreeBillboardViewUp;
out highp vec2 uv;
out lowp vec4 colour;
void main() {
  highp vec3 corner = _TreeBillboardViewRight.xyz * _glesMultiTexCoord1.x + _TreeBillboardViewUp.xyz * _glesMultiTexCoord1.y;
  gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xyz + corner, 1.0);
  // The quad's corners come in the order bottom left, bottom right, top left, top right.
  uv = vec2(_glesMultiTexCoord0.x, (gl_VertexID & 2) != 0 ? 1.0 : 0.0);
  colour = _glesColor;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 uv;
in lowp vec4 colour;
out highp vec4 _glesFragData;
void main() {
  highp vec4 texel = texture(_MainTex, uv);
  if (texel.a < 0.5)
    discard;
  _glesFragData = vec4(texel.rgb * colour.rgb, 1.0);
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
