using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using VantuEngine;

// Runs the on-screen controls of one screen: lays them out in centimetres
// inside the layout boxes, hands every new touch to the control that wins the
// hit test, drives their frame and their drawing, and answers the game's key,
// button and axis queries on their behalf (through TXInput).
public class TXController : ScriptBehaviour
{
    public const int MaxAssignmentPasses = 8;
    public const int LayoutBoxCount = 16;
    public const float FallbackDpi = 96f;

    public bool automaticMode = true;
    public bool manualGui = false;
    public bool autoActivate = true;
    public bool disableWhenNoTouchScreen = false;
    public int guiDepth = 10;
    public int guiPressedOfs = 10;
    public float fingerBufferCm = 0.8f;
    public float fingerBufferRadPx = 10f;
    public float stickMagnetAngleMargin = 10f;
    public float stickDigitalEnterThresh = 0.5f;
    public float stickDigitalLeaveThresh = 0.4f;
    public float touchTapMaxTime = 0.13333334f;
    public float doubleTapMaxGapTime = 0.33333334f;
    public float strictMultiFingerMaxTime = 0.2f;
    public float velPreserveTime = 0.1f;
    public float touchTapMaxDistCm = 0.5f;
    public float twistThresh = 5.0f;
    public float pinchMinDistCm = 0.5f;
    public float twistSafeFingerDistCm = 1.0f;
    public float curTime = 0f;
    public float deltaTime = 0.016666668f;
    public float invDeltaTime = 60f;
    public float lastRealTime = 0f;
    public bool initialized = false;
    public TXStick[] sticks;
    public TXZone[] touchZones;
    public LayoutBox[] layoutBoxes;
    [NonSerialized] public TXStick blankStick;
    [NonSerialized] public TXZone blankZone;
    [NonSerialized] public List<TouchableControl> touchables;
    public List<Rect> maskAreas;
    public bool layoutDirtyFlag = false;
    public bool contentDirtyFlag = false;
    public bool releaseTouchesFlag = false;
    public float pressAnimDuration = 0.1f;
    public float releaseAnimDuration = 0.3f;
    public float disableAnimDuration = 0.3f;
    public float enableAnimDuration = 0.3f;
    public float cancelAnimDuration = 0.3f;
    public float showAnimDuration = 0.3f;
    public float hideAnimDuration = 0.3f;
    public float releasedZoneScale = 1.0f;
    public float pressedZoneScale = 1.1f;
    public float disabledZoneScale = 1.0f;
    public float releasedStickHatScale = 0.75f;
    public float pressedStickHatScale = 0.9f;
    public float disabledStickHatScale = 0.75f;
    public float releasedStickBaseScale = 1.0f;
    public float pressedStickBaseScale = 0.9f;
    public float disabledStickBaseScale = 1.0f;
    public Color defaultPressedZoneColor = new Color(1f, 1f, 1f, 1f);
    public Color defaultReleasedZoneColor = new Color(1f, 1f, 1f, 0.75f);
    public Color defaultDisabledZoneColor = new Color(0.5f, 0.5f, 0.5f, 0.35f);
    public Color defaultPressedStickHatColor = new Color(1f, 1f, 1f, 1f);
    public Color defaultReleasedStickHatColor = new Color(1f, 1f, 1f, 0.75f);
    public Color defaultDisabledStickHatColor = new Color(0.5f, 0.5f, 0.5f, 0.35f);
    public Color defaultPressedStickBaseColor = new Color(1f, 1f, 1f, 1f);
    public Color defaultReleasedStickBaseColor = new Color(1f, 1f, 1f, 0.75f);
    public Color defaultDisabledStickBaseColor = new Color(0.5f, 0.5f, 0.5f, 0.35f);
    public float globalAlpha = 1.0f;
    public float globalAlphaStart = 0f;
    public float globalAlphaEnd = 0f;
    public AnimTimer globalAlphaTimer;
    public int screenWidth = 0;
    public int screenHeight = 0;
    public bool disableAll = false;
    public bool leftHandedMode = false;
    // Settings of the editor preview: stored with the layout, read by nothing here.
    public KeyCode previewSecondTouchDragKey = KeyCode.LeftShift;
    public KeyCode previewSecondTouchPinchKey = KeyCode.LeftControl;
    public KeyCode previewSecondTouchTwistKey = KeyCode.LeftAlt;
    public bool previewDrawTouches = true;
    public bool previewDrawLayoutBoxes = true;
    public bool previewDrawAreas = true;
    public Texture2D previewTouchSprite;
    public Texture2D previewSecondTouchSprite;
    public Color previewFirstTouchNormalColor = new Color(1f, 1f, 0.6f, 0.3f);
    public Color previewFirstTouchActiveColor = new Color(1f, 1f, 0f, 0.7f);
    public Color previewSecondTouchNormalColor = new Color(1f, 1f, 1f, 0.3f);
    public Color previewSecondTouchActiveColor = new Color(1f, 0f, 0f, 0.6f);
    public Texture2D defaultZoneImg;
    public Texture2D defaultStickHatImg;
    public Texture2D defaultStickBaseImg;
    public Texture2D previewCircleImg;
    public Texture2D previewRectImg;
    public bool previewScreenOn = false;
    public bool previewScreenPortrait = false;
    public bool previewScreenShrink = true;
    public Vector2 previewScreenPan = new Vector2(0.5f, 0.5f);
    public int previewScreenDpi = 250;
    public ScreenEmuMode previewScreenMode = ScreenEmuMode.EXPAND;
    public int previewScreenHorzRes = 1024;
    public int previewScreenVertRes = 640;
    public float monitorDiagonal = 15f;
    public Color previewScreenBorderColor = new Color(0f, 0f, 0f, 0.75f);
    public Color previewScreenBorderBadColor = new Color(0.5f, 0f, 0f, 0.75f);
    public RealWorldUnit rwUnit = RealWorldUnit.CM;
    public PreviewMode previewMode = PreviewMode.RELEASED;
    public bool firstPostPollUpdate = false;
    public bool customLayoutNeedsRebuild = false;
    public Vector2 emuMousePos;
    public int version = 0;
    public float twistSafeFingerDistPx = 10f;
    public float pinchMinDistPx = 10f;
    public float touchTapMaxDistPx = 10f;
    public double editorLastSafetyUpdateTime = 0.0;

