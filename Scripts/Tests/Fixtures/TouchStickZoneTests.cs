using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using VantuEngine;

// Drives one control the way the controller does (pre-poll, touch events,
// post-poll, update) on a clock the test sets, so that times are exact.
// Touches held and not named in a frame are reported as stationary.
class ControlRig
{
    public readonly TXController ctrl;
    public readonly TouchableControl control;
    readonly List<int> m_Ids = new List<int>();
    readonly List<int> m_Kinds = new List<int>();
    readonly List<Vector2> m_Positions = new List<Vector2>();
    readonly Dictionary<int, Vector2> m_Held = new Dictionary<int, Vector2>();

    public ControlRig(TXController ctrl, TouchableControl control)
    {
        this.ctrl = ctrl;
        this.control = control;
        control.Init(ctrl);
        ctrl.curTime = 0f;
    }

    ControlRig Queue(int id, int kind, Vector2 pos)
    {
        m_Ids.Add(id);
        m_Kinds.Add(kind);
        m_Positions.Add(pos);
        return this;
    }

    public ControlRig Begin(int id, float x, float y) { return Queue(id, 0, new Vector2(x, y)); }
    public ControlRig Move(int id, float x, float y) { return Queue(id, 1, new Vector2(x, y)); }
    public ControlRig End(int id) { return Queue(id, 2, Vector2.zero); }
    public ControlRig Cancel(int id) { return Queue(id, 3, Vector2.zero); }

    public void Step(float dt)
    {
        control.OnPrePoll();
        for (int i = 0; i < m_Ids.Count; ++i)
        {
            int id = m_Ids[i];
            switch (m_Kinds[i])
            {
            case 0:
                control.OnTouchStart(id, m_Positions[i]);
                m_Held[id] = m_Positions[i];
                break;
            case 1:
                control.OnTouchMove(id, m_Positions[i]);
                m_Held[id] = m_Positions[i];
                break;
            default:
                control.OnTouchEnd(id, m_Kinds[i] == 3);
                m_Held.Remove(id);
                break;
            }
        }
        foreach (KeyValuePair<int, Vector2> held in m_Held)
            if (!m_Ids.Contains(held.Key))
                control.OnTouchMove(held.Key, held.Value);
        m_Ids.Clear();
        m_Kinds.Clear();
        m_Positions.Clear();
        control.OnPostPoll();
        ctrl.deltaTime = dt;
        ctrl.invDeltaTime = 1f / dt;
        ctrl.curTime += dt;
        control.OnUpdate(true);
        control.OnPostUpdate(true);
    }

    public void Step() { Step(0.05f); }

    public void Wait(float seconds, float dt)
    {
        for (float t = 0f; t < seconds - 0.0001f; t += dt)
            Step(dt);
    }
}

// The checks of the on-screen sticks, the touch zones and the zones'
// gesture tracking, run by the game's test driver.
// A stick and a zone with a hit test of their own that does what the
// built-in one does: the controller must call it, and rank what it gives
// as it ranks the built-in test.
class OwnHitStick : TXStick
{
    public int calls;

    public override HitTestResult HitTest(Vector2 pos, int touchId)
    {
        ++calls;
        return base.HitTest(pos, touchId);
    }
}

class OwnHitStickChild : OwnHitStick {}

class OwnHitZone : TXZone
{
    public int calls;

    public override HitTestResult HitTest(Vector2 touchPos, int touchId)
    {
        ++calls;
        return base.HitTest(touchPos, touchId);
    }
}

public static class TouchStickZoneTests
{
    static Action<string, object, object> s_Expect;

    static void Expect(string name, object expected, object actual) { s_Expect(name, expected, actual); }

    static void Near(string name, float expected, float actual)
    {
        bool close = Mathf.Abs(expected - actual) <= 0.002f + Mathf.Abs(expected) * 0.0001f;
        s_Expect(name, "about " + expected, close ? "about " + expected : actual.ToString("R"));
    }

    static void NearVec(string name, Vector2 expected, Vector2 actual)
    {
        Near(name + " x", expected.x, actual.x);
        Near(name + " y", expected.y, actual.y);
    }

    static float Dpcm { get { return TXController.GetActualDPI() / 2.54f; } }
    const float Rad = 0.017453292f;

    public static IEnumerator Run(Action<string, object, object> expect)
    {
        s_Expect = expect;
        GameObject host = new GameObject("StickZoneControls");
        TXController ctrl = host.AddComponent<TXController>();
        ctrl.automaticMode = false;
        ctrl.autoActivate = false;
        yield return null;

        IEnumerator scripted = ScriptedTouches();
        scripted.MoveNext();

        DirectionRules();
        StickDeflection(ctrl);
        StickKeys(ctrl);
        DynamicSticks(ctrl);
        StickLook(ctrl);
        ZoneIntake(ctrl);
        ZoneShapes(ctrl);
        ZoneEmulation(ctrl);
        Taps(ctrl);
        Drags(ctrl);
        TwoFingerGestures(ctrl);
        Coordinates(ctrl);
        HandOutPaths(ctrl);

        VantuEngine.Object.Destroy(host);
        while (scripted.MoveNext())
            yield return scripted.Current;
    }

    // A static stick of radius 50 centred at (200, 200).
    static TXStick Stick(TXController ctrl, out ControlRig rig)
    {
        TXStick s = new TXStick();
        s.name = "Probe";
        rig = new ControlRig(ctrl, s);
        s.SetRect(new Rect(150, 150, 100, 100));
        return s;
    }

    // Where a finger deflects the stick by tilt at angle (degrees clockwise from up).
    static Vector2 At(TXStick s, float tilt, float angle)
    {
        float a = angle * Rad;
        return new Vector2(s.posPx.x + Mathf.Sin(a) * tilt * s.radPx, s.posPx.y - Mathf.Cos(a) * tilt * s.radPx);
    }

    static void Deflect(ControlRig rig, TXStick s, float tilt, float angle)
    {
        Vector2 p = At(s, tilt, angle);
        if (s.touchId < 0)
            rig.Begin(1, p.x, p.y);
        else
            rig.Move(1, p.x, p.y);
        rig.Step();
    }

    static void DirectionRules()
    {
        // Angle, eight ways -> direction: a boundary belongs to the clockwise sector.
        object[,] sectors = {
            { 22.5f, true, StickDir.UR }, { -22.5f, true, StickDir.U }, { 22.4f, true, StickDir.U },
            { 45f, false, StickDir.R }, { 44.9f, false, StickDir.U }, { -45f, false, StickDir.U },
            { 180f, true, StickDir.D }, { 202.5f, true, StickDir.DL }, { -90f, true, StickDir.L },
            { 337.5f, true, StickDir.U }, { 337.4f, true, StickDir.UL }, { 720f + 100f, true, StickDir.R },
            { -400f, false, StickDir.U }, { 225f, false, StickDir.L },
        };
        for (int i = 0; i < sectors.GetLength(0); ++i)
            Expect("direction of " + sectors[i, 0] + (((bool)sectors[i, 1]) ? "" : " in four ways"), sectors[i, 2],
                   TXStick.GetDirCodeFromAngle((float)sectors[i, 0], (bool)sectors[i, 1]));

        Expect("direction angles", "0 0 45 315 0",
               TXStick.GetDirCodeAngle(StickDir.NEUTRAL) + " " + TXStick.GetDirCodeAngle(StickDir.U) + " " +
               TXStick.GetDirCodeAngle(StickDir.UR) + " " + TXStick.GetDirCodeAngle(StickDir.UL) + " " +
               TXStick.GetDirCodeAngle((StickDir)12));
        Expect("NormalizeAnglePositive", "359 0 10 350",
               TXStick.NormalizeAnglePositive(-1f) + " " + TXStick.NormalizeAnglePositive(360f) + " " +
               TXStick.NormalizeAnglePositive(730f) + " " + TXStick.NormalizeAnglePositive(-370f));
        Expect("diagonal axes", "True True False", TXStick.IsDiagonalAxis(StickDir.NEUTRAL) + " " +
               TXStick.IsDiagonalAxis(StickDir.DL) + " " + TXStick.IsDiagonalAxis(StickDir.R));
        Expect("the fixed key mapping", "True True False False True",
               TXStick.KeyCodeInDir(KeyCode.A, StickDir.DL) + " " + TXStick.KeyCodeInDir(KeyCode.UpArrow, StickDir.UL) +
               " " + TXStick.KeyCodeInDir(KeyCode.W, StickDir.R) + " " +
               TXStick.KeyCodeInDir(KeyCode.D, StickDir.NEUTRAL) +
               " " + TXStick.KeyCodeInDir(KeyCode.DownArrow, StickDir.DR));
        NearVec("RotateVec2 turns clockwise", new Vector2(1f, 0f), TXStick.RotateVec2(new Vector2(0f, 1f), 90f));
    }

