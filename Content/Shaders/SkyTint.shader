// The sky in one colour: "_Tint", which the day-night cycle sets.
Shader "Skybox/Tint" {
Properties { _Tint ("Tint", Color) = (0.5, 0.6, 0.8, 1) }
SubShader {
  Tags { "Queue" = "Background" "RenderType" = "Background" }
  Pass { Cull Off ZWrite Off
    SetTexture [_Dummy] { constantColor [_Tint] combine constant }
  }
}
}