    // Controls already told that their layout box does not exist, so the
    // error is given once rather than at every layout pass.
    List<TouchableControl> m_ReportedBadBoxes;

    // Script messages.

    void Awake()
    {
        InitIfNeeded();
        if (disableWhenNoTouchScreen && !IsSupported())
            enabled = false;
    }

    void OnEnable()
    {
        InitIfNeeded();
        ResetLayoutBoxes();
    }

    void Start()
    {
        if (automaticMode && !initialized)
            InitController();
        if (autoActivate)
            TXInput.ctrl = this;
    }

    void Update()
    {
        InitIfNeeded();
        if (automaticMode)
        {
            PollControllerInternal();
            UpdateControllerInternal();
        }
    }

    void OnGUI()
    {
        if (automaticMode && !manualGui)
            DrawControllerGUIInternal();
    }

    void OnApplicationPause(bool pause)
    {
        releaseTouchesFlag = true;
    }

    void OnDestroy()
    {
        if (TXInput.ctrl == this)
            TXInput.ctrl = null;
    }

    // Frame control.

    public void InitIfNeeded()
    {
        if (!initialized || contentDirtyFlag)
            InitController();
    }

    public void InitController()
    {
        contentDirtyFlag = false;
        firstPostPollUpdate = true;
        curTime = 0f;
        deltaTime = 0.016666668f;
        invDeltaTime = 1f / deltaTime;
        lastRealTime = Time.realtimeSinceStartup;
        emuMousePos = new Vector2(Screen.width * 0.5f, Screen.height * 0.5f);
        if (sticks == null)
            sticks = new TXStick[0];
        if (touchZones == null)
            touchZones = new TXZone[0];
        if (touchables == null)
            touchables = new List<TouchableControl>(16);
        touchables.Clear();
        for (int i = 0; i < sticks.Length; ++i)
            if (sticks[i] != null)
                touchables.Add(sticks[i]);
        for (int i = 0; i < touchZones.Length; ++i)
            if (touchZones[i] != null)
                touchables.Add(touchZones[i]);
        if (m_ReportedBadBoxes != null)
            m_ReportedBadBoxes.Clear();
        for (int i = 0; i < touchables.Count; ++i)
        {
            touchables[i].Init(this);
            if (!touchables[i].handOutPathFound)
                FindHandOutPath(touchables[i]);
        }
        // A later re-initialisation keeps a running fade.
        if (!initialized)
        {
            globalAlphaTimer.Reset(0f);
            globalAlpha = globalAlphaStart = globalAlphaEnd = 1f;
        }
        Layout();
        initialized = true;
    }

    public void PollController()
    {
        if (!automaticMode)
            PollControllerInternal();
    }

    public void UpdateController()
    {
        if (!automaticMode)
            UpdateControllerInternal();
    }

    public void DrawControllerGUI()
    {
        if (!automaticMode || manualGui)
            DrawControllerGUIInternal();
    }

    public void PollControllerInternal()
    {
        firstPostPollUpdate = true;
        LayoutIfDirty();
        if (touchables == null)
            return;
        for (int i = 0; i < touchables.Count; ++i)
            touchables[i].OnPrePoll();
        if (releaseTouchesFlag)
        {
            for (int i = 0; i < touchables.Count; ++i)
                touchables[i].ReleaseTouches();
            releaseTouchesFlag = false;
        }
        int count = Input.touchCount;
        float height = Screen.height;
        for (int i = 0; i < count; ++i)
        {
            Touch t = Input.GetTouch(i);
            Vector2 pos = new Vector2(t.position.x, height - t.position.y);
            int id = t.fingerId;
            switch (t.phase)
            {
            case TouchPhase.Began:
                AssignNewTouch(id, pos);
                break;
            case TouchPhase.Moved:
            case TouchPhase.Stationary:
                for (int c = 0; c < touchables.Count; ++c)
                    touchables[c].OnTouchMove(id, pos);
                break;
            case TouchPhase.Ended:
            case TouchPhase.Canceled:
                // Controls cannot tell a cancelled touch from an ended one.
                for (int c = 0; c < touchables.Count; ++c)
                    touchables[c].OnTouchEnd(id, false);
                break;
            }
        }
        for (int i = 0; i < touchables.Count; ++i)
            touchables[i].OnPostPoll();
    }