    static void StickDeflection(TXController ctrl)
    {
        ControlRig rig;
        TXStick s = Stick(ctrl, out rig);

        // Tilt, angle -> eight- and four-way directions, one finger held throughout.
        object[,] steps = {
            { 0.45f, 90f, StickDir.NEUTRAL, StickDir.NEUTRAL },
            { 0.6f, 90f, StickDir.R, StickDir.R },
            { 0.41f, 90f, StickDir.R, StickDir.R },
            { 0.4f, 90f, StickDir.NEUTRAL, StickDir.NEUTRAL },
            { 0.6f, 40f, StickDir.UR, StickDir.R },
            { 0.6f, 70f, StickDir.UR, StickDir.R },
            { 0.6f, 78f, StickDir.R, StickDir.R },
            { 0.5f, 0f, StickDir.R, StickDir.R },
            { 0.6f, 30f, StickDir.UR, StickDir.U },
            { 0.6f, -20f, StickDir.U, StickDir.U },
        };
        for (int i = 0; i < steps.GetLength(0); ++i)
        {
            Deflect(rig, s, (float)steps[i, 0], (float)steps[i, 1]);
            Expect("stick step " + i + ": " + steps[i, 0] + " at " + steps[i, 1],
                   steps[i, 2] + " " + steps[i, 3], s.GetDigitalDir() + " " + s.GetFourWayDir());
        }

        rig.End(1).Step();
        s.OnReset();
        Deflect(rig, s, 0.6f, 40f);
        Expect("a first deflection takes its own sector", StickDir.UR, s.GetDigitalDir());
        Deflect(rig, s, 0.6f, 70f);
        Expect("40 to 70 degrees keeps UR", StickDir.UR, s.GetDigitalDir());
        Deflect(rig, s, 0.6f, 78f);
        Expect("78 degrees gives R", StickDir.R, s.GetDigitalDir());

        // Twice the radius: tilt 1, the raw offset unclamped.
        Deflect(rig, s, 2f, 90f);
        Near("tilt at twice the radius", 1f, s.GetTilt());
        Near("the vector's length at twice the radius", 1f, s.GetVec().magnitude);
        NearVec("pollPos at twice the radius", new Vector2(2f, 0f), s.pollPos);
        Near("the angle of a deflection to the right", 90f, s.GetAngle());

        // Back at the centre: angle and direction stay, tilt is 0.
        Deflect(rig, s, 0f, 0f);
        Expect("the centre: tilt", 0f, s.GetTilt());
        Near("the centre keeps the angle", 90f, s.GetAngle());
        NearVec("the centre keeps the direction", new Vector2(1f, 0f), s.GetNormalizedVec());
        Expect("the centre gives no vector", Vector2.zero, s.GetVec());
        Expect("the centre is neutral", StickDir.NEUTRAL, s.GetDigitalDir());

        Deflect(rig, s, 0.5f, 180f);
        NearVec("GetVec3d in XZ",
                new Vector2(0f, -0.5f), new Vector2(s.GetVec3d(false, 0f).x, s.GetVec3d(false, 0f).z));
        Near("GetVec3d turned by 90 degrees", -1f, s.GetVec3d(Vec3DMode.XY, true, 90f).x);
        Expect("GetVec3d in an unknown mode", Vector3.zero, s.GetVec3d((Vec3DMode)5, true));
        Expect("0.5 from neutral stays neutral", StickDir.NEUTRAL, s.GetDigitalDir());
        Deflect(rig, s, 0.7f, 180f);
        NearVec("GetVecEx in digital eight ways", new Vector2(0f, -1f), s.GetVecEx(StickPosMode.DIGITAL_8WAY));
        NearVec("GetVecEx in analog four ways", new Vector2(0f, -0.7f), s.GetVecEx(StickPosMode.ANALOG_4WAY));
        rig.End(1).Step();

        // disableX: no horizontal part, only vertical directions.
        s.disableX = true;
        Deflect(rig, s, 0.8f, 45f);
        Near("disableX: no x", 0f, s.GetVec().x);
        Expect("disableX: the direction", StickDir.U, s.GetDigitalDir());
        Deflect(rig, s, 0.8f, 90f);
        Expect("disableX: a sideways finger is neutral", "NEUTRAL 0", s.GetDigitalDir() + " " + s.GetTilt());
        rig.End(1).Step();
        s.disableX = false;

        // A touch that starts and ends within one poll never presses the stick.
        Vector2 p = At(s, 0.9f, 0f);
        rig.Begin(1, p.x, p.y).End(1).Step();
        Expect("a touch within one poll does not press", "False False", s.Pressed() + " " + s.JustReleased());

        // A stick holds one touch: others are refused and change nothing.
        Deflect(rig, s, 0.7f, 0f);
        Expect("a pressed stick takes no second touch", false, s.HitTest(s.posPx, 2).hit);
        Expect("another touch's move is not handled", EventResult.NOT_HANDLED, s.OnTouchMove(2, s.posPx));
        Expect("another touch's end is not handled", EventResult.NOT_HANDLED, s.OnTouchEnd(2, false));
        Expect("the pressed stick", "True True", s.Pressed() + " " + (s.touchId == 1));
        rig.End(1).Step();
        Expect("a release", "False True", s.Pressed() + " " + s.JustReleased());

        // A stick of radius 0 counts it as one pixel: the offset stays finite.
        s.SetRect(new Rect(100, 100, 0, 0));
        Expect("a zero-size stick's radius", 0f, s.GetScreenRad());
        rig.Begin(1, 110, 100).Step();
        Expect("a zero-radius stick's tilt", 1f, s.GetTilt());
        Near("a zero-radius stick's angle", 90f, s.GetAngle());
        NearVec("a zero-radius stick's offset", new Vector2(10f, 0f), s.pollPos);
        rig.End(1).Step();
    }

