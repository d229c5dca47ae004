// The managed halves of the GUI controls benchmark: one repaint pass of the
// controls against drawing the same styles directly.
using System;
using System.Reflection;
using VantuEngine;

namespace IMGUIBenchmarks
{
    public static class Controls
    {
        const int kButtons = 100;
        const int kToggles = 50;
        const int kSliders = 20;
        const BindingFlags kInternalStatic = BindingFlags.NonPublic | BindingFlags.Static;

        static GUIStyle s_Button, s_Toggle, s_Slider, s_Thumb;
        static readonly Rect[] s_ButtonRects = new Rect[kButtons];
        static readonly Rect[] s_ToggleRects = new Rect[kToggles];
        static readonly Rect[] s_SliderRects = new Rect[kSliders];
        static readonly Rect[] s_ThumbRects = new Rect[kSliders];
        static readonly GUIContent[] s_Labels = new GUIContent[kButtons];
        static readonly bool[] s_Toggled = new bool[kToggles];
        static readonly float[] s_Values = new float[kSliders];

        // The styles, for the engine to fill, in this order: button, toggle,
        // slider, thumb.
        public static GUIStyle[] Setup()
        {
            s_Button = new GUIStyle();
            s_Toggle = new GUIStyle();
            s_Slider = new GUIStyle();
            s_Thumb = new GUIStyle();
            var skin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
            skin.horizontalSlider = s_Slider;
            skin.horizontalSliderThumb = s_Thumb;
            // The skin goes in as a pass's begin puts it, without making its
            // font the default one.
            typeof(GUI).GetField("s_Skin", kInternalStatic).SetValue(null, skin);
            typeof(Event).GetMethod("Internal_MakeMasterEventCurrent", kInternalStatic).Invoke(null, null);
            for (int i = 0; i < kButtons; ++i)
            {
                s_ButtonRects[i] = new Rect((i % 10) * 4f, (i / 10) * 2f, 48f, 20f);
                s_Labels[i] = new GUIContent("Item " + i.ToString("000"));
            }
            for (int i = 0; i < kToggles; ++i)
            {
                s_ToggleRects[i] = new Rect((i % 10) * 4f, 22f + (i / 10) * 2f, 40f, 16f);
                s_Toggled[i] = i % 2 == 0;
            }
            for (int i = 0; i < kSliders; ++i)
            {
                s_SliderRects[i] = new Rect((i % 4) * 4f, 40f + (i / 4) * 3f, 56f, 10f);
                s_Values[i] = i * 5f;
            }
            return new[] {s_Button, s_Toggle, s_Slider, s_Thumb};
        }

        // Where the slider handler puts each thumb, for the direct draws.
        public static void PlaceThumbs()
        {
            RectOffset pad = s_Slider.padding;
            float thumbSize = s_Thumb.fixedWidth != 0f ? s_Thumb.fixedWidth : s_Thumb.padding.horizontal;
            for (int i = 0; i < kSliders; ++i)
            {
                Rect r = s_SliderRects[i];
                float perPixel = (r.width - pad.horizontal - thumbSize) / 100f;
                s_ThumbRects[i] = new Rect(s_Values[i] * perPixel + r.x + pad.left, r.y + pad.top, thumbSize,
                                           r.height - pad.top - pad.bottom);
            }
        }

        public static void Controls_Ours()
        {
            for (int i = 0; i < kButtons; ++i)
                GUI.Button(s_ButtonRects[i], s_Labels[i], s_Button);
            for (int i = 0; i < kToggles; ++i)
                s_Toggled[i] = GUI.Toggle(s_ToggleRects[i], s_Toggled[i], s_Labels[i], s_Toggle);
            for (int i = 0; i < kSliders; ++i)
                s_Values[i] = GUI.HorizontalSlider(s_SliderRects[i], s_Values[i], 0f, 100f);
        }

        public static void Controls_Peer()
        {
            for (int i = 0; i < kButtons; ++i)
                s_Button.Draw(s_ButtonRects[i], s_Labels[i], false, false, false, false);
            for (int i = 0; i < kToggles; ++i)
                s_Toggle.Draw(s_ToggleRects[i], s_Labels[i], false, false, s_Toggled[i], false);
            for (int i = 0; i < kSliders; ++i)
            {
                s_Slider.Draw(s_SliderRects[i], GUIContent.none, false, false, false, false);
                s_Thumb.Draw(s_ThumbRects[i], GUIContent.none, false, false, false, false);
            }
        }
    }
}