    // Hands a new touch (GUI position) to the control that wins the hit test;
    // a control that shares it lets the next pass offer it to the controls
    // that accept shared touches.
    //
    // The runtime inlines neither a virtual call nor a method returning a
    // value type, so a call of HitTest per control and pass costs more than
    // the test itself. The built-in sticks and zones, in their common states,
    // are tested here on their fields, with the same rules and arithmetic as
    // their HitTest; every other control, and those states, go through
    // HitTest. The ranking is HitTestResult's, on the winner so far.
    public void AssignNewTouch(int touchId, Vector2 pos)
    {
        if (maskAreas != null)
            for (int i = 0; i < maskAreas.Count; ++i)
                if (maskAreas[i].Contains(pos))
                    return;
        if (disableAll || touchables == null)
            return;
        List<TouchableControl> controls = touchables;
        for (int pass = 0; pass < MaxAssignmentPasses; ++pass)
        {
            TouchableControl best = null;
            // The winner so far; before any hit, what a miss holds.
            float bestDist = 1f, bestScale = 1f;
            int bestPrio = 0;
            bool bestInside = false;
            bool anyShares = false;
            for (int i = 0; i < controls.Count; ++i)
            {
                TouchableControl c = controls[i];
                bool shares = c.acceptSharedTouches;
                anyShares |= shares;
                if (pass > 0 && !shares)
                    continue;
                if (best != null && c.prio < bestPrio)
                    continue;
                if (!c.handOutPathFound)
                    FindHandOutPath(c);
                float dist;
                bool inside;
                int prio;
                float scale;
                TXStick s = c.handOutStick;
                TXZone z = c.handOutZone;
                if (s != null)
                {
                    if (!s.dynamicMode)
                    {
                        if (s.touchId >= 0 || !s.enabled || !s.visible)
                            continue;
                        float rad = s.radPx;
                        if (!CircleHit(pos.x - s.posPx.x, pos.y - s.posPx.y, rad + s.joy.fingerBufferRadPx, out dist))
                            continue;
                        inside = dist <= rad;
                        prio = s.prio;
                        scale = s.hitDistScale;
                        goto Rank;
                    }
                }
                else if (z != null)
                {
                    if (!z.enabled || !z.visible)
                        continue;
                    Finger a = z.fingerA, b = z.fingerB;
                    if (a.touchId >= 0)
                    {
                        if (!z.enableSecondFinger || b.touchId >= 0)
                            continue;
                        if (z.strictTwoFingerStart && !a.pollTouched &&
                            !(z.joy.curTime - a.startTime <= z.joy.strictMultiFingerMaxTime))
                            continue;
                    }
                    if (touchId == a.touchId || touchId == b.touchId)
                        continue;
                    float buffer = z.joy.fingerBufferRadPx;
                    ControlShape shape = z.shape;
                    if (shape == ControlShape.RECT)
                    {
                        float hx = z.sizePx.x * 0.5f, hy = z.sizePx.y * 0.5f;
                        if (!BoxHit(pos.x - z.posPx.x, pos.y - z.posPx.y, hx, hy, buffer, out dist, out inside))
                            continue;
                    }
                    else if (shape == ControlShape.SCREEN_REGION)
                    {
                        Rect rect = z.screenRectPx;
                        float hx = rect.width * 0.5f, hy = rect.height * 0.5f;
                        if (!BoxHit(pos.x - (rect.x + hx), pos.y - (rect.y + hy), hx, hy, buffer, out dist, out inside))
                            continue;
                    }
                    else
                    {
                        float rad = z.sizePx.x * 0.5f;
                        if (!CircleHit(pos.x - z.posPx.x, pos.y - z.posPx.y, rad + buffer, out dist))
                            continue;
                        inside = dist <= rad;
                    }
                    prio = z.prio;
                    scale = z.hitDistScale;
                    goto Rank;
                }
                HitTestResult r = c.HitTest(pos, touchId);
                if (!r.hit)
                    continue;
                dist = r.dist;
                inside = r.hitInside;
                prio = r.prio;
                scale = r.distScale;
            Rank:
                if (best == null || HitTestResult.Closer(prio, inside, dist, scale, bestPrio, bestInside, bestDist, bestScale))
                {
                    best = c;
                    bestDist = dist;
                    bestScale = scale;
                    bestPrio = prio;
                    bestInside = inside;
                }
            }
            // The next pass tests only the controls that accept shared
            // touches: with none, and no control started, the passes left
            // would test nothing.
            if (best == null ? !anyShares : best.OnTouchStart(touchId, pos) != EventResult.SHARED)
                return;
        }
    }

    // How the hand-out tests a control: on its fields for a stick or zone
    // whose type keeps the built-in hit test, through HitTest otherwise.
    static void FindHandOutPath(TouchableControl c)
    {
        c.handOutPathFound = true;
        Type builtIn = c is TXStick ? typeof(TXStick) : c is TXZone ? typeof(TXZone) : null;
        if (builtIn == null)
            return;
        Type[] signature = { typeof(Vector2), typeof(int) };
        const BindingFlags declared = BindingFlags.DeclaredOnly | BindingFlags.Instance | BindingFlags.Public |
                                      BindingFlags.NonPublic;
        // Any HitTest of that signature declared below the built-in type,
        // an override or not, leaves the call to the runtime.
        for (Type t = c.GetType(); t != builtIn; t = t.BaseType)
            if (t.GetMethod("HitTest", declared, null, signature, null) != null)
                return;
        c.handOutStick = c as TXStick;
        c.handOutZone = c as TXZone;
    }

