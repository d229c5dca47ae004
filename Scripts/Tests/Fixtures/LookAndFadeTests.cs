using System.Collections;
using System.Reflection;
using VantuEngine;

// A touch zone that emulates the look axes with whatever value the test
// sets, as a finger dragging across the look area would.
class LookAxisFeed : TXZone
{
    public float mouseX;

    public override float GetAxisEx(string axisName, out bool axisSupported)
    {
        axisSupported = axisName == "Mouse X" || axisName == "Mouse Y";
        return axisName == "Mouse X" ? mouseX : 0f;
    }
}

// Calls a fade's picture drawing inside a real repaint and tells whether it
// drew its picture: each GUI texture draw hands its texture to the GUI's
// blending material, which starts each call holding a marker texture.
class FadeDrawProbe : ScriptBehaviour
{
    public FadeComponent fade;
    public Texture2D marker;
    public int calls;
    public bool drewPicture;

    static readonly MethodInfo s_FadeOnGUI =
        typeof(FadeComponent).GetMethod("OnGUI", BindingFlags.Instance | BindingFlags.NonPublic);

    void OnGUI()
    {
        if (!fade || Event.current.type != EventType.Repaint)
            return;
        GUI.blendMaterial.SetTexture("_MainTex", marker);
        s_FadeOnGUI.Invoke(fade, null);
        drewPicture = GUI.blendMaterial.mainTexture == fade.BG;
        ++calls;
    }
}

// The mouse look's easing and its whole turns, driven through the look
// axis as the touch controller hands it over; the fade's picture shown only
// above its threshold.
public static class LookAndFadeTests
{
    static GameTestDriver s_Driver;

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    static void Near(string name, float expected, float actual, float tolerance)
    {
        s_Driver.ExpectNear(name, expected, actual, tolerance);
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        yield return driver.StartCoroutine(RunMouseLook());
        yield return driver.StartCoroutine(RunFade());
    }

    static IEnumerator RunMouseLook()
    {
        TXController saved = TXInput.ctrl;
        var padObject = new GameObject("Look Pad");
        TXController pad = padObject.AddComponent<TXController>();
        pad.automaticMode = false;
        pad.autoActivate = false;
        var feed = new LookAxisFeed();
        pad.touchZones = new TXZone[] {feed};
        TXInput.ctrl = pad;

        var lookObject = new GameObject("Turning Look");
        MouseLooking look = lookObject.AddComponent<MouseLooking>();
        yield return null;
        Near("the look starts still", 0, look.RotationX, 1e-4f);

        // One frame of input 1: the wanted yaw jumps to 15, the shown yaw
        // closes a third of the gap each frame (5, then 8.33).
        feed.mouseX = 1;
        yield return null;
        feed.mouseX = 0;
        Near("one frame of look input sets the wanted yaw", 15, look.RotationXTarget, 1e-3f);
        Near("the shown yaw takes a third of it", 5, look.RotationX, 1e-3f);
        yield return null;
        Near("and a third of what is left the next frame", 8.333f, look.RotationX, 1e-3f);

        // A sweep to 375: the shown yaw passes 360 on the eighth frame of
        // easing (at 360.69) and goes on from 0.69 towards 15, a whole turn
        // off both; the view never steps back.
        feed.mouseX = 24;
        yield return null;
        feed.mouseX = 0;
        float shown = Yaw(lookObject.transform);
        bool forward = true;
        for (int frame = 2; frame <= 8; ++frame)
        {
            yield return null;
            float now = Yaw(lookObject.transform);
            forward &= Mathf.DeltaAngle(shown, now) > 0;
            shown = now;
        }
        Expect("the view turns on past a whole turn", true, forward);
        Near("a whole turn off the shown yaw", 0.693f, look.RotationX, 2e-2f);
        Near("and off the wanted yaw", 15, look.RotationXTarget, 1e-3f);
        Near("the view shows what is left past the turn", 0.693f, Yaw(lookObject.transform), 2e-2f);
        for (int frame = 0; frame < 40; ++frame)
            yield return null;
        Near("the view settles 15 degrees past a whole turn", 15, Yaw(lookObject.transform), 1e-2f);

        TXInput.ctrl = saved;
        Object.Destroy(lookObject);
        Object.Destroy(padObject);
        yield return null;
    }

    static float Yaw(Transform t) { return t.localRotation.eulerAngles.y; }

    static IEnumerator RunFade()
    {
        var fadeObject = new GameObject("Fade Picture");
        FadeComponent fade = fadeObject.AddComponent<FadeComponent>();
        fade.BG = new Texture2D(4, 4);
        // Only the probe's calls draw it, one per repaint.
        fade.enabled = false;
        FadeDrawProbe probe = fadeObject.AddComponent<FadeDrawProbe>();
        probe.marker = new Texture2D(4, 4);
        probe.fade = fade;

        // (alpha, whether the picture is drawn)
        object[][] cases = {
            new object[] {1f, true},
            new object[] {0.011f, true},
            new object[] {0.01f, false},
            new object[] {0.005f, false},
            new object[] {0f, false},
        };
        foreach (object[] c in cases)
        {
            fade.Alpha = (float)c[0];
            int before = probe.calls;
            for (int frame = 0; frame < 20 && probe.calls == before; ++frame)
                yield return null;
            Expect("a repaint reaches the fade at alpha " + c[0], true, probe.calls > before);
            Expect("the fade picture drawn at alpha " + c[0], c[1], probe.drewPicture);
        }
        Object.Destroy(fade.BG);
        Object.Destroy(probe.marker);
        Object.Destroy(fadeObject);
        yield return null;
    }
}