    static void StickKeys(TXController ctrl)
    {
        ControlRig rig;
        TXStick s = Stick(ctrl, out rig);
        s.enableGetKey = true;
        s.getKeyCodeUp = KeyCode.UpArrow;
        s.getKeyCodeRight = KeyCode.RightArrow;
        s.getKeyCodeRightAlt = KeyCode.D;
        s.getKeyCodePress = KeyCode.Space;
        s.enableGetButton = true;
        s.getButtonName = "Fire1";
        s.enableGetAxis = true;
        s.axisHorzName = "Horizontal";
        s.axisVertName = "Vertical";
        s.axisVertFlip = true;

        Deflect(rig, s, 0.8f, 90f);
        Expect("the press key goes down", "True True", s.GetKeyDown(KeyCode.Space) + " " + s.GetKey(KeyCode.Space));
        Expect("the button goes down", "True True", s.GetButtonDown("Fire1") + " " + s.GetButton("Fire1"));
        Expect("R holds the right keys",
               "True True False", s.GetKey(KeyCode.RightArrow) + " " + s.GetKey(KeyCode.D) + " " +
               s.GetKey(KeyCode.UpArrow));
        Near("the horizontal axis", 0.8f, s.GetAxis("Horizontal"));
        Deflect(rig, s, 0.8f, 45f);
        Expect("R to UR: up goes down",
               "True True False", s.GetKeyDown(KeyCode.UpArrow) + " " + s.GetKey(KeyCode.UpArrow) +
               " " + s.GetKeyDown(KeyCode.RightArrow));
        Near("a flipped vertical axis", -0.8f * Mathf.Cos(45f * Rad), s.GetAxis("Vertical"));
        Deflect(rig, s, 0.8f, 90f);
        Expect("UR to R: up goes up",
               "True False False", s.GetKeyUp(KeyCode.UpArrow) + " " + s.GetKey(KeyCode.UpArrow) +
               " " + s.GetKeyUp(KeyCode.RightArrow));
        rig.End(1).Step();
        Expect("the press key goes up", "True False", s.GetKeyUp(KeyCode.Space) + " " + s.GetKey(KeyCode.Space));
        Expect("the button goes up", "True False", s.GetButtonUp("Fire1") + " " + s.GetButton("Fire1"));
        bool supported;
        Expect("an unclaimed key", "False False", s.GetKeyEx(KeyCode.Q, out supported) + " " + supported);
        Expect("no key code is never pressed", false, s.GetKey(KeyCode.None));
        Expect("another button", "False False", s.GetButtonEx("Jump", out supported) + " " + supported);

        // Without key emulation nothing is claimed and the front falls through.
        s.enableGetKey = false;
        Expect("enableGetKey off: no key supported", "False False False",
               s.IsKeySupported(KeyCode.UpArrow) + " " + s.IsKeySupported(KeyCode.Space) + " " +
               s.IsKeySupported(KeyCode.None));
        ctrl.sticks = new TXStick[] { s };
        ctrl.touchZones = null;
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
        TXController saved = TXInput.ctrl;
        TXInput.ctrl = ctrl;
        Expect("enableGetKey off: the front falls through",
               Input.GetKey(KeyCode.UpArrow), TXInput.GetKey(KeyCode.UpArrow));
        ctrl.GetKeyEx(KeyCode.UpArrow, out supported);
        Expect("enableGetKey off: the controller claims nothing", false, supported);
        Expect("an emulated axis reaches the front",
               true, ctrl.GetAxisEx("Horizontal", out supported) == 0f && supported);
        TXInput.ctrl = saved;
        ctrl.sticks = null;
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
    }

    static void DynamicSticks(TXController ctrl)
    {
        float w = Screen.width, h = Screen.height;
        TXStick s = new TXStick();
        s.dynamicMode = true;
        s.dynamicRegionPrio = 3;
        s.prio = 1;
        ControlRig rig = new ControlRig(ctrl, s);
        s.OnLayout();
        Expect("a dynamic stick's region in pixels",
               new Rect(0, 0, w * 0.5f, h).ToString(), s.dynamicRegionPx.ToString());
        Near("a dynamic stick's radius", Mathf.Max(4f, Mathf.Min(2f * Dpcm, Mathf.Min(w, h) * 0.2f) * 0.5f), s.radPx);
        Expect("a released dynamic stick is hidden", false, s.dynamicVisible);

        s.radPx = 40f;
        HitTestResult r = s.HitTest(new Vector2(5, 5), 1);
        Expect("a touch in the region re-centres", "True 3 True", r.hit + " " + r.prio + " " + s.dynamicResetPos);
        Expect("a touch outside the region", false, s.HitTest(new Vector2(w * 0.5f + 40f, 5), 1).hit);
        s.OnTouchStart(1, new Vector2(5, 5));
        NearVec("without clamping the centre is the finger", new Vector2(5, 5), s.posPx);
        s.OnTouchEnd(1, false);

        // Clamping keeps the radius plus the margin from every edge.
        s.dynamicClamp = true;
        float margin = 40f + 0.5f * Dpcm;
        object[,] clamps = {
            { 5f, 5f, margin, margin }, { 5f, h - 5f, margin, h - margin }, { 100f, 200f, 100f, 200f }
        };
        for (int i = 0; i < clamps.GetLength(0); ++i)
        {
            Vector2 at = new Vector2((float)clamps[i, 0], (float)clamps[i, 1]);
            s.HitTest(at, 1);
            s.OnTouchStart(1, at);
            NearVec("a clamped centre for " + at, new Vector2((float)clamps[i, 2], (float)clamps[i, 3]), s.posPx);
            s.OnTouchEnd(1, false);
        }
        // The margin leaves room for the stick across the smaller side, or is 0 when there is none.
        float m = Mathf.Min(w, h);
        object[] rooms = { (m - 80f) * 0.5f, 40f, m * 0.6f, 5f };
        for (int i = 0; i < rooms.Length; i += 2)
        {
            s.radPx = (float)rooms[i];
            s.HitTest(new Vector2(5, 5), 1);
            s.OnTouchStart(1, new Vector2(5, 5));
            float room = (float)rooms[i + 1];
            NearVec("a clamped centre with a radius of " + s.radPx, new Vector2(room, room), s.posPx);
            s.OnTouchEnd(1, false);
        }
        s.radPx = 40f;
        s.dynamicClamp = false;

        // Pressing shows it; releasing plays the release look, then fades out.
        rig.Step();
        s.HitTest(new Vector2(100, 200), 1);
        rig.Begin(1, 100, 200).Step();
        Expect("a pressed dynamic stick shows", "True True", s.Pressed() + " " + (s.animAlpha.end == 1f));
        rig.Wait(0.5f, 0.05f);
        rig.End(1).Step();
        Expect("a release waits to fade out", "True 1", s.dynamicFadeOutAnimPending + " " + s.animAlpha.end);
        rig.Wait(0.3f, 0.05f);
        Expect("after the release look the fade-out runs",
               "False 0 2", s.dynamicFadeOutAnimPending + " " + s.animAlpha.end +
               " " + s.animTimer.Duration);
        rig.Wait(0.5f, 0.05f);
        Expect("part way through the fade-out", true, s.dynamicVisible && s.animAlpha.cur < 1f);
        // A touch on the still visible stick carries it on without re-centring.
        r = s.HitTest(new Vector2(105, 200), 1);
        Expect("the visible stick is hit as it is", "True 1 False", r.hit + " " + r.prio + " " + s.dynamicResetPos);
        Expect("alwaysReset re-centres even then", true, SetAlwaysReset(s));
        rig.Wait(2f, 0.05f);
        Expect("the fade-out ends hidden", "False 0 False", s.dynamicVisible + " " + s.animAlpha.cur + " " +
               s.animTimer.Enabled);

        // A cancelled touch hides it at once, with no fade-out after.
        s.HitTest(new Vector2(100, 200), 1);
        rig.Begin(1, 100, 200).Step();
        rig.Wait(0.5f, 0.05f);
        rig.Cancel(1).Step();
        Expect("a cancelled dynamic stick goes out", "False 0", s.dynamicFadeOutAnimPending + " " + s.animAlpha.end);
        Near("over the cancel duration", ctrl.cancelAnimDuration, s.animTimer.Duration);
    }

    static bool SetAlwaysReset(TXStick s)
    {
        s.dynamicAlwaysReset = true;
        HitTestResult r = s.HitTest(new Vector2(105, 200), 1);
        s.dynamicAlwaysReset = false;
        return r.hit && r.prio == s.dynamicRegionPrio && s.dynamicResetPos;
    }