    public void UpdateControllerInternal()
    {
        float now = Time.realtimeSinceStartup;
        float dt = now - lastRealTime;
        if (!(dt > 0.0001f))
            dt = 0.016666668f;
        deltaTime = dt;
        invDeltaTime = 1f / dt;
        curTime += dt;
        lastRealTime = now;
        if (globalAlphaTimer.Enabled)
        {
            globalAlphaTimer.Update(dt);
            globalAlpha = Mathf.Lerp(globalAlphaStart, globalAlphaEnd, globalAlphaTimer.Nt);
            if (!globalAlphaTimer.Running)
                globalAlphaTimer.Disable();
        }
        if (touchables != null)
        {
            for (int i = 0; i < touchables.Count; ++i)
                touchables[i].OnUpdate(firstPostPollUpdate);
            for (int i = 0; i < touchables.Count; ++i)
                touchables[i].OnPostUpdate(firstPostPollUpdate);
        }
        firstPostPollUpdate = false;
    }

    public void DrawControllerGUIInternal()
    {
        if (Event.current == null || Event.current.type != EventType.Repaint || touchables == null)
            return;
        bool savedEnabled = GUI.enabled;
        int savedDepth = GUI.depth;
        GUI.depth = guiDepth;
        GUI.enabled = true;
        for (int i = 0; i < touchables.Count; ++i)
            touchables[i].DrawGUI();
        GUI.depth = savedDepth;
        if (GUI.enabled != savedEnabled)
            GUI.enabled = savedEnabled;
    }

    public void Layout()
    {
        customLayoutNeedsRebuild = true;
        releaseTouchesFlag = true;
        layoutDirtyFlag = false;
        screenWidth = Screen.width;
        screenHeight = Screen.height;
        float dpcm = GetActualDPI() / 2.54f;
        float limit = Mathf.Min(Screen.width, Screen.height) * 0.3f;
        fingerBufferRadPx = Mathf.Max(1f, fingerBufferCm * dpcm * 0.5f);
        touchTapMaxDistPx = Mathf.Clamp(touchTapMaxDistCm * dpcm, 1f, limit);
        pinchMinDistPx = Mathf.Clamp(pinchMinDistCm * dpcm, 1f, limit);
        twistSafeFingerDistPx = Mathf.Clamp(twistSafeFingerDistCm * dpcm, 1f, limit);
        ResetLayoutBoxes();
        if (touchables != null)
            for (int i = 0; i < touchables.Count; ++i)
                touchables[i].OnLayoutAddContent();
        for (int i = 0; i < layoutBoxes.Length; ++i)
            layoutBoxes[i].ContentFinalize();
        if (touchables != null)
            for (int i = 0; i < touchables.Count; ++i)
                touchables[i].OnLayout();
    }

    public void LayoutIfDirty()
    {
        if (layoutDirtyFlag || Screen.width != screenWidth || Screen.height != screenHeight)
            Layout();
    }

    static readonly string[] s_PresetNames = {
        "Full-Screen", "Right-Half", "Left-Half", "Top-Half", "Bottom-Half",
        "Bottom-Right-Quarter", "Bottom-Left-Quarter", "Top-Right-Quarter", "Top-Left-Quarter"
    };
    static readonly LayoutAnchor[] s_PresetAnchors = {
        LayoutAnchor.TOP_LEFT, LayoutAnchor.MID_RIGHT, LayoutAnchor.MID_LEFT, LayoutAnchor.TOP_CENTER,
        LayoutAnchor.BOTTOM_CENTER, LayoutAnchor.BOTTOM_RIGHT, LayoutAnchor.BOTTOM_LEFT, LayoutAnchor.TOP_RIGHT,
        LayoutAnchor.TOP_LEFT
    };
    static readonly float[] s_PresetRects = {
        0f, 0f, 1f, 1f,  0.5f, 0f, 0.5f, 1f,  0f, 0f, 0.5f, 1f,  0f, 0f, 1f, 0.5f,  0f, 0.5f, 1f, 0.5f,
        0.5f, 0.5f, 0.5f, 0.5f,  0f, 0.5f, 0.5f, 0.5f,  0.5f, 0f, 0.5f, 0.5f,  0f, 0f, 0.5f, 0.5f
    };

    // The preset box of an index: the named regions, then user boxes over the whole screen.
    public static LayoutBox PresetLayoutBox(int index)
    {
        if (index < s_PresetNames.Length)
        {
            int r = index * 4;
            return new LayoutBox(s_PresetNames[index], s_PresetRects[r], s_PresetRects[r + 1], s_PresetRects[r + 2],
                                 s_PresetRects[r + 3], s_PresetAnchors[index]);
        }
        return new LayoutBox("User" + index.ToString("00"), 0f, 0f, 1f, 1f, LayoutAnchor.TOP_LEFT);
    }

    public void ResetLayoutBoxes()
    {
        if (layoutBoxes == null || layoutBoxes.Length != LayoutBoxCount || layoutBoxes[0] == null)
        {
            layoutBoxes = new LayoutBox[LayoutBoxCount];
            for (int i = 0; i < LayoutBoxCount; ++i)
                layoutBoxes[i] = PresetLayoutBox(i);
        }
        for (int i = 0; i < layoutBoxes.Length; ++i)
        {
            // A stored layout with a hole takes the preset there rather than failing every layout pass.
            if (layoutBoxes[i] == null)
                layoutBoxes[i] = PresetLayoutBox(i);
            layoutBoxes[i].SetController(this);
            layoutBoxes[i].ResetContent();
        }
    }

