using System;
using System.Collections;
using System.Text;
using VantuEngine;

// A zone over a screen rectangle that logs what the controller tells it and
// emulates one key and one axis as the test sets them.
public class ProbeZone : TXZone
{
    public Rect area;
    public EventResult startResult = EventResult.HANDLED;
    public StringBuilder log;
    public int hitTests;
    public KeyCode emulatedKey = KeyCode.None;
    public bool keyValue;
    public KeyCode lastAskedKey = (KeyCode)(-1);
    public string emulatedAxis;
    public float axisValue;
    public LayoutBox laidOutIn;

    public ProbeZone(string name, Rect area, StringBuilder log)
    {
        this.name = name;
        this.area = area;
        this.log = log;
        hitDistScale = 1f;
    }

    public override HitTestResult HitTest(Vector2 pos, int touchId)
    {
        ++hitTests;
        HitTestResult r = joy.HitTestRect(area, pos, true);
        r.prio = prio;
        r.distScale = hitDistScale;
        return r;
    }

    public override EventResult OnTouchStart(int touchId, Vector2 pos)
    {
        log.Append(name).Append(" start ").Append(touchId).Append(';');
        return startResult;
    }

    public bool logMoves;

    public override EventResult OnTouchMove(int touchId, Vector2 pos)
    {
        if (logMoves)
            log.Append(name).Append(" move ").Append(touchId).Append(' ').Append(pos.ToString()).Append(';');
        return EventResult.NOT_HANDLED;
    }

    public override EventResult OnTouchEnd(int touchId, bool cancel)
    {
        log.Append(name).Append(" end ").Append(touchId).Append(cancel ? " cancel;" : ";");
        return EventResult.NOT_HANDLED;
    }

    public override void ReleaseTouches()
    {
        log.Append(name).Append(" release;");
    }

    public override void OnLayout()
    {
        laidOutIn = joy.GetLayoutBox(this);
    }

    public override bool GetKeyEx(KeyCode key, out bool keySupported)
    {
        lastAskedKey = key;
        keySupported = key == emulatedKey;
        return keySupported && keyValue;
    }

    public override float GetAxisEx(string axis, out bool axisSupported)
    {
        axisSupported = emulatedAxis != null && axis == emulatedAxis;
        return axisSupported ? axisValue : 0f;
    }
}

// A stick that emulates one axis and answers one key without claiming it.
public class ProbeStick : TXStick
{
    public string emulatedAxis;
    public float axisValue;
    public KeyCode pressedKey = KeyCode.None;

    public override float GetAxisEx(string axis, out bool axisSupported)
    {
        axisSupported = emulatedAxis != null && axis == emulatedAxis;
        return axisSupported ? axisValue : 0f;
    }

    public override bool GetKey(KeyCode key)
    {
        return key != KeyCode.None && key == pressedKey;
    }
}

// The touch controls' checks, run by the game's test driver.
public static class TouchControlTests
{
    static Action<string, object, object> s_Expect;

    static void Near(string name, float expected, float actual)
    {
        bool close = Mathf.Abs(expected - actual) <= 0.001f + Mathf.Abs(expected) * 0.0001f;
        s_Expect(name, "about " + expected, close ? "about " + expected : actual.ToString("R"));
    }

    static void Throws<T>(string name, Action action) where T : Exception
    {
        string what = "nothing";
        try
        {
            action();
        }
        catch (T)
        {
            what = typeof(T).Name;
        }
        catch (Exception e)
        {
            what = e.GetType().Name;
        }
        s_Expect(name, typeof(T).Name, what);
    }

    static float Dpcm { get { return TXController.GetActualDPI() / 2.54f; } }

    public static IEnumerator Run(Action<string, object, object> expect)
    {
        s_Expect = expect;
        ValueTypes();
        LayoutBoxes();

        GameObject host = new GameObject("TouchControls");
        TXController ctrl = host.AddComponent<TXController>();
        ctrl.automaticMode = false;
        ctrl.autoActivate = false;
        yield return null;
        Expect("the controller's start leaves TXInput alone when not activating", null, (object)TXInput.ctrl);

        StringBuilder log = new StringBuilder();
        IEnumerator scripted = ScriptedTouches();
        scripted.MoveNext();
        Assignment(ctrl, log);
        Frame(ctrl, log);
        Queries(ctrl, log);
        Front(ctrl, log);
        NullEntries(ctrl, log);

        VantuEngine.Object.Destroy(host);
        yield return null;
        while (scripted.MoveNext())
            yield return scripted.Current;
        Expect("a destroyed controller leaves TXInput", false, TXInput.ControllerActive());
    }

