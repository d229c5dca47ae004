using System;
using VantuEngine;

// The script side of the touch-control benchmarks: the game's controls at
// work, and plain loops over arrays doing the same work for comparison.
// The controller is a plain script object here (no game object): its frame
// is driven the way its poll drives it, with the touches the loop moves.
public static class TouchControlLoops
{
    const int Angles = 1000000;
    static float[] s_Angles;

    static TXController s_FrameCtrl;
    static TouchableControl[] s_FrameControls;
    static Vector2[] s_TouchStart;
    static int[] s_TouchIds;
    static int s_Frame;

    static TXController s_AssignCtrl;
    static Vector2[] s_NewTouches;

    // Peer arrays of the assignment: kind (0 circle, 1 box), centre, radius or half size, priority.
    static float[] s_Cx, s_Cy, s_Hx, s_Hy;
    static int[] s_Kind, s_Prio, s_Held, s_Capacity;

    static TXController NewController()
    {
        TXController ctrl = new TXController();
        ctrl.automaticMode = false;
        return ctrl;
    }

    static void Place(TXController ctrl)
    {
        ctrl.InitController();
        // A test process has no screen: the pixel thresholds are set as a 160 dpi phone's.
        ctrl.fingerBufferRadPx = 25f;
        ctrl.touchTapMaxDistPx = 31.5f;
        ctrl.pinchMinDistPx = 31.5f;
        ctrl.twistSafeFingerDistPx = 63f;
    }

    // A finger's walk over a stick: the angle changes by a few degrees at a time.
    static float[] AngleWalk()
    {
        if (s_Angles != null)
            return s_Angles;
        s_Angles = new float[Angles];
        uint seed = 12345u;
        float a = 0f;
        for (int i = 0; i < Angles; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            a += ((seed >> 8) & 0xffff) / 65535f * 30f - 15f;
            if (a > 720f || a < -720f)
                a = 0f;
            s_Angles[i] = a;
        }
        return s_Angles;
    }

    // The eight-way direction of each angle with the stick's magnet.
    public static int DirCodesOurs(int count)
    {
        float[] angles = AngleWalk();
        float limit = 10f + 22.5f;
        StickDir last = StickDir.U;
        int sum = 0;
        for (int i = 0; i < count; ++i)
        {
            float a = angles[i % Angles];
            if (Math.Abs(Mathf.DeltaAngle(TXStick.GetDirCodeAngle(last), a)) > limit)
                last = TXStick.GetDirCodeFromAngle(a, true);
            sum += (int)last;
        }
        return sum;
    }

    // The same sectors and magnet computed by division.
    public static int DirCodesPeer(int count)
    {
        float[] angles = AngleWalk();
        float limit = 10f + 22.5f;
        int last = 1;
        int sum = 0;
        for (int i = 0; i < count; ++i)
        {
            float a = angles[i % Angles];
            float d = a - (last - 1) * 45f;
            d -= 360f * (float)Math.Floor(d / 360f);
            if (d > 180f)
                d -= 360f;
            if (Math.Abs(d) > limit)
            {
                float x = a + 22.5f;
                x -= 360f * (float)Math.Floor(x / 360f);
                int sector = (int)(x / 45f);
                last = sector >= 8 ? 1 : sector + 1;
            }
            sum += last;
        }
        return sum;
    }

    // Four sticks and eight zones, with one finger on each stick and two on each zone.
    static void SetUpFrame()
    {
        if (s_FrameCtrl != null)
            return;
        TXController ctrl = NewController();
        TXStick[] sticks = new TXStick[4];
        TXZone[] zones = new TXZone[8];
        for (int i = 0; i < sticks.Length; ++i)
        {
            sticks[i] = new TXStick();
            sticks[i].enableGetAxis = true;
            sticks[i].axisHorzName = "Horizontal";
            sticks[i].axisVertName = "Vertical";
        }
        for (int i = 0; i < zones.Length; ++i)
        {
            zones[i] = new TXZone();
            zones[i].shape = ControlShape.RECT;
            zones[i].enableSecondFinger = true;
            zones[i].emulateMouse = i == 0;
            zones[i].hitDistScale = 1f;
        }
        ctrl.sticks = sticks;
        ctrl.touchZones = zones;
        Place(ctrl);
        for (int i = 0; i < sticks.Length; ++i)
            sticks[i].SetRect(new Rect(40 + i * 150, 900, 120, 120));
        for (int i = 0; i < zones.Length; ++i)
            zones[i].SetRect(new Rect(20 + (i % 4) * 150, 100 + (i / 4) * 300, 140, 240));

        s_TouchStart = new Vector2[20];
        s_TouchIds = new int[20];
        for (int i = 0; i < 4; ++i)
            s_TouchStart[i] = new Vector2(100 + i * 150, 960);
        for (int i = 0; i < 8; ++i)
        {
            s_TouchStart[4 + 2 * i] = new Vector2(60 + (i % 4) * 150, 180 + (i / 4) * 300);
            s_TouchStart[5 + 2 * i] = new Vector2(120 + (i % 4) * 150, 260 + (i / 4) * 300);
        }
        for (int i = 0; i < s_TouchIds.Length; ++i)
        {
            s_TouchIds[i] = i;
            ctrl.AssignNewTouch(i, s_TouchStart[i]);
        }
        s_FrameControls = ctrl.touchables.ToArray();
        s_FrameCtrl = ctrl;
    }

