#version 450
layout(set = 0, binding = 0) uniform xlatMtlShaderUniform {
    vec4 _Color;
};
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(location = 0) in vec2 xlv_TEXCOORD0;
layout(location = 0) out vec4 _glesFragData;
void main()
{
    _glesFragData = texture(_MainTex, xlv_TEXCOORD0) * _Color;
}