    // The box that places a control; a control naming no box is laid out in
    // box 0, with one error naming it.
    public LayoutBox GetLayoutBox(TouchableControl control)
    {
        if (layoutBoxes == null)
            ResetLayoutBoxes();
        int id = control.layoutBoxId;
        if (id >= 0 && id < layoutBoxes.Length)
            return layoutBoxes[id];
        if (m_ReportedBadBoxes == null)
            m_ReportedBadBoxes = new List<TouchableControl>();
        if (!m_ReportedBadBoxes.Contains(control))
        {
            m_ReportedBadBoxes.Add(control);
            Debug.LogError("Touch control \"" + control.name + "\" names layout box " + id +
                           ", which does not exist; it is laid out in box 0");
        }
        return layoutBoxes[0];
    }

    public void SetLayoutDirtyFlag() { layoutDirtyFlag = true; }
    public void SetContentDirtyFlag() { contentDirtyFlag = true; }
    public bool LayoutChanged() { return customLayoutNeedsRebuild; }
    public void LayoutChangeHandled() { customLayoutNeedsRebuild = false; }
    public bool GetLeftHandedMode() { return leftHandedMode; }

    public void SetLeftHandedMode(bool enableLeftedHandMode)
    {
        if (enableLeftedHandMode == leftHandedMode)
            return;
        leftHandedMode = enableLeftedHandMode;
        layoutDirtyFlag = true;
    }

    public void ReleaseTouches()
    {
        for (int i = 0; i < touchables.Count; ++i)
            touchables[i].ReleaseTouches();
    }

    public void ResetController()
    {
        for (int i = 0; i < touchables.Count; ++i)
            touchables[i].OnReset();
    }

    public void ResetAllRects()
    {
        for (int i = 0; i < touchables.Count; ++i)
            touchables[i].ResetRect();
    }

    public void DisableController()
    {
        disableAll = true;
        ReleaseTouches();
    }

    public void EnableController() { disableAll = false; }
    public bool ControllerEnabled() { return !disableAll; }

    public void EndTouch(int touchId, TouchableControl ctrlToIgnore)
    {
        if (touchId < 0)
            return;
        for (int i = 0; i < touchables.Count; ++i)
            if (!object.ReferenceEquals(touchables[i], ctrlToIgnore))
                touchables[i].OnTouchEnd(touchId, false);
    }

    public void ResetMaskAreas()
    {
        if (maskAreas == null)
            maskAreas = new List<Rect>(8);
        maskAreas.Clear();
    }

    public void AddMaskArea(Rect r)
    {
        if (maskAreas == null)
            maskAreas = new List<Rect>(8);
        maskAreas.Add(r);
    }

    // Global fade.

    public void StartAlphaAnim(float targetAlpha, float time)
    {
        if (time > 0f)
        {
            globalAlphaStart = globalAlpha;
            globalAlphaEnd = targetAlpha;
            globalAlphaTimer.Start(time);
            return;
        }
        globalAlphaTimer.Reset(0f);
        globalAlpha = globalAlphaStart = globalAlphaEnd = targetAlpha;
    }

    public void ShowController(float animDuration) { StartAlphaAnim(1f, animDuration); }
    public void HideController(float animDuration) { StartAlphaAnim(0f, animDuration); }
    public float GetAlpha() { return globalAlpha; }

    // Controls by id and name.

    static T ElementOrNull<T>(T[] controls, int id) where T : TouchableControl
    {
        return controls != null && id >= 0 && id < controls.Length ? controls[id] : null;
    }

    // The stand-in a lookup by a wrong id or name hands out, made once: it
    // reads as a control that is never touched.
    T Blank<T>(ref T blank, string name) where T : TouchableControl, new()
    {
        if (blank == null)
        {
            blank = new T();
            blank.Init(this);
            blank.OnReset();
            blank.name = name;
        }
        return blank;
    }

    public int StickCount { get { return sticks.Length; } }
    public int GetStickCount() { return sticks.Length; }
    public int GetStickId(string name) { return GetTouchableArrayElemId(sticks, name); }

    public TXStick GetStick(int id)
    {
        TXStick s = GetStickOrNull(id);
        return s != null ? s : GetBlankStick();
    }

    public TXStick GetStick(string name) { return GetStick(GetStickId(name)); }

    public TXStick GetStickOrNull(int id) { return ElementOrNull(sticks, id); }

    public TXStick GetStickOrNull(string name) { return GetStickOrNull(GetStickId(name)); }

    public TXStick GetBlankStick() { return Blank(ref blankStick, "BlankStick"); }

    public int ZoneCount { get { return touchZones.Length; } }
    public int GetZoneCount() { return touchZones.Length; }
    public int GetZoneId(string name) { return GetTouchableArrayElemId(touchZones, name); }

    public TXZone GetZone(int id)
    {
        TXZone z = GetZoneOrNull(id);
        return z != null ? z : GetBlankZone();
    }

    public TXZone GetZone(string name) { return GetZone(GetZoneId(name)); }

    public TXZone GetZoneOrNull(int id) { return ElementOrNull(touchZones, id); }

