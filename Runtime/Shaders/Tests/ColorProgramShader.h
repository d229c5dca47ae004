#pragma once

// A full-surface draw through an OpenGL ES 3 program whose colour is the
// material's _Color: what the GLES drawing tests and benchmarks draw with.
inline constexpr char kColorProgramShader[] = R"(Shader "Tests/ColorProgram" {
Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
SubShader { Pass { Cull Off ZTest Always ZWrite Off
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
out lowp vec4 _glesFragData;
void main() { _glesFragData = _Color; }
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
} }
}
)";
