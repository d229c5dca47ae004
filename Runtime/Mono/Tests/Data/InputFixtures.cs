// Script code reading the player's input, each answer written down in turn.
using System;
using System.Collections.Generic;
using VantuEngine;

namespace Fixtures
{
    public static class InputQueries
    {
        static string Try(Func<object> body)
        {
            try
            {
                return body().ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string Keys()
        {
            var parts = new List<string>();
            parts.Add(Try(() => Input.GetKey(KeyCode.None)));
            parts.Add(Try(() => Input.GetKey(KeyCode.Space) + " " + Input.GetKeyDown(KeyCode.Space) + " " +
                                Input.GetKeyUp(KeyCode.Space)));
            parts.Add(Try(() => Input.GetKey(KeyCode.A) + " " + Input.GetKeyDown(KeyCode.A)));
            parts.Add(Try(() => Input.GetKey((KeyCode)570)));
            parts.Add(Try(() => Input.GetKeyDown((KeyCode)(-1))));
            parts.Add(Try(() => Input.GetMouseButton(0) + " " + Input.GetKey(KeyCode.Mouse0)));
            parts.Add(Try(() => Input.GetMouseButtonUp(7)));
            parts.Add(Try(() => Input.GetMouseButtonDown(-1)));
            parts.Add(Try(() => Input.GetAxis("Horizontal") + " " + Input.GetAxisRaw("Nothing") + " " +
                                Input.GetButton("Fire1") + " " + Input.GetButtonDown(null)));
            Input.ResetInputAxes();
            parts.Add(Try(() => Input.GetKey(KeyCode.Space)));
            Vector3 mouse = Input.mousePosition;
            parts.Add(mouse.x + "," + mouse.y + "," + mouse.z + " " + Input.mouseScrollDelta.y);
            parts.Add(Input.mousePresent + " " + Input.touchSupported);
            Input.imeCompositionMode = IMECompositionMode.On;
            Input.compositionCursorPos = new Vector2(3, 4);
            parts.Add("[" + Input.compositionString + "]");
            return String.Join("|", parts.ToArray());
        }

        public static string Horizontal()
        {
            var invariant = System.Globalization.CultureInfo.InvariantCulture;
            return Input.GetAxis("Horizontal").ToString(invariant) + " " +
                   Input.GetAxisRaw("Horizontal").ToString(invariant) + " " + Input.GetButton("Horizontal");
        }

        // The frame's touches alone, without the bad-index calls.
        public static string TouchList()
        {
            var parts = new List<string>();
            parts.Add(Input.touchCount.ToString());
            for (int i = 0; i < Input.touchCount; ++i)
            {
                Touch touch = Input.GetTouch(i);
                parts.Add(touch.fingerId + ":" + touch.position.x + "," + touch.position.y + ":" + touch.phase);
            }
            return String.Join("|", parts.ToArray());
        }

        public static string Touches()
        {
            var parts = new List<string>();
            parts.Add(Input.touchCount.ToString());
            for (int i = 0; i < Input.touchCount; ++i)
            {
                Touch touch = Input.GetTouch(i);
                parts.Add(touch.fingerId + ":" + touch.position.x + "," + touch.position.y + ":" + touch.phase);
            }
            parts.Add(Try(() => Input.GetTouch(Input.touchCount)));
            parts.Add(Try(() => Input.GetTouch(-1)));
            parts.Add(Input.multiTouchEnabled.ToString());
            return String.Join("|", parts.ToArray());
        }
    }
}