    static void StickLook(TXController ctrl)
    {
        ControlRig rig;
        TXStick s = Stick(ctrl, out rig);
        Expect("a released stick's look",
               "0.75 1 1", s.animHatScale.cur + " " + s.animBaseScale.cur + " " + s.animAlpha.cur);
        rig.Begin(1, 200, 200).Step();
        Near("pressing runs the press look", ctrl.pressAnimDuration, s.animTimer.Duration);
        rig.Wait(0.2f, 0.05f);
        Near("the pressed hat scale", ctrl.pressedStickHatScale, s.animHatScale.cur);
        Expect("a pressed stick draws deeper", ctrl.guiDepth + ctrl.guiPressedOfs, s.GetGUIDepth());

        // Hiding a pressed stick cancels its touch and fades it out, keeping its targets.
        s.Hide();
        Expect("hiding cancels the touch", "-1 True", s.touchId + " " + s.touchCanceled);
        Expect("hiding keeps the scale target", ctrl.pressedStickHatScale, s.animHatScale.end);
        Expect("hiding fades out", 0f, s.animAlpha.end);
        rig.Wait(1f, 0.05f);
        Expect("a hidden stick stays out after its release", "False 0", s.Pressed() + " " + s.animAlpha.cur);
        Expect("a hidden stick takes no touch", false, s.HitTest(s.posPx, 2).hit);
        s.Show(true);
        Expect("showing it again", "True 1", s.visible + " " + s.animAlpha.cur);

        s.Disable(true);
        Expect("a disabled stick's look",
               ctrl.disabledStickHatScale + " False", s.animHatScale.cur + " " + s.HitTest(s.posPx, 2).hit);
        s.Enable();
        Near("enabling animates", ctrl.enableAnimDuration, s.animTimer.Duration);

        s.overrideScale = true;
        s.releasedHatScale = 0.5f;
        s.OnReset();
        Expect("a stick's own scale", 0.5f, s.animHatScale.cur);
        Expect("the hat rectangle", new Rect(175, 175, 50, 50).ToString(), s.GetHatDisplayRect().ToString());
        Expect("the base rectangle", new Rect(150, 150, 100, 100).ToString(), s.GetBaseDisplayRect(false).ToString());

        // The smooth return glides the hat back to the centre.
        rig.Begin(1, 250, 200).Step();
        NearVec("the hat follows the finger", new Vector2(1f, 0f), s.displayPos);
        rig.End(1).Step();
        Expect("the hat starts back", true, s.displayPos.x > 0f && s.displayPos.x < 1f);
        rig.Wait(1f, 0.05f);
        Expect("the hat is back", Vector2.zero, s.displayPos);
    }

    // A box zone of 200 x 100 centred at (300, 300).
    static TXZone Zone(TXController ctrl, ControlShape shape, out ControlRig rig)
    {
        TXZone z = new TXZone();
        z.shape = shape;
        z.hitDistScale = 1f;
        rig = new ControlRig(ctrl, z);
        z.SetRect(new Rect(200, 250, 200, 100));
        ctrl.touchTapMaxDistPx = 10f;
        ctrl.pinchMinDistPx = 10f;
        ctrl.twistSafeFingerDistPx = 20f;
        return z;
    }

    static void ZoneIntake(TXController ctrl)
    {
        ControlRig rig;
        TXZone z = Zone(ctrl, ControlShape.RECT, out rig);
        Finger first = z.fingerA;
        rig.Begin(1, 250, 300).Step();
        Expect("a second finger with enableSecondFinger off", false, z.HitTest(new Vector2(350, 300), 2).hit);
        z.enableSecondFinger = true;
        Expect("a second finger with enableSecondFinger on", true, z.HitTest(new Vector2(350, 300), 2).hit);
        Expect("a touch the zone holds", false, z.HitTest(new Vector2(250, 300), 1).hit);
        rig.Begin(2, 350, 300).Step();
        Expect("two fingers", "2 True True", z.GetFingerNum() + " " + z.MultiPressed() + " " + z.JustMultiPressed());
        Expect("a third finger", EventResult.NOT_HANDLED, z.OnTouchStart(3, new Vector2(300, 300)));
        NearVec("the centre between the fingers", new Vector2(300, 300), z.GetCenterPos());
        rig.End(1).End(2).Step();
        Expect("both lifted", "0 True", z.GetFingerNum() + " " + z.JustMultiReleased());
        Expect("lifted together before moving: the one-point end is their midpoint", new Vector2(300, 300),
               z.GetReleasedUniEndPos());
        z.OnReset();
        Expect("the fingers are made once", true, object.ReferenceEquals(first, z.fingerA));

        // Strict two-finger start: the second finger within the controller's time.
        z.strictTwoFingerStart = true;
        rig.Begin(1, 250, 300);
        Expect("strict start: a second finger in the same poll", true, StartsInPoll(z));
        rig.Step();
        rig.Wait(0.25f, 0.05f);
        Expect("strict start: 0.25 s later is refused", false, z.HitTest(new Vector2(350, 300), 2).hit);
        Expect("strict start: no longer possible", false, z.MultiTouchPossible());
        rig.End(1).Step();
        rig.Begin(1, 250, 300).Step();
        rig.Wait(0.1f, 0.05f);
        Expect("strict start: 0.1 s later is accepted", true, z.HitTest(new Vector2(350, 300), 2).hit);
        Expect("strict start: possible", true, z.MultiTouchPossible());
        rig.End(1).Step();

        // Shared touches, and touches the zone does not hold.
        z.nonExclusiveTouches = true;
        Expect("a non-exclusive zone shares", EventResult.SHARED, z.OnTouchStart(5, new Vector2(300, 300)));
        z.nonExclusiveTouches = false;
        Expect("an end it holds", EventResult.HANDLED, z.OnTouchEnd(5, false));
        Expect("an end it does not hold", EventResult.NOT_HANDLED, z.OnTouchEnd(9, false));
        Expect("a move it does not hold", EventResult.NOT_HANDLED, z.OnTouchMove(9, Vector2.zero));
        rig.Step();

        // Touches not reported in a poll end; disabling cancels.
        z.OnPrePoll();
        z.OnTouchStart(1, new Vector2(300, 300));
        z.OnPostPoll();
        z.OnUpdate(true);
        z.OnPrePoll();
        z.OnPostPoll();
        z.OnUpdate(true);
        Expect("an unreported touch ends", "False False", z.UniPressed() + " " + z.touchCanceled);
        rig.Begin(1, 300, 300).Step();
        z.Disable(true);
        Expect("disabling cancels the touches", "-1 True", z.fingerA.touchId + " " + z.touchCanceled);
        Expect("a disabled zone takes nothing", false, z.HitTest(new Vector2(300, 300), 4).hit);
        z.Enable(true);
        rig.Step();

        // A takeover ends the other control's hold on the same touch, cancelled.
        TXStick other = new TXStick();
        other.Init(ctrl);
        z.OnTouchStart(7, new Vector2(300, 300));
        other.OnTouchStart(7, new Vector2(300, 300));
        other.TakeoverTouches(z);
        Expect("a stick takes a touch over",
               "-1 True 7", z.fingerA.touchId + " " + z.touchCanceled + " " + other.touchId);
        other.OnTouchEnd(7, false);
        other.OnTouchStart(8, new Vector2(300, 300));
        z.OnTouchStart(8, new Vector2(300, 300));
        z.TakeoverTouches(other);
        Expect("a zone takes a touch over",
               "-1 True 8", other.touchId + " " + other.touchCanceled + " " + z.fingerA.touchId);
        z.ReleaseTouches();
        rig.Step();
    }

    static bool StartsInPoll(TXZone z)
    {
        z.OnPrePoll();
        z.OnTouchStart(1, new Vector2(250, 300));
        bool hit = z.HitTest(new Vector2(350, 300), 2).hit;
        z.OnTouchEnd(1, false);
        z.OnPostPoll();
        z.OnUpdate(true);
        return hit;
    }