    public TXZone GetZoneOrNull(string name) { return GetZoneOrNull(GetZoneId(name)); }

    public TXZone GetBlankZone() { return Blank(ref blankZone, "BlankZone"); }

    public int ControlCount { get { return GetControlCount(); } }
    public int GetControlCount() { return touchables != null ? touchables.Count : 0; }

    public TouchableControl GetControl(int id)
    {
        return touchables != null && id >= 0 && id < touchables.Count ? touchables[id] : null;
    }

    // Null entries are passed over rather than failing the lookup.
    public static int GetTouchableArrayElemId(TouchableControl[] carr, string name)
    {
        if (carr == null)
            return -1;
        for (int i = 0; i < carr.Length; ++i)
            if (carr[i] != null && string.Equals(carr[i].name, name, StringComparison.OrdinalIgnoreCase))
                return i;
        return -1;
    }

    // Emulated input. Null entries are passed over: one hole in the stored
    // arrays must not take every query of the game down with it.

    enum Edge { Held, Down, Up }

    bool KeyQuery(KeyCode key, Edge edge, out bool keySupported)
    {
        keySupported = false;
        if (sticks != null)
            for (int i = 0; i < sticks.Length; ++i)
            {
                TXStick s = sticks[i];
                if (s == null)
                    continue;
                bool supported = s.IsKeySupported(key);
                bool v = edge == Edge.Held ? s.GetKey(key) : edge == Edge.Down ? s.GetKeyDown(key) : s.GetKeyUp(key);
                if (supported)
                    keySupported = true;
                if (v)
                    return true;
            }
        if (touchZones != null)
            for (int i = 0; i < touchZones.Length; ++i)
            {
                TXZone z = touchZones[i];
                if (z == null)
                    continue;
                bool supported;
                bool v = edge == Edge.Held   ? z.GetKeyEx(key, out supported)
                         : edge == Edge.Down ? z.GetKeyDownEx(key, out supported)
                                             : z.GetKeyUpEx(key, out supported);
                if (supported)
                    keySupported = true;
                if (v)
                    return true;
            }
        return false;
    }

    bool ButtonQuery(string buttonName, Edge edge, out bool buttonSupported)
    {
        buttonSupported = false;
        bool supported;
        if (sticks != null)
            for (int i = 0; i < sticks.Length; ++i)
            {
                TXStick s = sticks[i];
                if (s == null)
                    continue;
                bool v = edge == Edge.Held   ? s.GetButtonEx(buttonName, out supported)
                         : edge == Edge.Down ? s.GetButtonDownEx(buttonName, out supported)
                                             : s.GetButtonUpEx(buttonName, out supported);
                if (supported)
                    buttonSupported = true;
                if (v)
                    return true;
            }
        if (touchZones != null)
            for (int i = 0; i < touchZones.Length; ++i)
            {
                TXZone z = touchZones[i];
                if (z == null)
                    continue;
                bool v = edge == Edge.Held   ? z.GetButtonEx(buttonName, out supported)
                         : edge == Edge.Down ? z.GetButtonDownEx(buttonName, out supported)
                                             : z.GetButtonUpEx(buttonName, out supported);
                if (supported)
                    buttonSupported = true;
                if (v)
                    return true;
            }
        return false;
    }

    public bool GetKeyEx(KeyCode keyCode, out bool keySupported) { return KeyQuery(keyCode, Edge.Held, out keySupported); }
    public bool GetKeyDownEx(KeyCode keyCode, out bool keySupported) { return KeyQuery(keyCode, Edge.Down, out keySupported); }
    public bool GetKeyUpEx(KeyCode keyCode, out bool keySupported) { return KeyQuery(keyCode, Edge.Up, out keySupported); }

    public bool GetKey(KeyCode keyCode)
    {
        bool supported;
        return GetKeyEx(keyCode, out supported);
    }

    public bool GetKeyDown(KeyCode keyCode)
    {
        bool supported;
        return GetKeyDownEx(keyCode, out supported);
    }

    public bool GetKeyUp(KeyCode keyCode)
    {
        bool supported;
        return GetKeyUpEx(keyCode, out supported);
    }

    public bool GetButtonEx(string buttonName, out bool buttonSupported) { return ButtonQuery(buttonName, Edge.Held, out buttonSupported); }
    public bool GetButtonDownEx(string buttonName, out bool buttonSupported) { return ButtonQuery(buttonName, Edge.Down, out buttonSupported); }
    public bool GetButtonUpEx(string buttonName, out bool buttonSupported) { return ButtonQuery(buttonName, Edge.Up, out buttonSupported); }

    public bool GetButton(string buttonName)
    {
        bool supported;
        return GetButtonEx(buttonName, out supported);
    }

    public bool GetButtonDown(string buttonName)
    {
        bool supported;
        return GetButtonDownEx(buttonName, out supported);
    }

    public bool GetButtonUp(string buttonName)
    {
        bool supported;
        return GetButtonUpEx(buttonName, out supported);
    }