    static void Expect(string name, object expected, object actual) { s_Expect(name, expected, actual); }

    // The behaviour run's input script touches the screen at frames 450 to
    // 453: finger 1 begins at (30, 40), moves to (35, 45) and ends; finger 2
    // begins at (200, 300) and is cancelled. A controller polling on its own
    // sees them in GUI space, under the touch table's finger ids (0 and 1),
    // the cancelled one ended like the other.
    static IEnumerator ScriptedTouches()
    {
        GameObject host = new GameObject("ScriptedTouches");
        TXController ctrl = host.AddComponent<TXController>();
        ctrl.autoActivate = false;
        StringBuilder log = new StringBuilder();
        ProbeZone z = new ProbeZone("Screen", new Rect(0, 0, Screen.width, Screen.height), log);
        z.logMoves = true;
        ctrl.touchZones = new TXZone[] { z };
        ctrl.SetContentDirtyFlag();
        Expect("scripted touches come later", true, GameTestDriver.CurrentFrame < 440);
        yield return null;
        while (GameTestDriver.CurrentFrame < 470)
            yield return null;
        Expect("scripted touches reach the controls",
               "Screen start 0;Screen move 0 (35.0, 45.0);Screen end 0;Screen start 1;Screen end 1;",
               log.ToString().Replace("Screen release;", ""));
        VantuEngine.Object.Destroy(host);
    }


    static void ValueTypes()
    {
        Expect("density: an unknown one counts as 96", Screen.dpi > 0f ? Screen.dpi : 96f, TXController.GetActualDPI());

        // AnchorLeftover: leftover, anchor, margins, uniform -> offset.
        object[,] anchors = {
            { new Vector2(100, 50), LayoutAnchor.TOP_RIGHT, false, new Vector2(80, 20) },
            { new Vector2(100, 10), LayoutAnchor.TOP_RIGHT, true, new Vector2(90, 10) },
            { new Vector2(100, 50), LayoutAnchor.BOTTOM_LEFT, false, new Vector2(20, 30) },
            { new Vector2(100, 50), LayoutAnchor.BOTTOM_CENTER, false, new Vector2(50, 30) },
            { new Vector2(100, 50), LayoutAnchor.MID_CENTER, false, new Vector2(50, 25) },
            { new Vector2(100, 50), LayoutAnchor.MID_RIGHT, true, new Vector2(80, 25) },
            { new Vector2(-5, 50), LayoutAnchor.TOP_LEFT, false, new Vector2(0, 20) },
            { new Vector2(-5, 50), LayoutAnchor.TOP_LEFT, true, new Vector2(0, 0) },
            { new Vector2(100, 50), (LayoutAnchor)99, false, new Vector2(100, 50) },
        };
        for (int i = 0; i < anchors.GetLength(0); ++i)
        {
            Vector2 got = TXController.AnchorLeftover((Vector2)anchors[i, 0], (LayoutAnchor)anchors[i, 1], 20f, 20f,
                                                      (bool)anchors[i, 2]);
            Expect("AnchorLeftover row " + i, anchors[i, 3].ToString(), got.ToString());
        }

        // IsCloserThan: (hit, prio, inside, dist, scale) of a and of b -> a closer.
        object[,] closer = {
            { false, 5, true, 0f, 1f, true, 0, false, 9f, 1f, false },
            { true, 1, false, 9f, 1f, true, 0, false, 1f, 1f, true },
            { true, 0, true, 9f, 1f, true, 0, false, 1f, 1f, true },
            { true, 0, false, 4f, 1f, true, 0, false, 2f, 3f, true },
            { true, 0, false, 2f, 3f, true, 0, false, 4f, 1f, false },
            { true, 0, false, 1f, 1f, true, 0, false, 1f, 1f, false },
            { true, 0, false, 1f, 9f, true, 1, false, 5f, 1f, true },
            { true, 0, false, 6f, 1f, true, 1, false, 5f, 1f, false },
        };
        for (int i = 0; i < closer.GetLength(0); ++i)
        {
            HitTestResult a = Result((bool)closer[i, 0], (int)closer[i, 1], (bool)closer[i, 2], (float)closer[i, 3],
                                     (float)closer[i, 4]);
            HitTestResult b = Result((bool)closer[i, 5], (int)closer[i, 6], (bool)closer[i, 7], (float)closer[i, 8],
                                     (float)closer[i, 9]);
            Expect("IsCloserThan row " + i, closer[i, 10], a.IsCloserThan(b));
        }
        HitTestResult none = new HitTestResult(false);
        Expect("the no-hit result", "False 1 0 False 1",
               none.hit + " " + none.dist + " " + none.prio + " " + none.hitInside + " " + none.distScale);

        AnimTimer t = new AnimTimer();
        t.Start(-1f);
        t.Update(0.1f);
        Expect("a negative duration finishes at the first update", "0 1 False True",
               t.Duration + " " + t.Nt + " " + t.Running + " " + t.Enabled);
        t.Update(0.1f);
        Expect("a finished timer's previous time catches up", 1f, t.NtPrev);
        t.Start(0.00005f);
        t.Update(0.00001f);
        Expect("a duration too small to divide", "0 True", t.Nt + " " + t.Running);
        t.Start(1f);
        t.Update(0.25f);
        t.Update(0.25f);
        Expect("a timer's times", "0.25 0.5 0.5", t.NtPrev + " " + t.Nt + " " + t.Elapsed);
        t.Reset(0.75f);
        t.Update(0.5f);
        Expect("a reset timer is still", "0.75 0.75 1 False", t.Nt + " " + t.NtPrev + " " + t.Duration + " " + t.Enabled);

        AnimFloat f = new AnimFloat();
        f.Reset(0f);
        f.MoveTo(1f);
        f.Update(0.25f);
        Expect("AnimFloat part way", 0.25f, f.cur);
        f.MoveTo(0f);
        f.Update(0.5f);
        Expect("AnimFloat moves on from where it is", "0.25 0.125", f.start + " " + f.cur);
        f.Update(3f);
        Expect("AnimFloat clamps its time", 0f, f.cur);
        AnimColor c = new AnimColor();
        c.Reset(Color.black);
        c.MoveTo(Color.white);
        c.Update(0.5f);
        Near("AnimColor part way", 0.5f, c.cur.g);
    }

