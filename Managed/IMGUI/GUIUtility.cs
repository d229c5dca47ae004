using System;
using System.Runtime.CompilerServices;

namespace VantuEngine
{
    // Control ids, focus and the skin every OnGUI call starts with.
    public partial class GUIUtility
    {
        // Kept when the built-in data holds no skin asset, so that every pass
        // still draws with one and the same default skin.
        static GUISkin s_FallbackSkin;

        public static int GetControlID(FocusType focus, Rect position)
        {
            return GetControlID(0, focus, position);
        }

        public static GUISkin GetDefaultSkin()
        {
            GUISkin skin = Internal_GetDefaultSkin(s_SkinMode);
            if (skin != null)
                return skin;
            if (s_FallbackSkin == null)
                s_FallbackSkin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
            return s_FallbackSkin;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GUISkin Internal_GetDefaultSkin(int skinMode);

        public static void CheckOnGUI()
        {
            if (Internal_GetGUIDepth() <= 0)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }
    }
}
