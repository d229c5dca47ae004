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

        // What "GUI.skin = null" does, for the start of every pass: the
        // default font is set again only through the one call that finds the
        // skin, when the skin is the one made current last.
        internal static void SelectPassSkin()
        {
            GUISkin last = GUI.s_Skin;
            bool alive = last;
            int state;
            GUISkin skin = Internal_SelectPassSkin(s_SkinMode, alive ? last : null, alive ? last.font : null,
                                                   alive && ReferenceEquals(last, s_FallbackSkin), out state);
            if (state == 0)
                CheckOnGUI();
            if (skin == null)
            {
                if (s_FallbackSkin == null)
                    s_FallbackSkin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
                skin = s_FallbackSkin;
            }
            GUI.s_Skin = skin;
            if (state == 2)
                skin.MakeCurrentWithFontSet();
            else
                skin.MakeCurrent();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GUISkin Internal_SelectPassSkin(int skinMode, GUISkin last, Font lastFont, bool lastIsFallback,
                                                      out int state);

        public static void CheckOnGUI()
        {
            if (Internal_GetGUIDepth() <= 0)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }
    }
}