    static HitTestResult Result(bool hit, int prio, bool inside, float dist, float scale)
    {
        HitTestResult r = new HitTestResult(hit);
        r.prio = prio;
        r.hitInside = inside;
        r.dist = dist;
        r.distScale = scale;
        return r;
    }

    static LayoutBox Box(float widthPx, LayoutAnchor anchor)
    {
        return new LayoutBox("Probe", 0f, 0f, widthPx / Screen.width, 1f, anchor);
    }

    static void LayoutBoxes()
    {
        float dpcm = Dpcm, h = Screen.height;

        LayoutBox b = Box(320f, LayoutAnchor.TOP_LEFT);
        b.ResetContent();
        b.AddContent(new Vector2(2f, 1f), new Vector2(4f, 2f));
        b.ContentFinalize();
        Near("4 cm in 320 pixels: no shrinking", dpcm, b.contentSizeScale);
        Near("4 cm in 320 pixels: position scale", dpcm, b.contentPosScale.x);
        Near("4 cm in 320 pixels: content width", 4f * dpcm, b.contentScreenBox.width);
        Near("4 cm in 320 pixels: placed at the margin", 0.5f * dpcm, b.screenDstOfs.x);
        Near("a content position on screen", 0.5f * dpcm + 3f * dpcm, b.GetScreenPos(new Vector2(3f, 1f)).x);

        // Content twice as wide as its region and as high as it.
        for (int nonUniform = 0; nonUniform < 2; ++nonUniform)
        {
            LayoutBox wide = Box(320f, LayoutAnchor.TOP_LEFT);
            wide.allowNonuniformScale = nonUniform == 1;
            wide.ResetContent();
            wide.AddContentMinMax(Vector2.zero, new Vector2(640f / dpcm, h / dpcm));
            wide.ContentFinalize();
            string form = nonUniform == 1 ? " (non-uniform)" : " (uniform)";
            Near("double width: x scale" + form, 0.5f * dpcm, wide.contentPosScale.x);
            Near("double width: y scale" + form, (nonUniform == 1 ? 1f : 0.5f) * dpcm, wide.contentPosScale.y);
            Near("double width: size scale" + form, 0.5f * dpcm, wide.GetScreenSize(1f));
        }

        // A box with no content is placed at its anchor with the margins.
        LayoutBox empty = new LayoutBox("Empty", 0.5f, 0.5f, 0.5f, 0.5f, LayoutAnchor.BOTTOM_RIGHT);
        empty.ResetContent();
        empty.ContentFinalize();
        float m = 0.5f * dpcm;
        Near("an empty box: scale", dpcm, empty.contentSizeScale);
        Near("an empty box: x", Screen.width - m, empty.screenDstOfs.x);
        Near("an empty box: y", h - m, empty.screenDstOfs.y);
        Expect("an empty box: nothing placed", 0f, empty.contentScreenBox.width);
        Near("an empty box: its region", Screen.width * 0.5f, empty.availableScreenBox.width);

        // Content of no width counts as empty and is replaced by the next.
        LayoutBox grow = Box(320f, LayoutAnchor.TOP_LEFT);
        grow.ResetContent();
        grow.AddContentMinMax(new Vector2(5f, 5f), new Vector2(5f, 9f));
        grow.AddContentMinMax(new Vector2(1f, 2f), new Vector2(2f, 3f));
        grow.AddContentMinMax(new Vector2(3f, 0f), new Vector2(4f, 1f));
        Expect("content grows to hold what is added", "(1.0, 0.0) (3.0, 3.0)",
               grow.contentOfs.ToString() + " " + grow.contentSize.ToString());
    }