    public float GetAxisEx(string name, out bool axisSupported)
    {
        axisSupported = false;
        float sum = 0f;
        bool supported;
        if (sticks != null)
            for (int i = 0; i < sticks.Length; ++i)
            {
                if (sticks[i] == null)
                    continue;
                float v = sticks[i].GetAxisEx(name, out supported);
                if (supported)
                {
                    axisSupported = true;
                    sum += v;
                }
            }
        if (touchZones != null)
            for (int i = 0; i < touchZones.Length; ++i)
            {
                if (touchZones[i] == null)
                    continue;
                float v = touchZones[i].GetAxisEx(name, out supported);
                if (supported)
                {
                    axisSupported = true;
                    sum += v;
                }
            }
        return sum;
    }

    public float GetAxis(string name)
    {
        bool supported;
        return GetAxisEx(name, out supported);
    }

    public float GetAxisRaw(string name) { return GetAxis(name); }

    static KeyCode MouseKey(int i) { return i >= 0 && i <= 2 ? (KeyCode)(323 + i) : KeyCode.None; }

    public bool GetMouseButton(int i) { return GetKey(MouseKey(i)); }
    public bool GetMouseButtonDown(int i) { return GetKeyDown(MouseKey(i)); }
    public bool GetMouseButtonUp(int i) { return GetKeyUp(MouseKey(i)); }
    public Vector2 GetMousePos() { return emuMousePos; }

    public void SetInternalMousePos(Vector2 pos, bool inGuiSpace)
    {
        emuMousePos = pos;
        if (inGuiSpace)
            emuMousePos.y = Screen.height - pos.y;
    }

    // Geometry.

    // An unknown density (0, or -1 from a headless display) counts as a
    // desktop monitor's: a negative one would turn every centimetre negative.
    public static float GetActualDPI()
    {
        float dpi = Screen.dpi;
        return dpi > 0f ? dpi : FallbackDpi;
    }

    public static float GetDPI() { return GetActualDPI(); }
    public static float GetDPCM() { return GetActualDPI() / 2.54f; }
    public static float CmToPixels(float cmVal) { return cmVal * GetActualDPI() / 2.54f; }

    public float PixelsToWorld(float pxVal)
    {
        float d = rwUnit == RealWorldUnit.INCH ? GetActualDPI() : GetActualDPI() / 2.54f;
        return d <= 0.00001f ? 0f : pxVal / d;
    }

    public static float GetScreenX(float xFactor) { return Screen.width * xFactor; }
    public static float GetScreenY(float yFactor) { return Screen.height * yFactor; }
    public static float GetScreenWidth() { return Screen.width; }
    public static float GetScreenHeight() { return Screen.height; }
    public static Rect GetScreenEmuRect(bool viewportRect) { return new Rect(0f, 0f, Screen.width, Screen.height); }

    public Rect NormalizedRectToPx(Rect nrect, bool respectLeftHandMode)
    {
        float w = Screen.width, h = Screen.height;
        Rect r = Rect.MinMaxRect(nrect.xMin * w, nrect.yMin * h, nrect.xMax * w, nrect.yMax * h);
        return respectLeftHandMode ? RightHandToScreenRect(r) : r;
    }

    public Vector2 RightHandToScreen(Vector2 pos)
    {
        return leftHandedMode ? new Vector2(Screen.width - pos.x, pos.y) : pos;
    }

    public Rect RightHandToScreenRect(Rect rect)
    {
        if (!leftHandedMode)
            return rect;
        float w = Screen.width;
        float x1 = w - rect.xMin, x2 = w - rect.xMax;
        return Rect.MinMaxRect(Mathf.Min(x1, x2), Mathf.Min(rect.yMin, rect.yMax), Mathf.Max(x1, x2),
                               Mathf.Max(rect.yMin, rect.yMax));
    }

    public static Vector2 AnchorLeftover(Vector2 topLeftOfs, LayoutAnchor anchor, float maxMarginX, float maxMarginY,
                                         bool uniformMargins)
    {
        float mx = topLeftOfs.x > 0f ? Mathf.Min(topLeftOfs.x, maxMarginX) : 0f;
        float my = topLeftOfs.y > 0f ? Mathf.Min(topLeftOfs.y, maxMarginY) : 0f;
        if (uniformMargins && maxMarginX > 0.001f && maxMarginY > 0.001f)
        {
            float t = Mathf.Min(mx / maxMarginX, my / maxMarginY);
            mx = t * maxMarginX;
            my = t * maxMarginY;
        }
        switch (anchor)
        {
        case LayoutAnchor.BOTTOM_LEFT: return new Vector2(mx, topLeftOfs.y - my);
        case LayoutAnchor.BOTTOM_CENTER: return new Vector2(topLeftOfs.x * 0.5f, topLeftOfs.y - my);
        case LayoutAnchor.BOTTOM_RIGHT: return new Vector2(topLeftOfs.x - mx, topLeftOfs.y - my);
        case LayoutAnchor.MID_LEFT: return new Vector2(mx, topLeftOfs.y * 0.5f);
        case LayoutAnchor.MID_CENTER: return new Vector2(topLeftOfs.x * 0.5f, topLeftOfs.y * 0.5f);
        case LayoutAnchor.MID_RIGHT: return new Vector2(topLeftOfs.x - mx, topLeftOfs.y * 0.5f);
        case LayoutAnchor.TOP_LEFT: return new Vector2(mx, my);
        case LayoutAnchor.TOP_CENTER: return new Vector2(topLeftOfs.x * 0.5f, my);
        case LayoutAnchor.TOP_RIGHT: return new Vector2(topLeftOfs.x - mx, my);
        default: return topLeftOfs;
        }
    }

