using System;
using System.Runtime.CompilerServices;
using VantuEngine;

public enum StickDir
{
    NEUTRAL,
    U,
    UR,
    R,
    DR,
    D,
    DL,
    L,
    UL
}

public enum StickPosMode
{
    FULL_ANALOG,
    ANALOG_8WAY,
    ANALOG_4WAY,
    DIGITAL_8WAY,
    DIGITAL_4WAY
}

public enum Vec3DMode
{
    XZ,
    XY
}

// The on-screen analog stick: one finger drags its hat, and the offset from
// the centre becomes a vector in the unit disc, a tilt, an angle and 8- and
// 4-way directions with hysteresis and an angular magnet. A dynamic stick
// shows up under the finger anywhere in its screen region. Internal space is
// the unit disc with y up; angles are degrees clockwise from up.
[Serializable]
public class TXStick : TouchableControl
{
    public const StickDir StickDirFirst = StickDir.U;
    public const StickDir StickDirLast = StickDir.UL;

    public float safeAngle;
    public StickPosMode stickVis = StickPosMode.FULL_ANALOG;
    public bool smoothReturn = true;
    public Vector2 posCm = new Vector2(2f, 5f);
    public float sizeCm = 2f;
    public Vector2 layoutPosPx;
    public float layoutRadPx;
    public Vector2 posPx = new Vector2(100f, 100f);
    public float radPx = 40f;
    public bool overrideAnimDuration;
    public float pressAnimDuration;
    public float releaseAnimDuration;
    public float disableAnimDuration;
    public float enableAnimDuration;
    public float hideAnimDuration;
    public float showAnimDuration;
    public AnimTimer animTimer;
    public AnimFloat animHatScale;
    public AnimFloat animBaseScale;
    public AnimFloat animAlpha;
    public AnimColor animHatColor;
    public AnimColor animBaseColor;
    public bool dynamicFadeOutAnimPending;
    // Keyboard settings: stored with the layout, read by nothing here.
    public bool keyboardEmu;
    public KeyCode keyUp = KeyCode.W;
    public KeyCode keyDown = KeyCode.S;
    public KeyCode keyLeft = KeyCode.A;
    public KeyCode keyRight = KeyCode.D;
    public bool dynamicMode;
    public int dynamicRegionPrio;
    public bool dynamicClamp;
    public float dynamicMaxRelativeSize = 0.2f;
    public float dynamicMarginCm = 0.5f;
    public float dynamicFadeOutDelay;
    public float dynamicFadeOutDuration = 2.0f;
    public Rect dynamicRegion = new Rect(0f, 0f, 0.5f, 1f);
    public Rect dynamicRegionPx = new Rect(0f, 0f, 1f, 1f);
    public bool dynamicAlwaysReset;
    public bool dynamicResetPos;
    public float hatMoveScale = 0.5f;
    public bool disableX;
    public bool disableY;
    public Vector2 touchStart;
    public int touchId = -1;
    public bool touchVerified;
    public Vector2 pollPos;
    public float angle;
    public Vector2 posRaw;
    public Vector2 dirVec;
    public float tilt;
    public Vector2 displayPosStart;
    public Vector2 displayPos;
    public StickDir dir8way;
    public StickDir dir4way;
    public StickDir dir8wayPrev;
    public StickDir dir4wayPrev;
    public StickDir dir8wayLastNonNeutral;
    public StickDir dir4wayLastNonNeutral;
    public bool pressedCur;
    public bool pressedPrev;
    public Texture2D releasedHatImg;
    public Texture2D releasedBaseImg;
    public Texture2D pressedHatImg;
    public Texture2D pressedBaseImg;
    public bool overrideScale;
    public float releasedHatScale = 1.0f;
    public float pressedHatScale = 1.0f;
    public float disabledHatScale = 1.0f;
    public float releasedBaseScale = 1.0f;
    public float pressedBaseScale = 1.0f;
    public float disabledBaseScale = 1.0f;
    public bool overrideColors;
    public Color releasedHatColor;
    public Color releasedBaseColor;
    public Color pressedHatColor;
    public Color pressedBaseColor;
    public Color disabledHatColor;
    public Color disabledBaseColor;
    public bool touchCanceled;
    public bool enableGetKey;
    public KeyCode getKeyCodePress;
    public KeyCode getKeyCodePressAlt;
    public KeyCode getKeyCodeUp;
    public KeyCode getKeyCodeUpAlt;
    public KeyCode getKeyCodeDown;
    public KeyCode getKeyCodeDownAlt;
    public KeyCode getKeyCodeLeft;
    public KeyCode getKeyCodeLeftAlt;
    public KeyCode getKeyCodeRight;
    public KeyCode getKeyCodeRightAlt;
    public bool enableGetButton;
    public string getButtonName;
    public bool enableGetAxis;
    public string axisHorzName;
    public string axisVertName;
    public bool axisHorzFlip;
    public bool axisVertFlip;
    // Stored with the layout, read by nothing here.
    public bool codeCustomGUI;
    public bool codeCustomLayout;