    static TXController Setup(TXController ctrl, StringBuilder log, TXStick[] sticks, TXZone[] zones)
    {
        ctrl.sticks = sticks;
        ctrl.touchZones = zones;
        ctrl.ResetMaskAreas();
        ctrl.EnableController();
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
        log.Length = 0;
        return ctrl;
    }

    static string Assign(TXController ctrl, StringBuilder log, float x, float y)
    {
        log.Length = 0;
        ctrl.AssignNewTouch(3, new Vector2(x, y));
        return log.ToString();
    }

    // The controller's shape rules at and just past their reach, with and
    // without the finger buffer: "hit dist inside", or "miss".
    static void HitGeometry(TXController ctrl)
    {
        float buffer = ctrl.fingerBufferRadPx;
        ctrl.fingerBufferRadPx = 5f;
        object[,] circles = {
            { 10f, 10f, 0f, false, "hit 10 True" },
            { 10f, 6f, 8f, false, "hit 10 True" },
            { 10f, 10.01f, 0f, false, "miss" },
            { 10f, 15f, 0f, true, "hit 15 False" },
            { 10f, 12f, 9f, true, "hit 15 False" },
            { 10f, 12f, 9.01f, true, "miss" },
            { 0f, 3f, 4f, true, "hit 5 False" },
            { -1f, 0f, 0f, false, "miss" },
            { 10f, 1e20f, 0f, true, "miss" },
        };
        for (int i = 0; i < circles.GetLength(0); ++i)
        {
            Vector2 touch = new Vector2(100f + (float)circles[i, 1], 50f + (float)circles[i, 2]);
            HitTestResult r = ctrl.HitTestCircle(new Vector2(100f, 50f), (float)circles[i, 0], touch, (bool)circles[i, 3]);
            Expect("HitTestCircle row " + i, circles[i, 4], r.hit ? "hit " + r.dist + " " + r.hitInside : "miss");
        }
        // A 24 x 10 box centred on (100, 50): offsets from the centre.
        object[,] boxes = {
            { 12f, 5f, false, "hit 13 True" },
            { -12f, -5f, false, "hit 13 True" },
            { 12.01f, 0f, false, "miss" },
            { 0f, 5.01f, false, "miss" },
            { 17f, 0f, true, "hit 17 False" },
            { 17.01f, 0f, true, "miss" },
        };
        for (int i = 0; i < boxes.GetLength(0); ++i)
        {
            Vector2 touch = new Vector2(100f + (float)boxes[i, 0], 50f + (float)boxes[i, 1]);
            bool useBuffer = (bool)boxes[i, 2];
            HitTestResult box = ctrl.HitTestBox(new Vector2(100f, 50f), new Vector2(24f, 10f), touch, useBuffer);
            HitTestResult rect = ctrl.HitTestRect(new Rect(88f, 45f, 24f, 10f), touch, useBuffer);
            Expect("HitTestBox row " + i, boxes[i, 3], box.hit ? "hit " + box.dist + " " + box.hitInside : "miss");
            Expect("HitTestRect row " + i, boxes[i, 3], rect.hit ? "hit " + rect.dist + " " + rect.hitInside : "miss");
        }
        ctrl.fingerBufferRadPx = buffer;
    }