    static void ZoneShapes(TXController ctrl)
    {
        ControlRig rig;
        TXZone c = Zone(ctrl, ControlShape.CIRCLE, out rig);
        Expect("a circle set to 200 x 100", new Vector2(100, 100), c.sizePx);
        float b = ctrl.fingerBufferRadPx;
        HitTestResult r = c.HitTest(new Vector2(349, 300), 1);
        Expect("inside a circle of radius 50", "True True", r.hit + " " + r.hitInside);
        r = c.HitTest(new Vector2(351, 300), 1);
        Expect("within the finger buffer of it", "True False", r.hit + " " + r.hitInside);
        Expect("beyond the finger buffer", false, c.HitTest(new Vector2(351 + b, 300), 1).hit);

        TXZone box = Zone(ctrl, ControlShape.RECT, out rig);
        Expect("a box hit inside", true, box.HitTest(new Vector2(395, 345), 1).hitInside);
        Expect("a box missed", false, box.HitTest(new Vector2(300, 351 + b), 1).hit);

        // GetBoxPortion: sections, position -> flags.
        object[,] portions = {
            { 3, 3, 0.2f, 0.9f, TXZone.BOX_LEFT | TXZone.BOX_BOTTOM }, { 1, 2, 0.9f, 0.4f, TXZone.BOX_TOP },
            { 2, 2, 0.5f, 0.5f, TXZone.BOX_BOTTOM_RIGHT }, { 3, 3, 0.5f, 0.666f, TXZone.BOX_MID_CEN },
            { 3, 1, 0.7f, 0.1f, TXZone.BOX_RIGHT }, { 0, 0, 0.5f, 0.5f, 0 },
        };
        for (int i = 0; i < portions.GetLength(0); ++i)
            Expect("GetBoxPortion row " + i, portions[i, 4],
                   TXZone.GetBoxPortion((int)portions[i, 0], (int)portions[i, 1],
                                        new Vector2((float)portions[i, 2], (float)portions[i, 3])));

        // Layout in a box, and as a screen region.
        TXZone region = new TXZone();
        region.shape = ControlShape.SCREEN_REGION;
        region.regionRect = new Rect(0.5f, 0f, 0.5f, 0.5f);
        TXZone circle = new TXZone();
        circle.shape = ControlShape.CIRCLE;
        circle.posCm = new Vector2(1f, 1f);
        circle.sizeCm = new Vector2(2f, 2f);
        circle.layoutBoxId = 8;
        ctrl.touchZones = new TXZone[] { region, circle };
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
        float w = Screen.width, h = Screen.height;
        Expect("a screen region's rectangle",
               new Rect(w * 0.5f, 0, w * 0.5f, h * 0.5f).ToString(), region.GetRect().ToString());
        Expect("a screen region draws over its rectangle", region.GetRect(), region.GetDisplayRect());
        Near("a circle laid out in centimetres", 2f * Dpcm, circle.sizePx.x);
        NearVec("a circle placed in its box", ctrl.layoutBoxes[8].GetScreenPos(circle.posCm), circle.posPx);
        circle.SetRect(new Rect(0, 0, 10, 10));
        circle.ResetRect();
        Expect("ResetRect returns to the layout", circle.layoutRectPx, circle.GetRect());
        ctrl.touchZones = null;
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
    }

    static void ZoneEmulation(TXController ctrl)
    {
        ControlRig rig;
        TXZone z = Zone(ctrl, ControlShape.SCREEN_REGION, out rig);
        z.SetRect(new Rect(0, 0, Screen.width, Screen.height));
        z.emulateMouse = true;
        z.enableGetAxis = true;
        z.axisHorzName = "Mouse X";
        z.axisVertName = "Mouse Y";
        z.axisValScale = 0.1f;
        z.enableGetKey = true;
        z.getKeyCode = KeyCode.Mouse0;
        z.getKeyCodeMultiAlt = KeyCode.Mouse1;
        z.enableGetButton = true;
        z.getButtonName = "Fire1";
        z.getButtonMultiName = "Fire2";

        rig.Begin(1, 100, 100).Step();
        Expect("the emulated mouse", new Vector2(100, Screen.height - 100), ctrl.emuMousePos);
        bool supported;
        Expect("the one-finger key goes down", "True True True", z.GetKeyDownEx(KeyCode.Mouse0, out supported) + " " +
               z.GetKey(KeyCode.Mouse0) + " " + supported);
        Expect("the two-finger key", "False True", z.GetKeyEx(KeyCode.Mouse1, out supported) + " " + supported);
        Expect("no key code", "False False", z.GetKeyEx(KeyCode.None, out supported) + " " + supported);
        Expect("the one-finger button", "True True", z.GetButtonDown("Fire1") + " " + z.GetButton("Fire1"));
        rig.Move(1, 100, 90).Step();
        Near("10 pixels up at scale 0.1", 1f, z.GetAxis("Mouse Y"));
        Expect("the axis is supported", true, z.GetAxisEx("Mouse X", out supported) == 0f && supported);
        rig.Move(1, 80, 90).Step();
        Near("20 pixels left", -2f, z.GetAxis("Mouse X"));
        z.axisHorzFlip = true;
        Near("a flipped axis", 2f, z.GetAxis("Mouse X"));
        rig.Begin(2, 300, 300).Step();
        Expect("the two-finger key and button", "True True True", z.GetKeyDown(KeyCode.Mouse1) + " " +
               z.GetButtonDown("Fire2") + " " + z.GetButton("Fire1"));
        z.mousePosFromFirstFinger = true;
        rig.Step();
        Expect("the mouse from the first finger", new Vector2(80, Screen.height - 90), ctrl.emuMousePos);
        z.mousePosFromFirstFinger = false;
        rig.Step();
        Expect("the mouse from the midpoint", new Vector2(190, Screen.height - 195), ctrl.emuMousePos);
        rig.End(2).Step();
        Expect("the two-finger button goes up", "True False", z.GetButtonUp("Fire2") + " " + z.GetButton("Fire2"));

        // Cancelling plays the release look over the controller's cancel time.
        ctrl.cancelAnimDuration = 0.5f;
        z.ReleaseTouches();
        rig.Step();
        Expect("a cancelled release", "True False", z.touchCanceled + " " + z.UniPressed());
        Near("the cancel look's duration", 0.5f, z.animTimer.Duration);
        Expect("the key goes up", true, z.GetKeyUp(KeyCode.Mouse0));
        ctrl.cancelAnimDuration = 0.3f;
        rig.Wait(1f, 0.05f);
        Expect("the released look", ctrl.defaultReleasedZoneColor, z.GetColor());

        // A zone hidden while pressed stays hidden after the release.
        rig.Begin(1, 100, 100).Step();
        z.Hide(true);
        rig.Wait(1f, 0.05f);
        Expect("a hidden zone stays transparent", 0f, z.GetColor().a);
        z.Show(true);
        Expect("showing it", ctrl.defaultReleasedZoneColor, z.GetColor());
    }