    // The look of each state: the stick's own when it overrides the controller's.
    float ReleasedHatScale { get { return overrideScale ? releasedHatScale : joy.releasedStickHatScale; } }
    float PressedHatScale { get { return overrideScale ? pressedHatScale : joy.pressedStickHatScale; } }
    float DisabledHatScale { get { return overrideScale ? disabledHatScale : joy.disabledStickHatScale; } }
    float ReleasedBaseScale { get { return overrideScale ? releasedBaseScale : joy.releasedStickBaseScale; } }
    float PressedBaseScale { get { return overrideScale ? pressedBaseScale : joy.pressedStickBaseScale; } }
    float DisabledBaseScale { get { return overrideScale ? disabledBaseScale : joy.disabledStickBaseScale; } }
    Color ReleasedHatColor { get { return overrideColors ? releasedHatColor : joy.defaultReleasedStickHatColor; } }
    Color PressedHatColor { get { return overrideColors ? pressedHatColor : joy.defaultPressedStickHatColor; } }
    Color DisabledHatColor { get { return overrideColors ? disabledHatColor : joy.defaultDisabledStickHatColor; } }
    Color ReleasedBaseColor { get { return overrideColors ? releasedBaseColor : joy.defaultReleasedStickBaseColor; } }
    Color PressedBaseColor { get { return overrideColors ? pressedBaseColor : joy.defaultPressedStickBaseColor; } }
    Color DisabledBaseColor { get { return overrideColors ? disabledBaseColor : joy.defaultDisabledStickBaseColor; } }
    float PressDuration { get { return overrideAnimDuration ? pressAnimDuration : joy.pressAnimDuration; } }
    float ReleaseDuration { get { return overrideAnimDuration ? releaseAnimDuration : joy.releaseAnimDuration; } }
    float DisableDuration { get { return overrideAnimDuration ? disableAnimDuration : joy.disableAnimDuration; } }
    float EnableDuration { get { return overrideAnimDuration ? enableAnimDuration : joy.enableAnimDuration; } }
    float HideDuration { get { return overrideAnimDuration ? hideAnimDuration : joy.hideAnimDuration; } }
    float ShowDuration { get { return overrideAnimDuration ? showAnimDuration : joy.showAnimDuration; } }
    float RestingAlpha { get { return dynamicMode ? 0f : 1f; } }

    // State of the last update.

    public bool Pressed() { return pressedCur; }
    public bool JustPressed() { return pressedCur && !pressedPrev; }
    public bool JustReleased() { return !pressedCur && pressedPrev; }
    public bool dynamicVisible { get { return animAlpha.cur > 0.01f; } }
    public float GetTilt() { return tilt; }
    public float GetAngle() { return angle; }
    public Vector2 GetVec() { return posRaw; }
    public Vector2 GetNormalizedVec() { return dirVec; }

    static Vector2 AngleVec(float ang) { return RotateVec2(new Vector2(0f, 1f), ang); }

