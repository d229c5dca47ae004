// Script code over the preferences, device facts, screen and displays. Each
// entry returns what it saw as text.
using System;
using System.Collections.Generic;
using System.Globalization;
using VantuEngine;

namespace Fixtures
{
    public static class Device
    {
        static string Try(Action body)
        {
            try
            {
                body();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        public static string StorePreferences()
        {
            PlayerPrefs.SetInt("Level", 12);
            PlayerPrefs.SetString("Player@Name", "Ärger ✓");
            PlayerPrefs.SetString("k", "12");
            PlayerPrefs.SetInt("n", 3);
            PlayerPrefs.SetInt(null, 9);
            PlayerPrefs.SetInt("Gone", 1);
            PlayerPrefs.DeleteKey("Gone");
            PlayerPrefs.DeleteKey("NeverThere");
            return String.Join("|", new[] {
                PlayerPrefs.GetInt("k", 7).ToString(), "[" + PlayerPrefs.GetString("n") + "]",
                PlayerPrefs.GetString("n", "dflt"), PlayerPrefs.HasKey("Player_Name").ToString(),
                PlayerPrefs.GetInt("").ToString(), PlayerPrefs.HasKey("Gone").ToString(),
                PlayerPrefs.GetString(null, null),
            });
        }

        public static string ReadPreferences()
        {
            return PlayerPrefs.GetInt("Level") + "|" + PlayerPrefs.GetString("Player_Name") + "|" +
                   PlayerPrefs.GetInt("Missing", -4);
        }

        public static string Facts()
        {
            return SystemInfo.deviceName + "|" + SystemInfo.deviceType + "|" + (int)SystemInfo.deviceType + "|" +
                   SystemInfo.supportsImageEffects;
        }

        public static string Screens()
        {
            Resolution current = Screen.currentResolution;
            Display main = Display.main;
            Display unknown = (Display)Activator.CreateInstance(typeof(Display),
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance, null,
                new object[] { new IntPtr(77) }, null);
            unknown.Activate();
            unknown.SetParams(1, 2, 3, 4);
            unknown.SetRenderingResolution(5, 6);
            main.Activate(640, 480, 30);
            Screen.lockCursor = true;
            Screen.lockCursor = false;
            return String.Join("|", new[] {
                Screen.width + "x" + Screen.height, Screen.dpi.ToString(CultureInfo.InvariantCulture),
                current.width + "x" + current.height + "@" + current.refreshRate,
                Display.displays.Length + " " + (Display.displays[0] == main),
                main.renderingWidth + "x" + main.renderingHeight + " " + main.systemWidth + "x" + main.systemHeight,
                unknown.renderingWidth + "x" + unknown.renderingHeight + " " + unknown.systemWidth + "x" +
                    unknown.systemHeight,
                Display.RelativeMouseAt(new Vector3(300.7f, 20, 0)).ToString(),
            });
        }

        static string Recreate(IntPtr[] handles)
        {
            try
            {
                typeof(Display).GetMethod("RecreateDisplayList", System.Reflection.BindingFlags.NonPublic |
                                                                     System.Reflection.BindingFlags.Static)
                    .Invoke(null, new object[] { handles });
                return "ok";
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                return e.InnerException.GetType().Name;
            }
        }

        static int s_Fired;

        static void OnUpdated()
        {
            ++s_Fired;
        }

        public static string Displays()
        {
            Display first = Display.main;
            Display[] before = Display.displays;
            var seen = new List<string>();
            seen.Add(Recreate(null) + " " + (Display.displays == before) + " " + (Display.main == first));
            seen.Add(Recreate(new[] { IntPtr.Zero, new IntPtr(5) }) + " " + Display.displays.Length + " " +
                     (Display.main == Display.displays[0]) + " " + (Display.main != first) + " " + before.Length +
                     " " + Display.displays[1].renderingWidth);
            Display second = Display.main;
            seen.Add(Recreate(new IntPtr[0]) + " " + Display.displays.Length + " " + (Display.main == second));
            Recreate(new[] { IntPtr.Zero });

            MethodFire();
            Display.onDisplaysUpdated += OnUpdated;
            Display.onDisplaysUpdated += OnUpdated;
            Display.onDisplaysUpdated -= OnUpdated;
            MethodFire();
            Display.onDisplaysUpdated -= OnUpdated;
            Display.onDisplaysUpdated -= OnUpdated;
            MethodFire();
            seen.Add("fired " + s_Fired);
            return String.Join("|", seen.ToArray());
        }

        static void MethodFire()
        {
            typeof(Display).GetMethod("FireDisplaysUpdated", System.Reflection.BindingFlags.NonPublic |
                                                                 System.Reflection.BindingFlags.Static)
                .Invoke(null, null);
        }
    }
}