    static void Assignment(TXController ctrl, StringBuilder log)
    {
        HitGeometry(ctrl);
        ProbeZone a = new ProbeZone("A", new Rect(0, 0, 100, 100), log);
        ProbeZone b = new ProbeZone("B", new Rect(50, 0, 100, 100), log);
        Setup(ctrl, log, null, new TXZone[] { a, b });
        Expect("controls are initialised", "True True", a.joy == ctrl && b.joy == ctrl ? "True True" : "not bound");
        Expect("the nearer centre takes the touch", "A start 3;", Assign(ctrl, log, 60, 50));
        Expect("the nearer centre takes the touch, the other way", "B start 3;", Assign(ctrl, log, 95, 50));
        b.area = a.area;
        Expect("an equal tie goes to the earlier control", "A start 3;", Assign(ctrl, log, 40, 50));
        b.hitDistScale = 0.5f;
        Expect("the distance scale ranks equal priorities", "B start 3;", Assign(ctrl, log, 40, 50));
        b.hitDistScale = 1f;
        a.hitDistScale = 2f;
        Expect("the earlier control's distance scale counts too", "B start 3;", Assign(ctrl, log, 40, 50));
        a.hitDistScale = 1f;

        // Inside the shape beats only within the finger buffer, even farther away.
        a.area = new Rect(0, 0, 100, 100);
        b.area = new Rect(105, 0, 400, 100);
        Expect("inside beats the finger buffer", "B start 3;", Assign(ctrl, log, 106, 50));
        b.hitTests = 0;
        Expect("outside every finger buffer nothing starts", "", Assign(ctrl, log, 900, 900));
        Expect("a miss is tested once when nothing shares", 1, b.hitTests);

        // A higher priority wins over a nearer hit.
        ProbeZone near = new ProbeZone("Near", new Rect(0, 0, 100, 100), log);
        ProbeZone far = new ProbeZone("Far", new Rect(0, 0, 400, 400), log);
        far.prio = 1;
        Setup(ctrl, log, null, new TXZone[] { near, far });
        Expect("priority over distance", "Far start 3;", Assign(ctrl, log, 50, 50));
        near.prio = 2;
        far.hitTests = 0;
        Expect("a lower priority is not even tested", "Near start 3; 0", Assign(ctrl, log, 50, 50) + " " + far.hitTests);

        // Masks and a disabled controller start nothing.
        near.prio = 0;
        far.prio = 0;
        ctrl.AddMaskArea(new Rect(40, 40, 20, 20));
        Expect("a touch in a mask area starts nothing", "", Assign(ctrl, log, 50, 50));
        Expect("a touch beside a mask area starts", "Near start 3;", Assign(ctrl, log, 30, 30));
        ctrl.ResetMaskAreas();
        log.Length = 0;
        ctrl.DisableController();
        Expect("disabling drops every touch", "Near release;Far release;", log.ToString());
        Expect("a disabled controller starts nothing", "", Assign(ctrl, log, 50, 50));
        Expect("ControllerEnabled while disabled", false, ctrl.ControllerEnabled());
        ctrl.EnableController();
        Expect("an enabled controller starts again", "Near start 3;", Assign(ctrl, log, 50, 50));

        // A shared touch goes on to the controls that accept shared touches.
        ProbeZone first = new ProbeZone("First", new Rect(0, 0, 100, 100), log);
        ProbeZone second = new ProbeZone("Second", new Rect(0, 0, 300, 300), log);
        first.startResult = EventResult.SHARED;
        second.acceptSharedTouches = true;
        Setup(ctrl, log, null, new TXZone[] { first, second });
        Expect("a shared touch is passed on", "First start 3;Second start 3;", Assign(ctrl, log, 50, 50));
        second.startResult = EventResult.SHARED;
        string starts = Assign(ctrl, log, 50, 50);
        Expect("eight passes at most", "1 7", CountStarts(starts, "First") + " " + CountStarts(starts, "Second"));
        second.hitTests = 0;
        string missed = Assign(ctrl, log, 900, 900);
        Expect("a touch hitting nothing still runs every pass", "8 ", second.hitTests + " " + missed);

        // EndTouch: every other control ends the touch, not cancelled.
        log.Length = 0;
        ctrl.EndTouch(4, first);
        ctrl.EndTouch(-1, null);
        Expect("EndTouch skips the given control", "Second end 4;", log.ToString());
    }