    // Frames of the controller: every control's poll with all touches moved,
    // then the controller's update of every control.
    public static int Frames(int count)
    {
        SetUpFrame();
        TXController ctrl = s_FrameCtrl;
        TouchableControl[] controls = s_FrameControls;
        int pressed = 0;
        for (int f = 0; f < count; ++f)
        {
            ++s_Frame;
            float phase = (s_Frame % 120) * 0.05235988f;
            float dx = (float)Math.Cos(phase) * 20f, dy = (float)Math.Sin(phase) * 20f;
            for (int c = 0; c < controls.Length; ++c)
                controls[c].OnPrePoll();
            for (int t = 0; t < s_TouchIds.Length; ++t)
            {
                // The second finger of each zone circles the other way: pinches and twists.
                Vector2 p = s_TouchStart[t];
                p.x += (t & 1) == 0 ? dx : -dx;
                p.y += dy;
                for (int c = 0; c < controls.Length; ++c)
                    controls[c].OnTouchMove(s_TouchIds[t], p);
            }
            for (int c = 0; c < controls.Length; ++c)
                controls[c].OnPostPoll();
            ctrl.UpdateControllerInternal();
            if (ctrl.GetAxis("Horizontal") != 0f)
                ++pressed;
        }
        return pressed;
    }

    // Collections of the youngest generation over frames after the first.
    public static int FrameCollections(int count)
    {
        Frames(1);
        int before = GC.CollectionCount(0);
        Frames(count);
        return GC.CollectionCount(0) - before;
    }

    // Sixteen controls on a 4 x 4 grid of 150-pixel cells: sticks (radius
    // 60) and box zones (120 x 100) alternating, the lower half given a
    // higher priority. Control i's centre, half size and priority go to the
    // arrays when they are given.
    static TXController NewGridController(float[] cxs, float[] cys, float[] hxs, float[] hys, int[] prios)
    {
        TXController ctrl = NewController();
        TXStick[] sticks = new TXStick[8];
        TXZone[] zones = new TXZone[8];
        float[] cx = new float[16], cy = new float[16], hx = new float[16], hy = new float[16];
        for (int i = 0; i < 16; ++i)
        {
            int cell = i < 8 ? i * 2 + ((i / 4) & 1) : (i - 8) * 2 + 1 - (((i - 8) / 4) & 1);
            cx[i] = 75 + (cell % 4) * 150;
            cy[i] = 75 + (cell / 4) * 150;
            int prio = cell >= 8 ? 1 : 0;
            if (prios != null)
                prios[i] = prio;
            if (i < 8)
            {
                TXStick s = new TXStick();
                s.prio = prio;
                s.hitDistScale = 1f;
                sticks[i] = s;
                hx[i] = hy[i] = 60f;
            }
            else
            {
                TXZone z = new TXZone();
                z.shape = ControlShape.RECT;
                z.prio = prio;
                z.hitDistScale = 1f;
                zones[i - 8] = z;
                hx[i] = 60f;
                hy[i] = 50f;
            }
        }
        ctrl.sticks = sticks;
        ctrl.touchZones = zones;
        Place(ctrl);
        for (int i = 0; i < 16; ++i)
        {
            Rect r = new Rect(cx[i] - hx[i], cy[i] - hy[i], 2 * hx[i], 2 * hy[i]);
            if (i < 8)
                sticks[i].SetRect(r);
            else
                zones[i - 8].SetRect(r);
        }
        if (cxs != null)
        {
            Array.Copy(cx, cxs, 16);
            Array.Copy(cy, cys, 16);
            Array.Copy(hx, hxs, 16);
            Array.Copy(hy, hys, 16);
        }
        return ctrl;
    }

    // Ten new touches, some between cells, one outside.
    static readonly Vector2[] s_GridTouches = new Vector2[] {
        new Vector2(75, 75), new Vector2(150, 80), new Vector2(230, 240), new Vector2(400, 300),
        new Vector2(520, 520), new Vector2(300, 450), new Vector2(80, 560), new Vector2(900, 900),
        new Vector2(375, 80), new Vector2(450, 370)
    };

    static void SetUpAssignment()
    {
        if (s_AssignCtrl != null)
            return;
        s_Cx = new float[16];
        s_Cy = new float[16];
        s_Hx = new float[16];
        s_Hy = new float[16];
        s_Prio = new int[16];
        s_Kind = new int[16];
        s_Held = new int[16];
        s_Capacity = new int[16];
        for (int i = 0; i < 16; ++i)
        {
            s_Kind[i] = i < 8 ? 0 : 1;
            s_Capacity[i] = 1;
        }
        s_NewTouches = s_GridTouches;
        s_AssignCtrl = NewGridController(s_Cx, s_Cy, s_Hx, s_Hy, s_Prio);
    }

    static TXController s_GridFrameCtrl;
    static int s_GridFrame;

