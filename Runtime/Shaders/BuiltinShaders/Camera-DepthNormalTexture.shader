// The camera's depth-normals texture: the view-space normal, stereographically
// projected, in red and green; the linear depth over the far plane in blue
// and alpha, 16 bits split over two channels. Opaque objects only: every
// other kind keeps the clear value (normal towards the camera, far depth).
// The normal is taken from the surface itself (screen-space derivatives of
// the view position), so meshes without normals draw the right value; it is
// turned to face the camera.
Shader "Hidden/SceneDepthNormals" {
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Program "vp" {
            SubProgram "gles3 " {
                Bind "vertex" Vertex
"!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
out highp vec3 xlv_VIEWPOS;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  xlv_VIEWPOS = (glstate_matrix_modelview0 * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _ProjectionParams;
in highp vec3 xlv_VIEWPOS;
out lowp vec4 _glesFragData;
void main() {
  highp vec3 n = normalize(cross(dFdx(xlv_VIEWPOS), dFdy(xlv_VIEWPOS)));
  if (dot(n, xlv_VIEWPOS) > 0.0) n = -n;
  highp vec2 normal = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
  highp float depth = clamp(-xlv_VIEWPOS.z * _ProjectionParams.w, 0.0, 0.99999);
  highp vec2 halves = fract(vec2(1.0, 255.0) * depth);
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
Fallback Off
}
