#version 450
layout(set = 0, binding = 0) uniform xlatMtlShaderUniform {
    mat4 glstate_matrix_mvp;
    vec4 _MainTex_ST;
};
layout(location = 0) in vec4 _glesVertex;
layout(location = 1) in vec4 _glesMultiTexCoord0;
layout(location = 0) out vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
