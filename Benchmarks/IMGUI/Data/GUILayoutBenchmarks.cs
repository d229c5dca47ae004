// The managed halves of the automatic layout benchmarks: an area of 40
// buttons and labels in nested groups, laid out and drawn, against the same
// controls at the rectangles the layout gave them; and a menu page's frame.
using System;
using System.Reflection;
using VantuEngine;

namespace IMGUIBenchmarks
{
    public static class Layout
    {
        const int kRows = 4;
        const int kPerRow = 10;
        const int kOwner = 90001;
        const int kMenuOwner = 90002;
        const BindingFlags kInternalStatic = BindingFlags.NonPublic | BindingFlags.Static;

        static GUIStyle s_Button, s_Label, s_Field;
        static GUISkin s_Skin;
        static readonly GUIContent[] s_Labels = new GUIContent[kRows * kPerRow];
        static readonly Rect[] s_Placed = new Rect[kRows * kPerRow];
        static GUILayoutOption[] s_Size;
        static readonly string[] s_Fields = { "Player", "192.168.0.10", "7777" };

        // The styles, for the engine to fill, in this order: button, label,
        // text field.
        public static GUIStyle[] Setup()
        {
            s_Button = new GUIStyle();
            s_Label = new GUIStyle();
            s_Field = new GUIStyle();
            s_Skin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
            s_Skin.button = s_Button;
            s_Skin.label = s_Label;
            s_Skin.textField = s_Field;
            typeof(Event).GetMethod("Internal_MakeMasterEventCurrent", kInternalStatic).Invoke(null, null);
            s_Size = new[] { GUILayout.Width(6), GUILayout.Height(6) };
            for (int i = 0; i < s_Labels.Length; ++i)
                s_Labels[i] = new GUIContent("Item " + i.ToString("000"));
            return new[] { s_Button, s_Label, s_Field };
        }

        // The pass's skin field: the menu puts its skin in and the one it
        // found back, so the other benchmarks keep theirs.
        static readonly FieldInfo s_SkinField = typeof(GUI).GetField("s_Skin", kInternalStatic);

        // One run of the area's GUI code for the current event, as a pass of
        // a component with automatic layout makes it.
        public static void Area_Ours()
        {
            bool layout = Event.current.type == EventType.Layout;
            GUILayoutUtility.SelectIDList(kOwner, false);
            GUILayoutUtility.Begin(kOwner);
            GUILayout.BeginArea(new Rect(0, 0, 64, 64));
            GUILayoutUtility.BeginLayoutGroup(GUIStyle.none, null, typeof(GUILayoutGroup));
            for (int row = 0; row < kRows; ++row)
            {
                GUILayoutGroup line = GUILayoutUtility.BeginLayoutGroup(GUIStyle.none, null, typeof(GUILayoutGroup));
                if (layout)
                    line.isVertical = false;
                for (int i = 0; i < kPerRow; ++i)
                {
                    int index = row * kPerRow + i;
                    if ((i & 1) == 0)
                        GUILayout.DoButton(s_Labels[index], s_Button, s_Size);
                    else
                        GUILayout.DoLabel(s_Labels[index], s_Label, s_Size);
                }
                GUILayoutUtility.EndLayoutGroup();
            }
            GUILayoutUtility.EndLayoutGroup();
            GUILayout.EndArea();
            if (layout)
                GUILayoutUtility.Layout();
            GUILayoutUtility.SelectIDList(kOwner, false);
        }

        // Where the layout put each control, for the fixed-rectangle draws.
        public static void PlaceControls()
        {
            GUILayoutUtility.LayoutCache cache = GUILayoutUtility.SelectIDList(kOwner, false);
            var area = (GUILayoutGroup)cache.windows.entries[0];
            var outer = (GUILayoutGroup)area.entries[0];
            for (int row = 0; row < kRows; ++row)
            {
                var line = (GUILayoutGroup)outer.entries[row];
                for (int i = 0; i < kPerRow; ++i)
                    s_Placed[row * kPerRow + i] = line.entries[i].rect;
            }
        }

        public static void Area_Peer()
        {
            for (int i = 0; i < s_Placed.Length; ++i)
            {
                if ((i & 1) == 0)
                    GUI.Button(s_Placed[i], s_Labels[i], s_Button);
                else
                    GUI.Label(s_Placed[i], s_Labels[i], s_Label);
            }
        }

        // A menu page: a title, buttons, labels and text fields in one area.
        public static void Menu()
        {
            object found = s_SkinField.GetValue(null);
            s_SkinField.SetValue(null, s_Skin);
            try
            {
                MenuPage();
            }
            finally
            {
                s_SkinField.SetValue(null, found);
            }
        }

        static void MenuPage()
        {
            bool layout = Event.current.type == EventType.Layout;
            GUILayoutUtility.SelectIDList(kMenuOwner, false);
            GUILayoutUtility.Begin(kMenuOwner);
            GUILayout.BeginArea(new Rect(4, 4, 56, 56));
            GUILayout.Label("Main menu");
            if (GUILayout.Button("Play"))
                s_Fields[2] = "7777";
            GUILayout.Label("Name");
            s_Fields[0] = Field(s_Fields[0]);
            GUILayout.Label("Server");
            s_Fields[1] = Field(s_Fields[1]);
            GUILayout.Label("Port");
            s_Fields[2] = Field(s_Fields[2]);
            GUILayout.Button("Host");
            GUILayout.Button("Join");
            GUILayout.Button("Options");
            GUILayout.Button("Quit");
            GUILayout.EndArea();
            if (layout)
                GUILayoutUtility.Layout();
            GUILayoutUtility.SelectIDList(kMenuOwner, false);
        }

        static string Field(string text)
        {
            Rect at = GUILayoutUtility.GetRect(GUIContent.Temp(text), s_Field);
            return GUI.TextField(at, text);
        }

        // Each frame starts with no control held, as after the last release.
        public static void EndFrame() { GUIUtility.hotControl = 0; }
    }
}