    static int CountStarts(string log, string name)
    {
        int n = 0;
        foreach (string entry in log.Split(';'))
            if (entry == name + " start 3")
                ++n;
        return n;
    }

    static void Frame(TXController ctrl, StringBuilder log)
    {
        ProbeZone z = new ProbeZone("Z", new Rect(0, 0, 100, 100), log);
        Setup(ctrl, log, null, new TXZone[] { z });
        ctrl.PollController();
        Expect("the first poll after a layout drops touches", "Z release;", log.ToString());
        ctrl.LayoutChangeHandled();
        log.Length = 0;
        ctrl.PollController();
        Expect("a poll with nothing changed drops nothing", "", log.ToString());
        ctrl.screenWidth = 0;
        ctrl.PollController();
        Expect("a size change lays out again and drops touches", "Z release; True", log + " " + ctrl.LayoutChanged());
        Expect("the layout reads the screen", Screen.width, ctrl.screenWidth);
        Near("the finger buffer in pixels", Mathf.Max(1f, 0.8f * Dpcm * 0.5f), ctrl.fingerBufferRadPx);

        // Fades run on controller time; a restart goes on from the current alpha.
        ctrl.StartAlphaAnim(0.5f, 0f);
        Expect("a fade of no time sets the alpha at once", "0.5 False", ctrl.GetAlpha() + " " + ctrl.globalAlphaTimer.Enabled);
        ctrl.StartAlphaAnim(1f, 0f);
        ctrl.HideController(0.3f);
        for (int i = 0; i < 6; ++i)
            ctrl.UpdateController();
        float part = ctrl.GetAlpha();
        Expect("a fade runs part way", true, part > 0f && part < 1f);
        ctrl.SetContentDirtyFlag();
        ctrl.InitIfNeeded();
        Expect("re-initialising keeps a running fade", "True " + part, ctrl.globalAlphaTimer.Enabled + " " + ctrl.GetAlpha());
        ctrl.ShowController(0.3f);
        Expect("a restarted fade starts from the current alpha", part, ctrl.globalAlphaStart);
        for (int i = 0; i < 10000 && ctrl.globalAlphaTimer.Enabled; ++i)
            ctrl.UpdateController();
        Expect("a finished fade stops at its end", "1 False", ctrl.GetAlpha() + " " + ctrl.globalAlphaTimer.Enabled);
        Expect("the frame time stays above its floor", true, ctrl.deltaTime > 0.0001f);

        // Left-handed mode mirrors about the screen's centre line.
        float w = Screen.width;
        Expect("right-handed rectangles stay", new Rect(10, 20, 30, 40).ToString(),
               ctrl.RightHandToScreenRect(new Rect(10, 20, 30, 40)).ToString());
        ctrl.LayoutChangeHandled();
        ctrl.SetLeftHandedMode(true);
        Expect("left-handed mode asks for a layout", true, ctrl.layoutDirtyFlag);
        Expect("left-handed rectangles mirror", new Rect(w - 40, 20, 30, 40).ToString(),
               ctrl.RightHandToScreenRect(new Rect(10, 20, 30, 40)).ToString());
        Expect("left-handed points mirror", new Vector2(w - 10, 5).ToString(), ctrl.RightHandToScreen(new Vector2(10, 5)).ToString());
        ctrl.Layout();
        LayoutBox left = ctrl.layoutBoxes[8];
        Near("a mirrored box's region", w * 0.5f, left.availableScreenBox.xMin);
        Near("a mirrored box's positions", w - 0.5f * Dpcm, left.GetScreenPos(left.contentOfs).x);
        ctrl.SetLeftHandedMode(false);
        ctrl.Layout();

        // Distances set in centimetres stop at 0.3 of the smaller screen side.
        float limit = Mathf.Min(Screen.width, Screen.height) * 0.3f;
        float tapCm = ctrl.touchTapMaxDistCm, pinchCm = ctrl.pinchMinDistCm;
        ctrl.touchTapMaxDistCm = 1000;
        ctrl.pinchMinDistCm = 1000;
        ctrl.Layout();
        Near("a long tap distance stops at 0.3 of the smaller side", limit, ctrl.touchTapMaxDistPx);
        Near("so does the pinch distance", limit, ctrl.pinchMinDistPx);
        ctrl.touchTapMaxDistCm = tapCm;
        ctrl.pinchMinDistCm = pinchCm;
        ctrl.Layout();
    }