    static void Taps(TXController ctrl)
    {
        ControlRig rig;
        TXZone z = Zone(ctrl, ControlShape.RECT, out rig);

        // Touched and lifted within one poll: a press and release in that update.
        rig.Begin(1, 250, 300).End(1).Step(0.05f);
        Expect("a tap within one poll", "True False True True", z.Pressed(0, true, false) + " " + z.Pressed(0) + " " +
               z.JustTapped() + " " + z.JustMidFramePressed(0));
        Expect("the one-point track within one poll", "True True", z.JustMidFrameUniPressed() + " " +
               z.JustUniPressed(true, false));
        Expect("the tap's place", new Vector2(250, 300), z.GetTapPos());
        Expect("not a double tap", false, z.JustDoubleTapped());
        rig.Wait(0.25f, 0.05f);
        Expect("no confirmed tap within the double-tap window", false, z.JustSingleTapped());
        bool delayed = false;
        float when = 0f;
        for (int i = 0; i < 10 && !delayed; ++i)
        {
            rig.Step(0.05f);
            delayed = z.JustSingleTapped();
            when = ctrl.curTime - 0.05f;
        }
        Near("the single tap is confirmed after a third of a second", 0.35f, when);

        // Two taps 0.2 s apart.
        int taps = 0, doubles = 0, singles = 0;
        for (int i = 0; i < 2; ++i)
        {
            rig.Begin(1, 250, 300).Step(0.05f);
            rig.End(1).Step(0.05f);
            taps += z.JustTapped() ? 1 : 0;
            doubles += z.JustDoubleTapped() ? 1 : 0;
            singles += z.JustSingleTapped() ? 1 : 0;
            rig.Wait(0.1f, 0.05f);
        }
        for (int i = 0; i < 20; ++i)
        {
            rig.Step(0.05f);
            singles += z.JustSingleTapped() ? 1 : 0;
        }
        Expect("two taps 0.2 s apart", "2 1 0", taps + " " + doubles + " " + singles);

        // Too long, or moved: no tap.
        rig.Begin(1, 250, 300).Step(0.1f);
        rig.Step(0.1f);
        rig.End(1).Step(0.1f);
        Expect("a press too long is no tap", false, z.JustTapped());
        rig.Begin(1, 250, 300).Move(1, 270, 300).End(1).Step(0.05f);
        Expect("a moved press is no tap", false, z.JustTapped());

        // A two-finger tap is not also a tap of the first finger.
        z.enableSecondFinger = true;
        rig.Wait(0.5f, 0.05f);
        rig.Begin(1, 250, 300).Step(0.02f);
        rig.Begin(2, 350, 300).Step(0.02f);
        rig.End(1).End(2).Step(0.02f);
        Expect("a two-finger tap", "True False", z.JustMultiTapped() + " " + z.JustTapped());
        Expect("the two-finger tap's place", new Vector2(300, 300), z.GetMultiTapPos());
        bool anySingle = false, multiSingle = false;
        for (int i = 0; i < 30; ++i)
        {
            rig.Step(0.02f);
            anySingle |= z.JustSingleTapped();
            multiSingle |= z.JustMultiSingleTapped();
        }
        Expect("the two-finger tap is confirmed alone", "False True", anySingle + " " + multiSingle);

        // Fingers landing and lifting together: the first finger's own tap is dropped too.
        rig.Begin(1, 250, 300).Begin(2, 350, 300).Step(0.02f);
        rig.End(1).End(2).Step(0.02f);
        bool tapped = z.JustMultiTapped(), firstSingle = false;
        for (int i = 0; i < 30; ++i)
        {
            rig.Step(0.02f);
            firstSingle |= z.JustSingleTapped();
        }
        Expect("fingers tapping together confirm no one-finger tap", "True False", tapped + " " + firstSingle);
    }

    static void Drags(TXController ctrl)
    {
        ControlRig rig;
        TXZone z = Zone(ctrl, ControlShape.RECT, out rig);
        rig.Begin(1, 250, 300).Step(0.05f);
        rig.Move(1, 260, 300).Step(0.05f);
        Expect("exactly the tap distance is no drag", "False False", z.Dragged(0) + " " + z.UniDragged());
        Expect("no drag delta before the drag", Vector2.zero, z.GetDragDelta(0));
        Expect("the raw delta before the drag", new Vector2(10, 0), z.GetDragDeltaRaw(0));
        rig.Move(1, 261, 300).Step(0.05f);
        Expect("one pixel more drags",
               "True True True", z.JustDragged(0) + " " + z.Dragged(0) + " " + z.JustUniDragged());
        Expect("the drag's first delta is the whole drag", new Vector2(11, 0), z.GetDragDelta(0));
        Expect("the one-point drag's first delta", new Vector2(11, 0), z.GetUniDragDelta());
        rig.Move(1, 264, 300).Step(0.05f);
        Expect("later deltas are changes", new Vector2(3, 0), z.GetDragDelta(0));
        Near("the touch's duration", 0.15f, z.GetTouchDuration(0));
        Near("the one-point touch's duration", 0.15f, z.GetUniTouchDuration());
        Expect("the drag vector", new Vector2(14, 0), z.GetDragVec(0));
        Expect("the one-point drag vector", new Vector2(14, 0), z.GetUniDragVec());
        NearVec("the drag velocity", new Vector2(60, 0), z.GetDragVel(0));

        // A velocity is kept for velPreserveTime after the finger stops, then zero.
        rig.Step(0.05f);
        NearVec("the velocity is kept", new Vector2(60, 0), z.GetDragVel(0));
        NearVec("the one-point velocity is kept", new Vector2(60, 0), z.GetUniDragVel());
        rig.Step(0.05f);
        rig.Step(0.05f);
        Expect("then cleared", "(0.0, 0.0) (0.0, 0.0)", z.GetDragVel(0) + " " + z.GetUniDragVel());
        rig.Move(1, 274, 300).Step(0.05f);
        rig.End(1).Step(0.05f);
        NearVec("a lifted finger reports its velocity", new Vector2(200, 0), z.GetReleasedDragVel(0));
        Expect("the released drag",
               "True (24.0, 0.0) (24.0, 0.0)", z.ReleasedDragged(0) + " " + z.GetReleasedDragVec(0) +
               " " + z.GetReleasedUniDragVec());
        Near("the released duration", 0.4f, z.GetReleasedDuration(0));
        Expect("a lifted finger moves no more", Vector2.zero, z.GetDragVel(0));
    }

    static void TwoFingerGestures(TXController ctrl)
    {
        ControlRig rig;
        TXZone z = Zone(ctrl, ControlShape.SCREEN_REGION, out rig);
        z.SetRect(new Rect(0, 0, Screen.width, Screen.height));
        z.enableSecondFinger = true;

        // Three degrees at 100 pixels apart: an arc of about 10.5 pixels.
        Vector2 a = new Vector2(100, 100);
        Vector2 turned = a + new Vector2(Mathf.Cos(3f * Rad), Mathf.Sin(3f * Rad)) * 100f;
        rig.Begin(1, a.x, a.y).Begin(2, a.x + 100, a.y).Step();
        Expect("two fingers start no gesture",
               "False False False", z.Twisted() + " " + z.Pinched() + " " + z.MultiDragged());
        Expect("the pinch scale before a pinch", 1f, z.GetPinchScale());
        rig.Move(2, turned.x, turned.y).Step();
        Expect("a 3-degree twist at 100 pixels",
               "True True False", z.JustTwisted() + " " + z.Twisted() + " " + z.Pinched());
        Expect("the twist starts at 0", 0f, z.GetTotalTwist());
        Near("the raw twist", -3f, z.twistCurRaw);
        Vector2 six = a + new Vector2(Mathf.Cos(6f * Rad), Mathf.Sin(6f * Rad)) * 100f;
        rig.Move(2, six.x, six.y).Step();
        Near("the twist since it started", -3f, z.GetTotalTwist());
        Near("the twist in this update", -3f, z.GetTwistDelta());
        Near("the twist velocity", -60f, z.GetTwistVel());
        z.freezeTwistWhenTooClose = true;
        ctrl.twistSafeFingerDistPx = 150f;
        Vector2 nine = a + new Vector2(Mathf.Cos(9f * Rad), Mathf.Sin(9f * Rad)) * 100f;
        rig.Move(2, nine.x, nine.y).Step();
        Near("a twist too close holds", -3f, z.GetTotalTwist());
        ctrl.twistSafeFingerDistPx = 20f;
        z.freezeTwistWhenTooClose = false;
        rig.End(1).End(2).Step();
        Expect("the ended twist", "True", z.ReleasedTwisted().ToString());
        Near("the ended twist's angle", -3f, z.GetReleasedTwistAngle());

        ctrl.twistSafeFingerDistPx = 100f;
        rig.Begin(1, a.x, a.y).Begin(2, a.x + 100, a.y).Step();
        rig.Move(2, turned.x, turned.y).Step();
        Expect("no twist at the safe distance", false, z.Twisted());
        rig.End(1).End(2).Step();
        ctrl.twistSafeFingerDistPx = 20f;

        // A pinch and a twist crossing together: the order and the blocking flags decide.
        Vector2 wide = a + new Vector2(Mathf.Cos(10f * Rad), Mathf.Sin(10f * Rad)) * 120f;
        object[,] orders = {
            { GestureDetectionOrder.PINCH_TWIST_DRAG, true, "True False" },
            { GestureDetectionOrder.TWIST_PINCH_DRAG, true, "False True" },
            { GestureDetectionOrder.TWIST_PINCH_DRAG, false, "True False" },
            { (GestureDetectionOrder)9, true, "False True" },
        };
        z.noTwistAfterPinch = true;
        for (int i = 0; i < orders.GetLength(0); ++i)
        {
            z.gestureDetectionOrder = (GestureDetectionOrder)orders[i, 0];
            z.noPinchAfterTwist = (bool)orders[i, 1];
            rig.Begin(1, a.x, a.y).Begin(2, a.x + 100, a.y).Step();
            rig.Move(2, wide.x, wide.y).Step();
            Expect("pinch and twist under " + orders[i, 0] + (z.noPinchAfterTwist ? " with noPinchAfterTwist" : ""),
                   orders[i, 2], z.Pinched() + " " + z.Twisted());
            rig.End(1).End(2).Step();
        }
        z.noTwistAfterPinch = z.noPinchAfterTwist = false;
        z.gestureDetectionOrder = GestureDetectionOrder.TWIST_PINCH_DRAG;

        // Chained starts: a pinch that starts the drag too.
        z.startDragWhenPinching = true;
        rig.Begin(1, a.x, a.y).Begin(2, a.x + 100, a.y).Step();
        rig.Move(1, a.x - 25, a.y).Move(2, a.x + 125, a.y).Step();
        Expect("a pinch starting the drag",
               "True True False", z.JustPinched() + " " + z.JustMultiDragged() + " " + z.Twisted());
        Near("the pinch scale", 1.5f, z.GetPinchScale());
        Near("the pinch distance", 150f, z.GetPinchDist());
        Near("the pinch's first delta", 50f, z.GetPinchDistDelta());
        Expect("the midpoint stayed", Vector2.zero, z.GetMultiDragVec());
        rig.Move(2, a.x + 135, a.y).Step();
        Near("a later pinch delta", 10f, z.GetPinchDistDelta());
        Near("the relative scale", 160f / 150f, z.GetPinchRelativeScale());
        Near("the pinch velocity", 200f, z.GetPinchDistVel());
        rig.Step();
        Near("the pinch velocity is kept", 200f, z.GetPinchDistVel());
        rig.Step();
        rig.Step();
        Expect("then cleared", 0f, z.GetPinchDistVel());
        rig.End(1).End(2).Step();
        Near("the ended pinch scale", 1.6f, z.GetReleasedPinchScale());
        Expect("after the fingers lift the scale is 1", 1f, z.GetPinchScale());
        z.startDragWhenPinching = false;

        // The finger distance never falls below the smallest pinch distance.
        rig.Begin(1, a.x, a.y).Begin(2, a.x, a.y).Step();
        Expect("fingers on one spot", TXZone.MIN_PINCH_DIST_PX, z.GetFingerDist());
        Expect("their angle keeps the last one", 7f, z.GetFingerAbsAngle(7f));
        rig.End(1).End(2).Step();
    }