    // The controller's frame on the grid under ten fingers, five of them new:
    // fingers 0-4 stay down and move, five new ones land on the other five
    // places and lift again in the next frame, as the poll hands them on,
    // then the controller's update of every control.
    public static int GridFrames(int count)
    {
        if (s_GridFrameCtrl == null)
        {
            s_GridFrameCtrl = NewGridController(null, null, null, null, null);
            for (int t = 0; t < 5; ++t)
                s_GridFrameCtrl.AssignNewTouch(t, s_GridTouches[t]);
        }
        TXController ctrl = s_GridFrameCtrl;
        System.Collections.Generic.List<TouchableControl> controls = ctrl.touchables;
        int pressed = 0;
        for (int f = 0; f < count; ++f)
        {
            ++s_GridFrame;
            int fresh = 100 + (s_GridFrame & 1) * 5, lifted = 105 - (s_GridFrame & 1) * 5;
            float wobble = (s_GridFrame & 7) - 4f;
            for (int c = 0; c < controls.Count; ++c)
                controls[c].OnPrePoll();
            for (int t = 0; t < 5; ++t)
            {
                Vector2 p = s_GridTouches[t];
                p.x += wobble;
                for (int c = 0; c < controls.Count; ++c)
                    controls[c].OnTouchMove(t, p);
                for (int c = 0; c < controls.Count; ++c)
                    controls[c].OnTouchEnd(lifted + t, false);
                ctrl.AssignNewTouch(fresh + t, s_GridTouches[5 + t]);
            }
            for (int c = 0; c < controls.Count; ++c)
                controls[c].OnPostPoll();
            ctrl.UpdateControllerInternal();
            for (int i = 0; i < ctrl.sticks.Length; ++i)
                pressed += ctrl.sticks[i].Pressed() ? 1 : 0;
        }
        return pressed;
    }

    // Bytes the live managed heap grew by over frames after the first, each
    // reading after a full collection (the collector's used size between
    // collections moves by whole blocks without any allocation).
    public static int GridFrameHeapGrowth(int count)
    {
        GridFrames(1);
        long before = GC.GetTotalMemory(true);
        GridFrames(count);
        return (int)(GC.GetTotalMemory(true) - before);
    }

    public static int GridFrameCollections(int count)
    {
        GridFrames(1);
        int before = GC.CollectionCount(0);
        GridFrames(count);
        return GC.CollectionCount(0) - before;
    }

    // Ten new touches handed out by the controller, then dropped.
    public static int AssignOurs(int count)
    {
        SetUpAssignment();
        TXController ctrl = s_AssignCtrl;
        int taken = 0;
        for (int n = 0; n < count; ++n)
        {
            for (int t = 0; t < s_NewTouches.Length; ++t)
                ctrl.AssignNewTouch(t, s_NewTouches[t]);
            for (int i = 0; i < ctrl.sticks.Length; ++i)
                taken += ctrl.sticks[i].touchId >= 0 ? 1 : 0;
            ctrl.ReleaseTouches();
        }
        return taken;
    }

    // The same hit tests and ranking as one loop over arrays.
    public static int AssignPeer(int count)
    {
        SetUpAssignment();
        float b = s_AssignCtrl.fingerBufferRadPx;
        int taken = 0;
        for (int n = 0; n < count; ++n)
        {
            for (int t = 0; t < s_NewTouches.Length; ++t)
            {
                float px = s_NewTouches[t].x, py = s_NewTouches[t].y;
                int best = -1, bestPrio = 0;
                bool bestInside = false;
                float bestDist = 1f;
                for (int i = 0; i < 16; ++i)
                {
                    if (best >= 0 && s_Prio[i] < bestPrio)
                        continue;
                    if (s_Held[i] >= s_Capacity[i])
                        continue;
                    float dx = px - s_Cx[i], dy = py - s_Cy[i], dist;
                    bool inside;
                    if (s_Kind[i] == 0)
                    {
                        dist = (float)Math.Sqrt(dx * dx + dy * dy);
                        if (dist > s_Hx[i] + b)
                            continue;
                        inside = dist <= s_Hx[i];
                    }
                    else
                    {
                        dx = Math.Abs(dx);
                        dy = Math.Abs(dy);
                        if (dx > b + s_Hx[i] || dy > b + s_Hy[i])
                            continue;
                        dist = (float)Math.Sqrt(dx * dx + dy * dy);
                        inside = dx <= s_Hx[i] && dy <= s_Hy[i];
                    }
                    int prio = s_Prio[i];
                    // Priorities below the best are skipped above, and every distance scale is 1.
                    bool closer = best < 0 || prio > bestPrio || (inside && !bestInside) || dist < bestDist;
                    if (!closer)
                        continue;
                    best = i;
                    bestPrio = prio;
                    bestInside = inside;
                    bestDist = dist;
                }
                if (best >= 0)
                    ++s_Held[best];
            }
            for (int i = 0; i < 8; ++i)
                taken += s_Held[i];
            for (int i = 0; i < 16; ++i)
                s_Held[i] = 0;
        }
        return taken;
    }
}