    static void Queries(TXController ctrl, StringBuilder log)
    {
        ProbeStick s1 = new ProbeStick { name = "Left", emulatedAxis = "Horizontal", axisValue = 0.25f };
        ProbeStick s2 = new ProbeStick { name = "Right", emulatedAxis = "Horizontal", axisValue = 0.5f, pressedKey = KeyCode.Space };
        ProbeZone z = new ProbeZone("Fire", new Rect(0, 0, 10, 10), log);
        z.emulatedKey = KeyCode.F;
        Setup(ctrl, log, new TXStick[] { s1, s2 }, new TXZone[] { z });
        bool supported;
        Expect("two sticks' axes add up", "0.75 True", ctrl.GetAxisEx("Horizontal", out supported) + " " + supported);
        Expect("an axis nobody emulates", "0 False", ctrl.GetAxisEx("Vertical", out supported) + " " + supported);
        Expect("a stick's key counts without being claimed", "True False", ctrl.GetKeyEx(KeyCode.Space, out supported) + " " + supported);
        Expect("a claimed key that is up", "False True", ctrl.GetKeyEx(KeyCode.F, out supported) + " " + supported);
        ctrl.GetMouseButton(3);
        Expect("mouse button 3 asks for no key", KeyCode.None, z.lastAskedKey);
        ctrl.GetMouseButton(1);
        Expect("mouse button 1 asks for its key", KeyCode.Mouse1, z.lastAskedKey);

        TXStick blank = ctrl.GetStick(-1);
        Expect("the blank stick's name", "BlankStick", blank.name);
        Expect("the blank stick is made once", true, object.ReferenceEquals(blank, ctrl.GetStick("unknown")));
        Expect("the blank zone's name", "BlankZone", ctrl.GetZone(7).name);
        Expect("GetStickOrNull of an unknown name", null, ctrl.GetStickOrNull("unknown"));
        Expect("GetZoneOrNull of an unknown id", null, ctrl.GetZoneOrNull(1));
        Expect("names compare ignoring case", true, object.ReferenceEquals(s2, ctrl.GetStick("RIGHT")));
        Expect("the blank controls are not polled", 3, ctrl.GetControlCount());
        Expect("GetControl out of range", null, ctrl.GetControl(3));
    }