    static void Coordinates(TXController ctrl)
    {
        ControlRig rig;
        TXZone z = Zone(ctrl, ControlShape.RECT, out rig);
        rig.Begin(1, 400, 350).Step();
        Expect("the bottom right corner in local normalized",
               new Vector2(1, 1), z.GetPos(0, TouchCoordSys.LOCAL_NORMALIZED));
        Expect("the position in local pixels", new Vector2(200, 100), z.GetPos(0, TouchCoordSys.LOCAL_PX));
        rig.Move(1, 420, 360).Step();
        Expect("a drag in local pixels is not shifted", new Vector2(20, 10), z.GetDragVec(0, TouchCoordSys.LOCAL_PX));
        Expect("a drag in local normalized", new Vector2(0.1f, 0.1f), z.GetDragVec(0, TouchCoordSys.LOCAL_NORMALIZED));
        float dpi = TXController.GetActualDPI();
        NearVec("a position in inches", new Vector2(420f / dpi, 360f / dpi), z.GetPos(0, TouchCoordSys.SCREEN_INCH));
        NearVec("a position in local centimetres",
                new Vector2(220f / Dpcm, 110f / Dpcm), z.GetPos(0, TouchCoordSys.LOCAL_CM));
        NearVec("a position in screen fractions", new Vector2(420f / Screen.width, 360f / Screen.height),
                z.GetPos(0, TouchCoordSys.SCREEN_NORMALIZED));
        Near("a distance in screen fractions", 100f / Mathf.Max(Screen.width, Screen.height),
             z.TransformPos(100f, TouchCoordSys.SCREEN_NORMALIZED));
        Near("a distance in local fractions", 0.5f, z.TransformPos(100f, TouchCoordSys.LOCAL_NORMALIZED));
        Expect("an unknown coordinate system", new Vector2(420, 360), z.GetPos(0, (TouchCoordSys)17));
        rig.End(1).Step();

        // A zone of no size gives 0 in its local fractions.
        z.SetRect(new Rect(50, 50, 0, 0));
        rig.Begin(1, 60, 70).Step();
        Expect("a zero-size zone's local fractions", Vector2.zero, z.GetPos(0, TouchCoordSys.LOCAL_NORMALIZED));
        Expect("a zero-size zone's local distance", 0f, z.TransformPos(5f, TouchCoordSys.LOCAL_NORMALIZED));
        rig.End(1).Step();
    }