    public HitTestResult HitTestCircle(Vector2 cen, float rad, Vector2 touchPos, bool useFingerBuffer)
    {
        HitTestResult r;
        HitTestResult.Miss(out r);
        HitCircle(touchPos.x - cen.x, touchPos.y - cen.y, rad, useFingerBuffer, ref r);
        return r;
    }

    public HitTestResult HitTestBox(Vector2 cen, Vector2 size, Vector2 touchPos, bool useFingerBuffer)
    {
        HitTestResult r;
        HitTestResult.Miss(out r);
        HitHalfBox(touchPos.x - cen.x, touchPos.y - cen.y, size.x * 0.5f, size.y * 0.5f, useFingerBuffer, ref r);
        return r;
    }

    public HitTestResult HitTestRect(Rect rect, Vector2 touchPos, bool useFingerBuffer)
    {
        HitTestResult r;
        HitTestResult.Miss(out r);
        HitRect(rect, touchPos, useFingerBuffer, ref r);
        return r;
    }

    // The controls' hit tests. The runtime does not inline methods that
    // return a value type, so the rules fill a result the caller holds (it
    // starts as a miss and is written only on a hit); the hand-out of new
    // touches runs the same rules, CircleHit and BoxHit, on its own values.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal void HitCircle(float dx, float dy, float rad, bool useFingerBuffer, ref HitTestResult r)
    {
        float d;
        if (!CircleHit(dx, dy, rad + (useFingerBuffer ? fingerBufferRadPx : 0f), out d))
            return;
        r.hit = true;
        r.dist = d;
        r.hitInside = d <= rad;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal void HitRect(Rect rect, Vector2 touchPos, bool useFingerBuffer, ref HitTestResult r)
    {
        float hx = rect.width * 0.5f, hy = rect.height * 0.5f;
        HitHalfBox(touchPos.x - (rect.x + hx), touchPos.y - (rect.y + hy), hx, hy, useFingerBuffer, ref r);
    }

    // dx and dy: the touch's offset from the box's centre.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal void HitHalfBox(float dx, float dy, float hx, float hy, bool useFingerBuffer, ref HitTestResult r)
    {
        float d;
        bool inside;
        if (!BoxHit(dx, dy, hx, hy, useFingerBuffer ? fingerBufferRadPx : 0f, out d, out inside))
            return;
        r.hit = true;
        r.dist = d;
        r.hitInside = inside;
    }

    // A square root costs about as much as the rest of a test: a touch well
    // out of a circle's reach is refused on the squares, and the margin keeps
    // rounding from ever refusing a touch the distance itself would take.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    static bool CircleHit(float dx, float dy, float reach, out float dist)
    {
        dist = 1f;
        float sq = dx * dx + dy * dy;
        if (sq > reach * reach * 1.001f && reach >= 0f)
            return false;
        dist = (float)Math.Sqrt(sq);
        return !(dist > reach);
    }

    // Math.Abs of a float is a call into the runtime here; a negative zero
    // left as it is compares and squares the same.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    static bool BoxHit(float dx, float dy, float hx, float hy, float buffer, out float dist, out bool inside)
    {
        dist = 1f;
        inside = false;
        if (dx < 0f)
            dx = -dx;
        if (dy < 0f)
            dy = -dy;
        if (dx > buffer + hx || dy > buffer + hy)
            return false;
        dist = (float)Math.Sqrt(dx * dx + dy * dy);
        inside = dx <= hx && dy <= hy;
        return true;
    }

    public static Collider PickCollider(Vector2 screenPos, Camera cam, LayerMask layerMask)
    {
        Ray ray = cam.ScreenPointToRay(new Vector3(screenPos.x, Screen.height - screenPos.y, 0f));
        RaycastHit hit;
        if (!Physics.SphereCast(ray, 0.1f, out hit, Mathf.Infinity, layerMask))
            return null;
        return hit.collider;
    }

    public static bool IsSupported()
    {
        DeviceType device = SystemInfo.deviceType;
        if (device == DeviceType.Handheld && Input.multiTouchEnabled)
            return true;
        // The phone player's platform code stands for a touch screen only
        // where the device does not say it is a desktop: a desktop plays with
        // its keyboard and mouse.
        return device != DeviceType.Desktop && Application.platform == RuntimePlatform.IPhonePlayer;
    }

    public static float GetPreviewScale() { return 1f; }
    public static float SlowDownEase(float t) { return 1f - (1f - t) * (1f - t); }
    public static float SpeedUpEase(float t) { return t * t; }

    public static Color ScaleAlpha(Color c, float alphaScale)
    {
        c.a *= alphaScale;
        return c;
    }

    public static Rect GetCenImgRectAtPos(Vector2 pos, Texture2D img, float scale)
    {
        if (img == null)
            return new Rect(pos.x, pos.y, 1f, 1f);
        float w = img.width, h = img.height;
        return new Rect(pos.x - w * 0.5f * scale, pos.y - h * 0.5f * scale, w * scale, h * scale);
    }

    public static Rect GetCenRect(Vector2 pos, Vector2 size)
    {
        return new Rect(pos.x - size.x * 0.5f, pos.y - size.y * 0.5f, size.x, size.y);
    }

    public static Rect GetCenRect(Vector2 pos, float size)
    {
        return new Rect(pos.x - size * 0.5f, pos.y - size * 0.5f, size, size);
    }
}