    public Vector2 GetVecEx(StickPosMode vis)
    {
        switch (vis)
        {
        case StickPosMode.FULL_ANALOG: return posRaw;
        case StickPosMode.ANALOG_8WAY:
            return dir8way == StickDir.NEUTRAL ? Vector2.zero : AngleVec(GetDirCodeAngle(dir8way)) * tilt;
        case StickPosMode.ANALOG_4WAY:
            return dir4way == StickDir.NEUTRAL ? Vector2.zero : AngleVec(GetDirCodeAngle(dir4way)) * tilt;
        case StickPosMode.DIGITAL_8WAY:
            return dir8way == StickDir.NEUTRAL ? Vector2.zero : AngleVec(GetDirCodeAngle(dir8way));
        case StickPosMode.DIGITAL_4WAY:
            return dir4way == StickDir.NEUTRAL ? Vector2.zero : AngleVec(GetDirCodeAngle(dir4way));
        default: return AngleVec(angle) * tilt;
        }
    }

    public static Vector2 RotateVec2(Vector2 pos, float ang)
    {
        float r = ang * -0.017453292f;
        float s = (float)Math.Sin(r), c = (float)Math.Cos(r);
        return new Vector2(c * pos.x - s * pos.y, s * pos.x + c * pos.y);
    }

    public Vector3 GetVec3d(Vec3DMode vecMode, bool normalized, float orientByAngle)
    {
        Vector2 v = normalized ? dirVec : posRaw;
        if (orientByAngle != 0f)
            v = RotateVec2(v, orientByAngle);
        switch (vecMode)
        {
        case Vec3DMode.XZ: return new Vector3(v.x, 0f, v.y);
        case Vec3DMode.XY: return new Vector3(v.x, v.y, 0f);
        default: return Vector3.zero;
        }
    }

    public Vector3 GetVec3d(bool normalized, float orientByAngle)
    {
        return GetVec3d(Vec3DMode.XZ, normalized, orientByAngle);
    }

    public Vector3 GetVec3d(Vec3DMode vecMode, bool normalized) { return GetVec3d(vecMode, normalized, 0f); }

    public StickDir GetDigitalDir(bool eightWayMode) { return eightWayMode ? dir8way : dir4way; }
    public StickDir GetPrevDigitalDir(bool eightWayMode) { return eightWayMode ? dir8wayPrev : dir4wayPrev; }
    public StickDir GetDigitalDir() { return dir8way; }
    public StickDir GetPrevDigitalDir() { return dir8wayPrev; }
    public StickDir GetFourWayDir() { return dir4way; }
    public StickDir GetPrevFourWayDir() { return dir4wayPrev; }
    public bool DigitalJustChanged(bool eightWayMode)
    {
        return GetDigitalDir(eightWayMode) != GetPrevDigitalDir(eightWayMode);
    }

    public bool DigitalJustChanged() { return dir8way != dir8wayPrev; }
    public bool FourWayJustChanged() { return dir4way != dir4wayPrev; }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public static float GetDirCodeAngle(StickDir d)
    {
        return d >= StickDir.U && d <= StickDir.UL ? ((int)d - 1) * 45f : 0f;
    }