    // The behaviour run's input script touches at frames 500 to 512: finger
    // 3 presses the stick of a controller polling on its own, deflects it to
    // the right and lifts; finger 4 taps a zone that emulates a key.
    static IEnumerator ScriptedTouches()
    {
        GameObject host = new GameObject("ScriptedStickZone");
        TXController ctrl = host.AddComponent<TXController>();
        ctrl.autoActivate = false;
        TXStick stick = new TXStick();
        stick.enableGetAxis = true;
        stick.axisHorzName = "Horizontal";
        TXZone zone = new TXZone();
        zone.shape = ControlShape.RECT;
        zone.enableGetKey = true;
        zone.getKeyCode = KeyCode.J;
        ctrl.sticks = new TXStick[] { stick };
        ctrl.touchZones = new TXZone[] { zone };
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
        stick.SetRect(new Rect(60, 260, 80, 80));
        zone.SetRect(new Rect(450, 150, 100, 100));
        Expect("scripted stick touches come later", true, GameTestDriver.CurrentFrame < 490);
        yield return null;
        TXController saved = TXInput.ctrl;
        TXInput.ctrl = ctrl;
        float maxAxis = 0f;
        bool keyDown = false;
        StickDir dir = StickDir.NEUTRAL;
        while (GameTestDriver.CurrentFrame < 525)
        {
            maxAxis = Mathf.Max(maxAxis, TXInput.GetAxis("Horizontal"));
            keyDown |= TXInput.GetKeyDown(KeyCode.J);
            if (stick.Pressed())
                dir = stick.GetDigitalDir();
            yield return null;
        }
        Expect("a scripted deflection reaches the front", 1f, maxAxis);
        Expect("a scripted deflection's direction", StickDir.R, dir);
        Expect("a scripted tap presses the zone's key", true, keyDown);
        Expect("the stick is released at the end", "False 0", stick.Pressed() + " " + TXInput.GetAxis("Horizontal"));
        TXInput.ctrl = saved;
        VantuEngine.Object.Destroy(host);
    }
    // Sticks and zones in every state the hand-out tests on its own (static
    // and dynamic sticks, the three zone shapes, second and strict second
    // fingers, shared touches, priorities and distance scales, a disabled
    // and a hidden control), overlapping, under a walk of fingers landing,
    // held and lifted; many land exactly on a reach or just past it. Once
    // with the built-in types, once with types whose own hit test only calls
    // the built-in one: every touch must go to the same controls.
    static List<string> HandOutWalk(TXController ctrl, bool ownHitTests, List<TouchableControl> made)
    {
        TXStick[] sticks = new TXStick[5];
        TXZone[] zones = new TXZone[6];
        for (int i = 0; i < sticks.Length; ++i)
            sticks[i] = !ownHitTests ? (i == 1 ? new ProbeStick() : new TXStick())
                        : i == 1 ? new OwnHitStickChild() : new OwnHitStick();
        for (int i = 0; i < zones.Length; ++i)
            zones[i] = ownHitTests ? new OwnHitZone() : new TXZone();
        zones[0].shape = ControlShape.CIRCLE;
        zones[1].shape = ControlShape.RECT;
        zones[2].shape = ControlShape.SCREEN_REGION;
        zones[3].shape = ControlShape.RECT;
        zones[4].shape = ControlShape.RECT;
        zones[5].shape = ControlShape.CIRCLE;
        for (int i = 0; i < sticks.Length; ++i)
            sticks[i].hitDistScale = 1f;
        for (int i = 0; i < zones.Length; ++i)
            zones[i].hitDistScale = 1f;
        sticks[1].hitDistScale = 2f;
        sticks[2].dynamicMode = true;
        sticks[2].dynamicRegionPrio = 1;
        sticks[3].initiallyDisabled = true;
        sticks[4].prio = 1;
        zones[1].hitDistScale = 0.5f;
        zones[1].nonExclusiveTouches = true;
        zones[0].acceptSharedTouches = true;
        zones[0].enableSecondFinger = true;
        sticks[1].acceptSharedTouches = true;
        zones[3].enableSecondFinger = true;
        zones[4].enableSecondFinger = true;
        zones[4].strictTwoFingerStart = true;
        zones[5].initiallyHidden = true;
        ctrl.sticks = sticks;
        ctrl.touchZones = zones;
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
        ctrl.fingerBufferRadPx = 10f;
        ctrl.curTime = 0f;
        sticks[0].SetRect(new Rect(60, 60, 80, 80));
        sticks[1].SetRect(new Rect(143, 85, 30, 30));
        sticks[2].dynamicRegionPx = new Rect(0, 300, 200, 200);
        sticks[3].SetRect(new Rect(60, 140, 80, 80));
        sticks[4].SetRect(new Rect(300, 400, 60, 60));
        zones[0].SetRect(new Rect(120, 170, 60, 60));
        zones[1].SetRect(new Rect(140, 180, 80, 40));
        zones[2].SetRect(new Rect(130, 0, 150, 300));
        zones[3].SetRect(new Rect(150, 80, 60, 40));
        zones[4].SetRect(new Rect(300, 330, 100, 100));
        zones[5].SetRect(new Rect(0, 0, 100, 100));
        made.AddRange(ctrl.touchables);

        // Points on and just past each static circle's and box's reach, and
        // between every two centres, where the ranking decides.
        List<Vector2> edges = new List<Vector2>();
        List<Vector2> centres = new List<Vector2>();
        for (int i = 0; i < sticks.Length; ++i)
        {
            float r = sticks[i].radPx;
            foreach (float reach in new float[] { r, r + 10f, r + 10.5f })
            {
                Vector2 c = sticks[i].posPx;
                edges.Add(c + new Vector2(reach, 0));
                edges.Add(c + new Vector2(0, -reach));
                edges.Add(c + new Vector2(-0.6f * reach, 0.8f * reach));
            }
            if (!sticks[i].dynamicMode)
                centres.Add(sticks[i].posPx);
        }
        for (int i = 0; i < zones.Length; ++i)
        {
            Rect b = zones[i].GetRect();
            edges.Add(new Vector2(b.xMax, b.center.y));
            edges.Add(new Vector2(b.xMax + 10f, b.yMax + 10f));
            edges.Add(new Vector2(b.xMin - 10.5f, b.center.y));
            edges.Add(new Vector2(b.center.x, b.yMin - 10f));
            centres.Add(b.center);
        }
        for (int i = 0; i < centres.Count; ++i)
            for (int j = i + 1; j < centres.Count; ++j)
                for (int k = 1; k < 8; ++k)
                    edges.Add(Vector2.Lerp(centres[i], centres[j], k / 8f));

        List<string> log = new List<string>();
        List<int> held = new List<int>();
        Dictionary<int, Vector2> landed = new Dictionary<int, Vector2>();
        uint seed = 7u;
        int nextId = 0;
        for (int frame = 0; frame < 2000; ++frame)
        {
            foreach (TouchableControl c in ctrl.touchables)
                c.OnPrePoll();
            foreach (int id in held)
                foreach (TouchableControl c in ctrl.touchables)
                    c.OnTouchMove(id, landed[id]);
            seed = seed * 1664525u + 1013904223u;
            if (held.Count > 5 || (held.Count > 0 && (seed >> 28) < 5))
            {
                int id = held[(int)((seed >> 8) % (uint)held.Count)];
                held.Remove(id);
                foreach (TouchableControl c in ctrl.touchables)
                    c.OnTouchEnd(id, false);
            }
            seed = seed * 1664525u + 1013904223u;
            Vector2 at = (seed >> 31) == 0 ? edges[(int)((seed >> 8) % (uint)edges.Count)]
                         : new Vector2(((seed >> 8) & 1023) * 0.4f, ((seed >> 18) & 1023) * 0.5f);
            HandOutOne(ctrl, nextId++, at, log, held, landed);
            // Now and then a second finger lands near it in the same poll.
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 30) == 0)
                HandOutOne(ctrl, nextId++, at + new Vector2(((seed >> 8) & 31) - 16f, ((seed >> 13) & 31) - 16f), log,
                           held, landed);
            foreach (TouchableControl c in ctrl.touchables)
                c.OnPostPoll();
            ctrl.curTime += 0.07f;
            foreach (TouchableControl c in ctrl.touchables)
                c.OnUpdate(true);
        }
        ctrl.sticks = null;
        ctrl.touchZones = null;
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
        return log;
    }

    // Hands out one new touch and logs which controls took it.
    static void HandOutOne(TXController ctrl, int touch, Vector2 at, List<string> log, List<int> held,
                           Dictionary<int, Vector2> landed)
    {
        ctrl.AssignNewTouch(touch, at);
        StringBuilder takers = new StringBuilder();
        for (int i = 0; i < ctrl.touchables.Count; ++i)
        {
            TXStick s = ctrl.touchables[i] as TXStick;
            TXZone z = ctrl.touchables[i] as TXZone;
            if ((s != null && s.touchId == touch) ||
                (z != null && (z.fingerA.touchId == touch || z.fingerB.touchId == touch)))
                takers.Append(i).Append(' ');
        }
        if (takers.Length > 0)
        {
            held.Add(touch);
            landed[touch] = at;
        }
        log.Add(at + " -> " + takers);
    }

    static void HandOutPaths(TXController ctrl)
    {
        List<TouchableControl> builtIn = new List<TouchableControl>(), own = new List<TouchableControl>();
        List<string> a = HandOutWalk(ctrl, false, builtIn);
        List<string> b = HandOutWalk(ctrl, true, own);
        string firstDifference = "none";
        for (int i = 0; i < a.Count && firstDifference == "none"; ++i)
            if (a[i] != b[i])
                firstDifference = "touch " + i + ": built-in " + a[i] + ", own " + b[i];
        Expect("built-in and own hit tests hand out alike", "none", firstDifference);
        int taken = 0, shared = 0;
        foreach (string line in a)
        {
            string takers = line.Substring(line.IndexOf("->") + 2).Trim();
            taken += takers.Length > 0 ? 1 : 0;
            shared += takers.IndexOf(' ') > 0 ? 1 : 0;
        }
        // The walk must reach both outcomes and the later passes.
        bool reaches = taken > 300 && shared > 10 && taken < a.Count;
        Expect("the walk hands out some touches, shares some, misses some", "yes",
               reaches ? "yes" : taken + " taken, " + shared + " shared of " + a.Count);
        string uncalled = "";
        for (int i = 0; i < own.Count; ++i)
        {
            int calls = own[i] is OwnHitStick ? ((OwnHitStick)own[i]).calls : ((OwnHitZone)own[i]).calls;
            if (calls == 0)
                uncalled += i + " ";
        }
        Expect("every own hit test is called, also one inherited from an own type", "", uncalled);
    }
}