    static void Front(TXController ctrl, StringBuilder log)
    {
        ProbeZone z = new ProbeZone("Pad", new Rect(0, 0, 10, 10), log);
        Setup(ctrl, log, null, new TXZone[] { z });
        TXController saved = TXInput.ctrl;

        for (int form = 0; form < 3; ++form)
        {
            // No controller, a disabled one, and one emulating nothing all fall through.
            TXInput.ctrl = form == 0 ? null : ctrl;
            ctrl.enabled = form != 1;
            string tag = form == 0 ? " (no controller)" : form == 1 ? " (disabled)" : " (emulating nothing)";
            Expect("ControllerActive" + tag, form == 2, TXInput.ControllerActive());
            Expect("GetAxis falls through" + tag, Input.GetAxis("Horizontal"), TXInput.GetAxis("Horizontal"));
            Expect("GetButton falls through" + tag, Input.GetButton("Fire1"), TXInput.GetButton("Fire1"));
            Expect("an unknown button reads false" + tag, false, TXInput.GetButtonDown("No Such Button"));
            Expect("an unknown axis reads 0" + tag, 0f, TXInput.GetAxisRaw("No Such Axis"));
            Throws<ArgumentException>("an invalid key code reaches the caller" + tag, () => TXInput.GetKey((KeyCode)9999));
            if (form < 2)
            {
                Throws<ArgumentException>("an invalid mouse button reaches the caller" + tag, () => TXInput.GetMouseButton(7));
                Expect("mousePosition" + tag, Input.mousePosition, TXInput.mousePosition);
            }
        }
        ctrl.enabled = true;
        Expect("mouse buttons never fall through", false, TXInput.GetMouseButtonUp(7));
        ctrl.SetInternalMousePos(new Vector2(12, 30), true);
        Expect("the emulated mouse position", new Vector3(12, Screen.height - 30, 0), TXInput.mousePosition);

        // An emulated key or axis hides the engine's answer, even when it reads nothing.
        z.emulatedKey = (KeyCode)9999;
        Expect("an emulated key hides the engine", false, TXInput.GetKey((KeyCode)9999));
        z.emulatedAxis = "No Such Axis";
        z.axisValue = 0.5f;
        Expect("an emulated axis", 0.5f, TXInput.GetAxis("No Such Axis"));
        // A desktop (keyboard and mouse) scales by the screen's width, a touch
        // device by the drag's physical length.
        bool touchDevice = SystemInfo.deviceType == DeviceType.Handheld;
        Expect("the controller's device check follows the device type", touchDevice, TXController.IsSupported());
        int width = Screen.currentResolution.width;
        Near(touchDevice ? "GetAxisPx on a touch device" : "GetAxisPx on a desktop",
             touchDevice ? 0.5f / (TXController.GetActualDPI() * 2f) * 192f : 0.5f * (192f / width),
             TXInput.GetAxisPx("No Such Axis", 192f, 2f));
        log.Length = 0;
        TXInput.ResetInputAxes();
        Expect("ResetInputAxes drops the controls' touches", "Pad release;", log.ToString());
        TXInput.ctrl = saved;
    }

    static void NullEntries(TXController ctrl, StringBuilder log)
    {
        ProbeStick s = new ProbeStick { name = "Only", emulatedAxis = "Vertical", axisValue = 1f };
        ProbeZone z = new ProbeZone("Zone", new Rect(0, 0, 10, 10), log);
        z.layoutBoxId = 40;
        LayoutBox[] boxes = new LayoutBox[TXController.LayoutBoxCount];
        boxes[0] = new LayoutBox("Mine", 0f, 0f, 1f, 1f, LayoutAnchor.MID_CENTER);
        ctrl.layoutBoxes = boxes;
        Setup(ctrl, log, new TXStick[] { null, s }, new TXZone[] { z, null });
        Expect("null entries are not polled", 2, ctrl.GetControlCount());
        bool supported;
        Expect("queries pass over null entries", "1 True", ctrl.GetAxisEx("Vertical", out supported) + " " + supported);
        Expect("keys pass over null entries", false, ctrl.GetKeyDown(KeyCode.A));
        Expect("lookups pass over null entries", 1, ctrl.GetStickId("only"));
        Expect("a stored first box is kept", "Mine", ctrl.layoutBoxes[0].name);
        Expect("a hole in the stored boxes takes the preset", "Bottom-Right-Quarter", ctrl.layoutBoxes[5].name);
        Expect("user boxes are numbered", "User09 User15", ctrl.layoutBoxes[9].name + " " + ctrl.layoutBoxes[15].name);
        Expect("a control naming no box is laid out in box 0", true, object.ReferenceEquals(ctrl.layoutBoxes[0], z.laidOutIn));
        Expect("every box is bound to the controller", true, ctrl.layoutBoxes[12].joy == ctrl);

        ctrl.layoutBoxes = new LayoutBox[3];
        ctrl.ResetLayoutBoxes();
        Expect("a stored layout of the wrong size takes the presets", "16 Full-Screen Top-Left-Quarter",
               ctrl.layoutBoxes.Length + " " + ctrl.layoutBoxes[0].name + " " + ctrl.layoutBoxes[8].name);
    }
}