    // A boundary angle belongs to the sector clockwise of it.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public static StickDir GetDirCodeFromAngle(float ang, bool as8way)
    {
        if (as8way)
        {
            float x = NormalizeAnglePositive(ang + 22.5f);
            if (x < 45f) return StickDir.U;
            if (x < 90f) return StickDir.UR;
            if (x < 135f) return StickDir.R;
            if (x < 180f) return StickDir.DR;
            if (x < 225f) return StickDir.D;
            if (x < 270f) return StickDir.DL;
            if (x < 315f) return StickDir.L;
            return StickDir.UL;
        }
        float y = NormalizeAnglePositive(ang + 45f);
        if (y < 90f) return StickDir.U;
        if (y < 180f) return StickDir.R;
        if (y < 270f) return StickDir.D;
        return StickDir.L;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public static float NormalizeAnglePositive(float a)
    {
        if (a >= 0f && a < 360f)
            return a;
        if (a > -360f && a < 0f)
            return a + 360f;
        return Mathf.Repeat(a, 360f);
    }

    public static bool IsDiagonalAxis(StickDir dir) { return ((int)dir & 1) == 0; }

    public static bool KeyCodeInDir(KeyCode keyCode, StickDir dir)
    {
        if (dir == StickDir.NEUTRAL)
            return false;
        switch (keyCode)
        {
        case KeyCode.A:
        case KeyCode.LeftArrow: return dir >= StickDir.DL && dir <= StickDir.UL;
        case KeyCode.D:
        case KeyCode.RightArrow: return dir >= StickDir.UR && dir <= StickDir.DR;
        case KeyCode.S:
        case KeyCode.DownArrow: return dir >= StickDir.DR && dir <= StickDir.DL;
        case KeyCode.W:
        case KeyCode.UpArrow: return dir == StickDir.U || dir == StickDir.UR || dir == StickDir.UL;
        default: return false;
        }
    }

    public Vector2 GetScreenPos() { return posPx; }
    public float GetScreenRad() { return radPx; }

    public Rect GetRect(bool getAutoRect)
    {
        Vector2 c = getAutoRect ? layoutPosPx : posPx;
        float r = getAutoRect ? layoutRadPx : radPx;
        return new Rect(c.x - r, c.y - r, 2f * r, 2f * r);
    }

    public Rect GetRect() { return GetRect(false); }

    public Rect GetBaseDisplayRect(bool applyScale)
    {
        return TXController.GetCenRect(posPx, 2f * radPx * (applyScale ? animBaseScale.cur : 1f));
    }

    public Rect GetBaseDisplayRect() { return GetBaseDisplayRect(true); }

    public Rect GetHatDisplayRect(bool applyScale)
    {
        float travel = radPx * hatMoveScale;
        Vector2 c = new Vector2(posPx.x + displayPos.x * travel, posPx.y - displayPos.y * travel);
        return TXController.GetCenRect(c, 2f * radPx * (applyScale ? animHatScale.cur : 1f));
    }

    public Rect GetHatDisplayRect() { return GetHatDisplayRect(true); }

    public static Vector2 InternalToScreenPos(Vector2 internalStickPos)
    {
        return new Vector2(internalStickPos.x, -internalStickPos.y);
    }

    public Color GetHatColor() { return animHatColor.cur; }
    public Color GetBaseColor() { return animBaseColor.cur; }
    public int GetGUIDepth() { return joy.guiDepth + guiDepth + (pressedCur ? joy.guiPressedOfs : 0); }
    public Texture2D GetHatDisplayTex() { return enabled && pressedCur ? pressedHatImg : releasedHatImg; }
    public Texture2D GetBaseDisplayTex() { return enabled && pressedCur ? pressedBaseImg : releasedBaseImg; }

    // Input emulation, asked by the controller.

    public virtual float GetAxisEx(string name, out bool axisSupported)
    {
        axisSupported = false;
        if (!enableGetAxis)
            return 0f;
        if (string.Equals(name, axisHorzName))
        {
            axisSupported = true;
            return axisHorzFlip ? -posRaw.x : posRaw.x;
        }
        if (string.Equals(name, axisVertName))
        {
            axisSupported = true;
            return axisVertFlip ? -posRaw.y : posRaw.y;
        }
        return 0f;
    }

    bool ButtonSupported(string buttonName) { return enableGetButton && string.Equals(buttonName, getButtonName); }

    public virtual bool GetButtonEx(string buttonName, out bool buttonSupported)
    {
        buttonSupported = ButtonSupported(buttonName);
        return buttonSupported && pressedCur;
    }

    public virtual bool GetButtonDownEx(string buttonName, out bool buttonSupported)
    {
        buttonSupported = ButtonSupported(buttonName);
        return buttonSupported && JustPressed();
    }

    public virtual bool GetButtonUpEx(string buttonName, out bool buttonSupported)
    {
        buttonSupported = ButtonSupported(buttonName);
        return buttonSupported && JustReleased();
    }

    public float GetAxis(string name)
    {
        bool supported;
        return GetAxisEx(name, out supported);
    }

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

    public virtual bool IsKeySupported(KeyCode key)
    {
        return enableGetKey &&
               (key == getKeyCodePress || key == getKeyCodePressAlt || key == getKeyCodeUp || key == getKeyCodeUpAlt ||
                key == getKeyCodeDown || key == getKeyCodeDownAlt || key == getKeyCodeLeft ||
                key == getKeyCodeLeftAlt || key == getKeyCodeRight || key == getKeyCodeRightAlt);
    }

    bool IsPressKey(KeyCode key) { return key == getKeyCodePress || key == getKeyCodePressAlt; }

    public virtual bool GetKey(KeyCode key)
    {
        if (!enableGetKey || key == KeyCode.None)
            return false;
        if (IsPressKey(key) && pressedCur)
            return true;
        return dir8way != StickDir.NEUTRAL && CheckKeyCode(key, dir8way);
    }

    public virtual bool GetKeyDown(KeyCode key)
    {
        if (!enableGetKey || key == KeyCode.None)
            return false;
        if (IsPressKey(key) && JustPressed())
            return true;
        return dir8way != dir8wayPrev && CheckKeyCode(key, dir8way) && !CheckKeyCode(key, dir8wayPrev);
    }

    public virtual bool GetKeyUp(KeyCode key)
    {
        if (!enableGetKey || key == KeyCode.None)
            return false;
        if (IsPressKey(key) && JustReleased())
            return true;
        return dir8way != dir8wayPrev && !CheckKeyCode(key, dir8way) && CheckKeyCode(key, dir8wayPrev);
    }

    public bool GetKeyEx(KeyCode key, out bool keySupported)
    {
        keySupported = IsKeySupported(key);
        return GetKey(key);
    }

    public bool GetKeyDownEx(KeyCode key, out bool keySupported)
    {
        keySupported = IsKeySupported(key);
        return GetKeyDown(key);
    }

    public bool GetKeyUpEx(KeyCode key, out bool keySupported)
    {
        keySupported = IsKeySupported(key);
        return GetKeyUp(key);
    }

    // A diagonal presses two direction keys at once.
    public bool CheckKeyCode(KeyCode key, StickDir dir)
    {
        if (dir == StickDir.NEUTRAL)
            return false;
        if (key == getKeyCodeUp || key == getKeyCodeUpAlt)
            return dir == StickDir.U || dir == StickDir.UR || dir == StickDir.UL;
        if (key == getKeyCodeDown || key == getKeyCodeDownAlt)
            return dir >= StickDir.DR && dir <= StickDir.DL;
        if (key == getKeyCodeLeft || key == getKeyCodeLeftAlt)
            return dir >= StickDir.DL && dir <= StickDir.UL;
        if (key == getKeyCodeRight || key == getKeyCodeRightAlt)
            return dir >= StickDir.UR && dir <= StickDir.DR;
        return false;
    }

    // Control operations.

    public void SetDynamicMode(bool dynamicMode)
    {
        if (dynamicMode == this.dynamicMode)
            return;
        this.dynamicMode = dynamicMode;
        joy.layoutDirtyFlag = true;
    }

    public override void Enable(bool skipAnimation)
    {
        enabled = true;
        AnimateParams(ReleasedHatScale, ReleasedBaseScale, ReleasedHatColor, ReleasedBaseColor, RestingAlpha,
                      skipAnimation ? 0f : EnableDuration);
    }

    public override void Disable(bool skipAnimation)
    {
        enabled = false;
        ReleaseTouches();
        AnimateParams(DisabledHatScale, DisabledBaseScale, DisabledHatColor, DisabledBaseColor, RestingAlpha,
                      skipAnimation ? 0f : DisableDuration);
    }

    public override void Show(bool skipAnim)
    {
        visible = true;
        float alpha = dynamicMode ? (pressedCur ? 1f : 0f) : 1f;
        float duration = skipAnim ? 0f : ShowDuration;
        if (enabled)
            AnimateParams(ReleasedHatScale, ReleasedBaseScale, ReleasedHatColor, ReleasedBaseColor, alpha, duration);
        else
            AnimateParams(DisabledHatScale, DisabledBaseScale, DisabledHatColor, DisabledBaseColor, alpha, duration);
    }

    public override void Hide(bool skipAnim)
    {
        visible = false;
        ReleaseTouches();
        AnimateParams(animHatScale.end, animBaseScale.end, animHatColor.end, animBaseColor.end, 0f,
                      skipAnim ? 0f : HideDuration);
    }

    public void SetRect(Rect r)
    {
        if (dynamicMode)
            return;
        Vector2 c = r.center;
        float rad = 0.5f * Mathf.Min(r.width, r.height);
        if (c == posPx && rad == radPx)
            return;
        posPx = c;
        radPx = rad;
        OnReset();
    }

    public override void ResetRect()
    {
        if (dynamicMode)
            return;
        posPx = layoutPosPx;
        radPx = layoutRadPx;
    }

    // One timer drives all five animations; a new call restarts each of them
    // from where it is.
    public void AnimateParams(float hatScale, float baseScale, Color hatColor, Color baseColor, float alpha,
                              float duration)
    {
        if (duration > 0f)
        {
            animTimer.Start(duration);
            animHatScale.MoveTo(hatScale);
            animBaseScale.MoveTo(baseScale);
            animHatColor.MoveTo(hatColor);
            animBaseColor.MoveTo(baseColor);
            animAlpha.MoveTo(alpha);
            return;
        }
        animTimer.Reset(0f);
        animHatScale.Reset(hatScale);
        animBaseScale.Reset(baseScale);
        animHatColor.Reset(hatColor);
        animBaseColor.Reset(baseColor);
        animAlpha.Reset(alpha);
        displayPos = displayPosStart = pressedCur ? GetVecEx(stickVis) : Vector2.zero;
    }

    // Controller-facing operations.

    public override void Init(TXController joy)
    {
        this.joy = joy;
        enabled = visible = true;
        OnReset();
        if (initiallyDisabled)
            Disable(true);
        if (initiallyHidden)
            Hide(true);
    }

    public override void OnReset()
    {
        pressedCur = pressedPrev = false;
        touchId = -1;
        touchCanceled = false;
        dir8way = dir4way = dir8wayPrev = dir4wayPrev = StickDir.NEUTRAL;
        dir8wayLastNonNeutral = dir4wayLastNonNeutral = StickDir.NEUTRAL;
        SetInternalPos(Vector2.zero);
        tilt = 0f;
        dirVec = posRaw = displayPos = displayPosStart = Vector2.zero;
        AnimateParams(ReleasedHatScale, ReleasedBaseScale, ReleasedHatColor, ReleasedBaseColor, RestingAlpha, 0f);
        if (!enabled)
            Disable(true);
        if (!visible)
            Hide(true);
    }

    public override void OnPrePoll()
    {
        touchVerified = false;
    }

    public override void OnPostPoll()
    {
        if (touchId >= 0 && !touchVerified)
            OnTouchEnd(touchId, false);
    }

    public override HitTestResult HitTest(Vector2 pos, int touchId)
    {
        HitTestResult r;
        HitTestResult.Miss(out r);
        if (this.touchId >= 0 || !enabled || !visible)
            return r;
        if (!dynamicMode)
        {
            joy.HitCircle(pos.x - posPx.x, pos.y - posPx.y, radPx, true, ref r);
            r.prio = prio;
            r.distScale = hitDistScale;
            return r;
        }
        // A touch on the still visible stick carries it on without re-centring.
        if (!dynamicAlwaysReset && dynamicVisible)
        {
            joy.HitCircle(pos.x - posPx.x, pos.y - posPx.y, radPx, true, ref r);
            if (r.hit)
            {
                dynamicResetPos = false;
                r.prio = prio;
                return r;
            }
        }
        dynamicResetPos = true;
        joy.HitRect(dynamicRegionPx, pos, true, ref r);
        r.prio = dynamicRegionPrio;
        r.distScale = hitDistScale;
        return r;
    }

    public override EventResult OnTouchStart(int touchId, Vector2 touchPos)
    {
        if (dynamicMode && dynamicResetPos)
        {
            if (!dynamicClamp)
            {
                posPx = touchPos;
            }
            else
            {
                float w = Screen.width, h = Screen.height;
                float maxMargin = (Mathf.Min(h, w) - 2f * radPx) * 0.5f;
                float margin = 0f;
                if (maxMargin > 0f)
                    margin = Mathf.Clamp(radPx + dynamicMarginCm * (TXController.GetActualDPI() / 2.54f), 0f,
                                         maxMargin);
                posPx.x = Mathf.Clamp(touchPos.x, margin, w - margin);
                posPx.y = Mathf.Clamp(touchPos.y, margin, h - margin);
            }
        }
        touchCanceled = false;
        this.touchId = touchId;
        touchVerified = true;
        SetPollPos(touchPos, true);
        return EventResult.HANDLED;
    }

    public override EventResult OnTouchMove(int touchId, Vector2 touchPos)
    {
        if (touchId != this.touchId || touchId < 0)
            return EventResult.NOT_HANDLED;
        touchVerified = true;
        SetPollPos(touchPos, true);
        return EventResult.HANDLED;
    }

    public override EventResult OnTouchEnd(int touchId, bool cancelMode)
    {
        if (touchId != this.touchId || touchId < 0)
            return EventResult.NOT_HANDLED;
        this.touchId = -1;
        touchVerified = true;
        touchCanceled = cancelMode;
        // Vector2.zero is a call here (the runtime inlines no method that
        // returns a value type); a touch's end should not pay for one.
        pollPos = default(Vector2);
        return EventResult.HANDLED;
    }

    public override void ReleaseTouches()
    {
        if (touchId >= 0)
            OnTouchEnd(touchId, true);
    }

    public override void TakeoverTouches(TouchableControl controlToUntouch)
    {
        if (controlToUntouch != null && touchId >= 0)
            controlToUntouch.OnTouchEnd(touchId, true);
    }

    // The finger's offset in radii, unclamped. A radius under a pixel (a
    // stick laid out at size 0) counts as one pixel, so the offset never
    // becomes infinite or NaN.
    public void SetPollPos(Vector2 pos, bool screenPos)
    {
        if (!screenPos)
        {
            pollPos = pos;
            return;
        }
        float rad = Mathf.Max(radPx, 1f);
        pollPos = new Vector2((pos.x - posPx.x) / rad, -(pos.y - posPx.y) / rad);
    }

    public void SetInternalPos(Vector2 pos)
    {
        pollPos = pos;
        Vector2 v = pos;
        if (disableX)
            v.x = 0f;
        if (disableY)
            v.y = 0f;
        float t = Mathf.Clamp01(v.magnitude);
        Vector2 d;
        float a;
        if (t > 0.01f)
        {
            d = v.normalized;
            a = (float)Math.Atan2(d.x, d.y) * 57.29578f;
        }
        else
        {
            d = dirVec;
            a = safeAngle;
        }

        float enter = joy.stickDigitalEnterThresh, leave = joy.stickDigitalLeaveThresh;
        float margin = joy.stickMagnetAngleMargin;
        float thresh = dir8way == StickDir.NEUTRAL ? enter : leave;
        if (t <= thresh)
        {
            dir8way = dir4way = StickDir.NEUTRAL;
        }
        else if (dir8wayLastNonNeutral == StickDir.NEUTRAL)
        {
            dir4way = GetDirCodeFromAngle(a, false);
            dir8way = GetDirCodeFromAngle(a, true);
        }
        else if (t > enter)
        {
            // The magnet: a direction changes only once the finger leaves its
            // sector by more than the margin.
            dir8way = Math.Abs(Mathf.DeltaAngle(GetDirCodeAngle(dir8wayLastNonNeutral), a)) > margin + 22.5f
                          ? GetDirCodeFromAngle(a, true)
                          : dir8wayLastNonNeutral;
            dir4way = Math.Abs(Mathf.DeltaAngle(GetDirCodeAngle(dir4wayLastNonNeutral), a)) > margin + 45f
                          ? GetDirCodeFromAngle(a, false)
                          : dir4wayLastNonNeutral;
        }
        if (dir4way != StickDir.NEUTRAL)
            dir4wayLastNonNeutral = dir4way;
        if (dir8way != StickDir.NEUTRAL)
            dir8wayLastNonNeutral = dir8way;
        tilt = t;
        angle = a;
        safeAngle = a;
        posRaw = d * t;
        dirVec = d;
    }

    // Pressed state and directions change here only: a touch that starts and
    // ends within one poll never presses the stick.
    public override void OnUpdate(bool firstUpdate)
    {
        dir8wayPrev = dir8way;
        dir4wayPrev = dir4way;
        pressedPrev = pressedCur;
        pressedCur = touchId >= 0;
        SetInternalPos(pollPos);
        if (pressedCur)
            displayPos = displayPosStart = GetVecEx(stickVis);
        else if (!smoothReturn)
            displayPos = displayPosStart = Vector2.zero;

        if (pressedCur != pressedPrev && enabled)
        {
            if (pressedCur)
            {
                dynamicFadeOutAnimPending = false;
                AnimateParams(PressedHatScale, PressedBaseScale, PressedHatColor, PressedBaseColor, 1f, PressDuration);
            }
            else
            {
                dynamicFadeOutAnimPending = dynamicMode && !touchCanceled;
                float alpha, duration;
                if (dynamicMode)
                {
                    alpha = touchCanceled ? 0f : animAlpha.cur;
                    duration = touchCanceled ? joy.cancelAnimDuration : ReleaseDuration;
                }
                else
                {
                    alpha = 1f;
                    duration = touchCanceled ? joy.cancelAnimDuration : ReleaseDuration;
                }
                // A stick hidden while pressed stays hidden.
                if (!visible)
                    alpha = 0f;
                AnimateParams(ReleasedHatScale, ReleasedBaseScale, ReleasedHatColor, ReleasedBaseColor, alpha,
                              duration);
            }
        }

        if (animTimer.Enabled)
        {
            animTimer.Update(joy.deltaTime);
            float e = TXController.SlowDownEase(animTimer.Nt);
            animAlpha.Update(e);
            animHatColor.Update(e);
            animHatScale.Update(e);
            animBaseColor.Update(e);
            animBaseScale.Update(e);
            if (smoothReturn && !pressedCur)
                displayPos = Vector2.Lerp(displayPosStart, Vector2.zero, e);
            if (!animTimer.Running)
            {
                displayPosStart = displayPos;
                if (dynamicMode && dynamicFadeOutAnimPending)
                {
                    dynamicFadeOutAnimPending = false;
                    AnimateParams(ReleasedHatScale, ReleasedBaseScale, ReleasedHatColor, ReleasedBaseColor, 0f,
                                  dynamicFadeOutDuration);
                }
                else
                {
                    animTimer.Disable();
                }
            }
        }
    }

    public override void OnLayoutAddContent()
    {
        if (!dynamicMode)
            joy.GetLayoutBox(this).AddContent(posCm, sizeCm);
    }

    public override void OnLayout()
    {
        dynamicRegionPx = joy.NormalizedRectToPx(dynamicRegion, true);
        if (dynamicMode)
        {
            layoutRadPx = radPx = CalculateDynamicRad();
            posPx = layoutPosPx;
        }
        else
        {
            LayoutBox box = joy.GetLayoutBox(this);
            layoutPosPx = box.GetScreenPos(posCm);
            layoutRadPx = box.contentSizeScale * sizeCm * 0.5f;
            posPx = layoutPosPx;
            radPx = layoutRadPx;
        }
        OnReset();
    }

    public float CalculateDynamicRad()
    {
        float m = Mathf.Min(Screen.height, Screen.width);
        float rel = Mathf.Clamp(dynamicMaxRelativeSize, 0.01f, 1f);
        float diameter = Mathf.Min(sizeCm * TXController.GetActualDPI() / 2.54f, m * rel);
        return Mathf.Max(4f, diameter * 0.5f);
    }

    public override void DrawGUI()
    {
        float alpha = joy.globalAlpha * animAlpha.cur;
        if (disableGui || alpha < 0.001f)
            return;
        GUI.color = Color.white;
        Texture2D hat = pressedCur ? pressedHatImg : releasedHatImg;
        Texture2D baseImg = pressedCur ? pressedBaseImg : releasedBaseImg;
        GUI.depth = GetGUIDepth();
        if (baseImg != null)
        {
            GUI.color = TXController.ScaleAlpha(animBaseColor.cur, alpha);
            GUI.DrawTexture(GetBaseDisplayRect(true), baseImg);
        }
        if (hat != null)
        {
            GUI.color = TXController.ScaleAlpha(animHatColor.cur, alpha);
            GUI.DrawTexture(GetHatDisplayRect(true), hat);
        }
    }
}
