using System;
using VantuEngine;

public enum TouchCoordSys
{
    SCREEN_PX,
    SCREEN_NORMALIZED,
    SCREEN_CM,
    SCREEN_INCH,
    LOCAL_PX,
    LOCAL_NORMALIZED,
    LOCAL_CM,
    LOCAL_INCH
}

// The order in which new two-finger gestures are judged (the name lists it).
public enum GestureDetectionOrder
{
    TWIST_PINCH_DRAG,
    TWIST_DRAG_PINCH,
    PINCH_TWIST_DRAG,
    PINCH_DRAG_TWIST,
    DRAG_TWIST_PINCH,
    DRAG_PINCH_TWIST
}

// The on-screen touch area: a circle, a box or a screen region taking up to
// two fingers. Touch events only fill per-poll records; presses, drags, taps,
// pinches and twists appear in the update, so every query answers for the
// last update, and a touch that begins and ends within one poll still shows
// as a press and release there.
[Serializable]
public class TXZone : TouchableControl
{
    public const float MIN_PINCH_DIST_PX = 2f;
    public const float PIXEL_POS_EPSILON_SQR = 0.1f;
    public const float PIXEL_DIST_EPSILON = 0.1f;
    public const float TWIST_ANGLE_EPSILON = 0.5f;
    public const int BOX_LEFT = 1;
    public const int BOX_CEN = 2;
    public const int BOX_RIGHT = 4;
    public const int BOX_TOP = 8;
    public const int BOX_MID = 16;
    public const int BOX_BOTTOM = 32;
    public const int BOX_TOP_LEFT = BOX_TOP | BOX_LEFT;
    public const int BOX_TOP_CEN = BOX_TOP | BOX_CEN;
    public const int BOX_TOP_RIGHT = BOX_TOP | BOX_RIGHT;
    public const int BOX_MID_LEFT = BOX_MID | BOX_LEFT;
    public const int BOX_MID_CEN = BOX_MID | BOX_CEN;
    public const int BOX_MID_RIGHT = BOX_MID | BOX_RIGHT;
    public const int BOX_BOTTOM_LEFT = BOX_BOTTOM | BOX_LEFT;
    public const int BOX_BOTTOM_CEN = BOX_BOTTOM | BOX_CEN;
    public const int BOX_BOTTOM_RIGHT = BOX_BOTTOM | BOX_RIGHT;
    public const int BOX_H_MASK = BOX_LEFT | BOX_CEN | BOX_RIGHT;
    public const int BOX_V_MASK = BOX_TOP | BOX_MID | BOX_BOTTOM;

    public ControlShape shape;
    public Vector2 posCm;
    public Vector2 sizeCm;
    public Rect regionRect;
    public Vector2 posPx;
    public Vector2 sizePx;
    public Vector2 layoutPosPx;
    public Vector2 layoutSizePx;
    public Rect screenRectPx;
    public Rect layoutRectPx;
    public bool enableSecondFinger;
    public bool nonExclusiveTouches;
    public bool strictTwoFingerStart;
    public bool freezeTwistWhenTooClose;
    public bool noPinchAfterDrag;
    public bool noPinchAfterTwist;
    public bool noTwistAfterDrag;
    public bool noTwistAfterPinch;
    public bool noDragAfterPinch;
    public bool noDragAfterTwist;
    public bool startPinchWhenTwisting;
    public bool startPinchWhenDragging;
    public bool startDragWhenPinching;
    public bool startDragWhenTwisting;
    public bool startTwistWhenDragging;
    public bool startTwistWhenPinching;
    public GestureDetectionOrder gestureDetectionOrder;
    // Stored with the layout, read by nothing here.
    public KeyCode debugKey;
    public Texture2D releasedImg;
    public Texture2D pressedImg;
    public bool overrideScale;
    public float releasedScale;
    public float pressedScale;
    public float disabledScale;
    public bool overrideColors;
    public Color releasedColor;
    public Color pressedColor;
    public Color disabledColor;
    public bool overrideAnimDuration;
    public float pressAnimDuration;
    public float releaseAnimDuration;
    public float disableAnimDuration;
    public float enableAnimDuration;
    public float showAnimDuration;
    public float hideAnimDuration;
    public AnimTimer animTimer;
    public AnimFloat animScale;
    public AnimColor animColor;

    // Gesture state: made by Init, rebuilt by OnReset.
    [NonSerialized] public Finger fingerA;
    [NonSerialized] public Finger fingerB;
    public bool multiCur;
    public bool multiPrev;
    public bool multiMoved;
    public bool multiJustMoved;
    public bool multiMidFrameReleased;
    public bool multiMidFramePressed;
    public float multiStartTime;
    public Vector2 multiPosCur;
    public Vector2 multiPosPrev;
    public Vector2 multiPosStart;
    public float multiExtremeCurDist;
    public Vector2 multiExtremeCurVec;
    public float multiLastMoveTime;
    public Vector2 multiDragVel;
    public bool justMultiTapped;
    public bool justMultiDoubleTapped;
    public bool justMultiDelayTapped;
    public bool waitForMultiDelyedTap;
    public float lastMultiTapTime;
    public bool nextTapCanBeMultiDoubleTap;
    public Vector2 lastMultiTapPos;
    public float twistStartAbs;
    public float twistCurAbs;
    public float twistPrevAbs;
    public float twistCur;
    public float twistPrev;
    public float twistCurRaw;
    public float twistStartRaw;
    public float twistExtremeCur;
    public float twistLastMoveTime;
    public float twistVel;
    public float pinchDistStart;
    public float pinchCurDist;
    public float pinchPrevDist;
    public float pinchExtremeCurDist;
    public float pinchLastMoveTime;
    public float pinchDistVel;
    public bool endedMultiMoved;
    public bool endedTwistMoved;
    public bool endedPinchMoved;
    public float endedMultiStartTime;
    public float endedMultiEndTime;
    public float endedPinchDistStart;
    public float endedPinchDistEnd;
    public float endedPinchDistVel;
    public float endedTwistAngle;
    public float endedTwistVel;
    public Vector2 endedMultiPosStart;
    public Vector2 endedMultiPosEnd;
    public Vector2 endedMultiDragVel;
    public bool pollMultiInitialState;
    public bool pollMultiReleasedInitial;
    public bool pollMultiTouched;
    public bool pollMultiReleased;
    public Vector2 pollMultiPosEnd;
    public Vector2 pollMultiPosStart;
    public Vector2 pollMultiPosCur;
    public bool twistMoved;
    public bool twistJustMoved;
    public bool pinchMoved;
    public bool pinchJustMoved;
    public bool uniMoved;
    public bool uniJustMoved;
    public bool uniCur;
    public bool uniPrev;
    public float uniStartTime;
    public Vector2 uniPosCur;
    public Vector2 uniPosStart;
    public Vector2 uniTotalDragCur;
    public Vector2 uniTotalDragPrev;
    public float uniExtremeDragCurDist;
    public Vector2 uniExtremeDragCurVec;
    public float uniLastMoveTime;
    public Vector2 uniDragVel;
    public float endedUniStartTime;
    public float endedUniEndTime;
    public Vector2 endedUniPosStart;
    public Vector2 endedUniPosEnd;
    public Vector2 endedUniTotalDrag;
    public Vector2 endedUniDragVel;
    public bool endedUniMoved;
    public bool uniMidFrameReleased;
    public bool uniMidFramePressed;
    public bool pollUniInitialState;
    public bool pollUniReleasedInitial;
    public bool pollUniTouched;
    public bool pollUniReleased;
    public bool pollUniWaitForDblStart;
    public bool pollUniWaitForDblEnd;
    public Vector2 pollUniPosEnd;
    public Vector2 pollUniPosStart;
    public Vector2 pollUniPosCur;
    public Vector2 pollUniPosPrev;
    public Vector2 pollUniDeltaAccum;
    public Vector2 pollUniDblEndPos;
    public Vector2 pollUniDeltaAccumAtEnd;

    public bool touchCanceled;
    public bool enableGetKey;
    public KeyCode getKeyCode;
    public KeyCode getKeyCodeAlt;
    public KeyCode getKeyCodeMulti;
    public KeyCode getKeyCodeMultiAlt;
    public bool enableGetButton;
    public string getButtonName;
    public string getButtonMultiName;
    public bool emulateMouse;
    public bool mousePosFromFirstFinger;
    public bool enableGetAxis;
    public string axisHorzName;
    public string axisVertName;
    public bool axisHorzFlip;
    public bool axisVertFlip;
    public float axisValScale;
    // Stored with the layout, read by nothing here.
    public bool codeUniJustPressed;
    public bool codeUniPressed;
    public bool codeUniJustReleased;
    public bool codeUniJustDragged;
    public bool codeUniDragged;
    public bool codeUniReleasedDrag;
    public bool codeMultiJustPressed;
    public bool codeMultiPressed;
    public bool codeMultiJustReleased;
    public bool codeMultiJustDragged;
    public bool codeMultiDragged;
    public bool codeMultiReleasedDrag;
    public bool codeJustTwisted;
    public bool codeTwisted;
    public bool codeReleasedTwist;
    public bool codeJustPinched;
    public bool codePinched;
    public bool codeReleasedPinch;
    public bool codeSimpleTap;
    public bool codeSingleTap;
    public bool codeDoubleTap;
    public bool codeSimpleMultiTap;
    public bool codeMultiSingleTap;
    public bool codeMultiDoubleTap;
    public bool codeCustomGUI;
    public bool codeCustomLayout;

    float ReleasedScale { get { return overrideScale ? releasedScale : joy.releasedZoneScale; } }
    float PressedScale { get { return overrideScale ? pressedScale : joy.pressedZoneScale; } }
    float DisabledScale { get { return overrideScale ? disabledScale : joy.disabledZoneScale; } }
    Color ReleasedColor { get { return overrideColors ? releasedColor : joy.defaultReleasedZoneColor; } }
    Color PressedColor { get { return overrideColors ? pressedColor : joy.defaultPressedZoneColor; } }
    Color DisabledColor { get { return overrideColors ? disabledColor : joy.defaultDisabledZoneColor; } }
    float PressDuration { get { return overrideAnimDuration ? pressAnimDuration : joy.pressAnimDuration; } }
    float ReleaseDuration { get { return overrideAnimDuration ? releaseAnimDuration : joy.releaseAnimDuration; } }
    float DisableDuration { get { return overrideAnimDuration ? disableAnimDuration : joy.disableAnimDuration; } }
    float EnableDuration { get { return overrideAnimDuration ? enableAnimDuration : joy.enableAnimDuration; } }
    float ShowDuration { get { return overrideAnimDuration ? showAnimDuration : joy.showAnimDuration; } }
    float HideDuration { get { return overrideAnimDuration ? hideAnimDuration : joy.hideAnimDuration; } }

    // Made once: the frame never allocates.
    void MakeFingers()
    {
        if (fingerA == null)
            fingerA = new Finger(this);
        if (fingerB == null)
            fingerB = new Finger(this);
    }

    // Look and layout.

    public override void Init(TXController joy)
    {
        visible = enabled = true;
        this.joy = joy;
        MakeFingers();
        fingerA.Reset();
        fingerB.Reset();
        AnimateParams(ReleasedScale, ReleasedColor, 0f);
        OnReset();
        if (initiallyDisabled)
            Disable(true);
        if (initiallyHidden)
            Hide(true);
    }

    public override void OnReset()
    {
        MakeFingers();
        fingerA.Reset();
        fingerB.Reset();
        ResetGestures();
        touchCanceled = false;
        AnimateParams(ReleasedScale, ReleasedColor, 0f);
        if (!enabled)
            Disable(true);
        if (!visible)
            Hide(true);
    }

    void ResetGestures()
    {
        nextTapCanBeMultiDoubleTap = justMultiDoubleTapped = justMultiDelayTapped = justMultiTapped = false;
        multiPrev = multiCur = false;
        twistMoved = twistJustMoved = pinchMoved = pinchJustMoved = false;
        uniMoved = uniJustMoved = uniCur = uniPrev = false;
        uniStartTime = lastMultiTapTime = multiStartTime = -100f;
        lastMultiTapPos = multiPosStart = multiPosPrev = multiPosCur = Vector2.zero;
        multiDragVel = uniDragVel = uniTotalDragPrev = uniTotalDragCur = uniPosStart = uniPosCur = Vector2.zero;
        pinchDistVel = twistPrevAbs = twistCur = twistPrev = twistCurRaw = twistStartAbs = twistCurAbs = 0f;
        pinchCurDist = pinchPrevDist = twistVel = pinchDistStart = 0f;
    }

    public void AnimateParams(float scale, Color color, float duration)
    {
        if (duration > 0f)
        {
            animTimer.Start(duration);
            animScale.MoveTo(scale);
            animColor.MoveTo(color);
            return;
        }
        animTimer.Reset(0f);
        animScale.Reset(scale);
        animColor.Reset(color);
    }

    Color Shown(Color c)
    {
        if (!visible)
            c.a = 0f;
        return c;
    }

    public override void Enable(bool skipAnimation)
    {
        enabled = true;
        AnimateParams(ReleasedScale, Shown(ReleasedColor), skipAnimation ? 0f : EnableDuration);
    }

    public override void Disable(bool skipAnim)
    {
        enabled = false;
        ReleaseTouches();
        AnimateParams(DisabledScale, Shown(DisabledColor), skipAnim ? 0f : DisableDuration);
    }

    public override void Show(bool skipAnim)
    {
        visible = true;
        float duration = skipAnim ? 0f : ShowDuration;
        if (enabled)
            AnimateParams(ReleasedScale, ReleasedColor, duration);
        else
            AnimateParams(DisabledScale, DisabledColor, duration);
    }

    public override void Hide(bool skipAnim)
    {
        visible = false;
        ReleaseTouches();
        Color c = animColor.end;
        c.a = 0f;
        AnimateParams(animScale.end, c, skipAnim ? 0f : HideDuration);
    }

    public void TotalTakeover()
    {
        joy.EndTouch(fingerA.touchId, this);
        joy.EndTouch(fingerB.touchId, this);
    }

    public void SetRect(Rect r)
    {
        if (r == screenRectPx)
            return;
        screenRectPx = r;
        posPx = r.center;
        sizePx = new Vector2(r.width, r.height);
        if (shape == ControlShape.CIRCLE)
            sizePx.x = sizePx.y = Mathf.Min(r.width, r.height);
        OnReset();
    }

    public override void ResetRect() { SetRect(layoutRectPx); }
    public Rect GetRect(bool getAutoRect) { return getAutoRect ? layoutRectPx : screenRectPx; }
    public Rect GetRect() { return screenRectPx; }

    public Rect GetDisplayRect(bool applyScale)
    {
        if (shape == ControlShape.SCREEN_REGION)
            return screenRectPx;
        return TXController.GetCenRect(posPx, sizePx * (applyScale ? animScale.cur : 1f));
    }

    public Rect GetDisplayRect() { return GetDisplayRect(true); }
    public Color GetColor() { return animColor.cur; }
    public int GetGUIDepth() { return joy.guiDepth + guiDepth + (uniCur ? joy.guiPressedOfs : 0); }
    public Texture2D GetDisplayTex() { return enabled && uniCur ? pressedImg : releasedImg; }

    public override void OnLayoutAddContent()
    {
        if (shape == ControlShape.RECT)
            joy.GetLayoutBox(this).AddContent(posCm, sizeCm);
        else if (shape == ControlShape.CIRCLE)
            joy.GetLayoutBox(this).AddContent(posCm, sizeCm.x);
    }

    public override void OnLayout()
    {
        if (shape == ControlShape.SCREEN_REGION)
        {
            layoutRectPx = joy.NormalizedRectToPx(regionRect, true);
            layoutPosPx = layoutRectPx.center;
            layoutSizePx = new Vector2(layoutRectPx.width, layoutRectPx.height);
        }
        else
        {
            LayoutBox box = joy.GetLayoutBox(this);
            layoutPosPx = box.GetScreenPos(posCm);
            layoutSizePx = sizeCm * box.contentSizeScale;
            layoutRectPx = TXController.GetCenRect(layoutPosPx, layoutSizePx);
        }
        posPx = layoutPosPx;
        sizePx = layoutSizePx;
        screenRectPx = layoutRectPx;
        OnReset();
    }

    public static int GetBoxPortion(int horzSections, int vertSections, Vector2 normalizedPos)
    {
        return Portion(horzSections, normalizedPos.x, BOX_LEFT, BOX_CEN, BOX_RIGHT) |
               Portion(vertSections, normalizedPos.y, BOX_TOP, BOX_MID, BOX_BOTTOM);
    }

    static int Portion(int sections, float p, int low, int mid, int high)
    {
        if (sections < 2)
            return 0;
        if (sections == 2)
            return p < 0.5f ? low : high;
        return p < 0.333f ? low : p > 0.666f ? high : mid;
    }

    public override void DrawGUI()
    {
        if (disableGui)
            return;
        bool pressed = uniCur || uniMidFramePressed;
        Texture2D img = pressed ? pressedImg : releasedImg;
        if (img == null)
            return;
        GUI.depth = joy.guiDepth + guiDepth + (pressed ? joy.guiPressedOfs : 0);
        GUI.color = TXController.ScaleAlpha(animColor.cur, joy.globalAlpha);
        GUI.DrawTexture(GetDisplayRect(true), img);
    }

    // Hit test and touch intake.

    public override HitTestResult HitTest(Vector2 touchPos, int touchId)
    {
        HitTestResult none;
        HitTestResult.Miss(out none);
        if (!enabled || !visible)
            return none;
        if (fingerA.touchId >= 0)
        {
            if (!enableSecondFinger || fingerB.touchId >= 0)
                return none;
            if (strictTwoFingerStart && !fingerA.pollTouched &&
                !(joy.curTime - fingerA.startTime <= joy.strictMultiFingerMaxTime))
                return none;
        }
        if (touchId == fingerA.touchId || touchId == fingerB.touchId)
            return none;
        HitTestResult r = none;
        if (shape == ControlShape.SCREEN_REGION)
            joy.HitRect(screenRectPx, touchPos, true, ref r);
        else if (shape == ControlShape.RECT)
            joy.HitHalfBox(touchPos.x - posPx.x, touchPos.y - posPx.y, sizePx.x * 0.5f, sizePx.y * 0.5f, true, ref r);
        else
            joy.HitCircle(touchPos.x - posPx.x, touchPos.y - posPx.y, sizePx.x * 0.5f, true, ref r);
        r.prio = prio;
        r.distScale = hitDistScale;
        return r;
    }

    EventResult Taken { get { return nonExclusiveTouches ? EventResult.SHARED : EventResult.HANDLED; } }

    Finger HolderOf(int touchId)
    {
        if (touchId < 0)
            return null;
        if (fingerA.touchId == touchId)
            return fingerA;
        if (fingerB.touchId == touchId)
            return fingerB;
        return null;
    }

    Vector2 PollMidpoint() { return (fingerA.pollPosCur + fingerB.pollPosCur) * 0.5f; }

    public override void OnPrePoll()
    {
        fingerA.OnPrePoll();
        fingerB.OnPrePoll();
    }

    public override EventResult OnTouchStart(int touchId, Vector2 pos)
    {
        if (fingerA.touchId >= 0 && fingerB.touchId >= 0)
            return EventResult.NOT_HANDLED;
        Finger f = fingerA.touchId < 0 ? fingerA : fingerB;
        Finger other = f == fingerA ? fingerB : fingerA;
        touchCanceled = false;
        f.touchId = touchId;
        f.touchVerified = true;
        f.touchPos = f.pollPosStart = f.pollPosCur = pos;
        f.pollTouched = true;
        if (other.touchId >= 0)
        {
            other.CancelTap();
            Vector2 mid = PollMidpoint();
            pollMultiTouched = true;
            pollMultiPosStart = pollMultiPosCur = mid;
            pollUniPosCur = mid;
            // A second finger landing before any movement makes the midpoint the one-point start.
            if (pollUniWaitForDblStart)
            {
                pollUniPosStart = mid;
                pollUniWaitForDblStart = false;
                pollUniWaitForDblEnd = true;
            }
        }
        else
        {
            pollUniTouched = true;
            pollUniPosStart = pollUniPosCur = pollUniPosPrev = pos;
            pollUniWaitForDblStart = true;
            pollUniWaitForDblEnd = false;
            // default, not Vector2.zero: that is a call the runtime does not inline.
            pollUniDeltaAccum = default(Vector2);
        }
        return Taken;
    }

    public override EventResult OnTouchMove(int touchId, Vector2 pos)
    {
        Finger f = HolderOf(touchId);
        if (f == null)
            return EventResult.NOT_HANDLED;
        f.touchVerified = true;
        f.pollPosCur = pos;
        if (fingerA.touchId >= 0 && fingerB.touchId >= 0)
            pollMultiPosCur = pollUniPosCur = PollMidpoint();
        else
            pollUniPosCur = pos;
        if (pollUniPosCur != pollUniPosPrev)
        {
            pollUniWaitForDblStart = pollUniWaitForDblEnd = false;
            pollUniDeltaAccum += pollUniPosCur - pollUniPosPrev;
            pollUniPosPrev = pollUniPosCur;
        }
        return Taken;
    }

    public override EventResult OnTouchEnd(int touchId, bool canceled)
    {
        Finger f = HolderOf(touchId);
        if (f == null)
            return EventResult.NOT_HANDLED;
        Finger other = f == fingerA ? fingerB : fingerA;
        touchCanceled = canceled;
        f.touchId = -1;
        f.touchVerified = true;
        if (!f.pollReleased)
        {
            f.pollReleased = true;
            f.pollPosEnd = f.pollPosCur;
            if (f.pollInitialState)
            {
                f.pollReleasedInitial = true;
                f.pollTouched = false;
            }
        }
        if (other.touchId >= 0)
        {
            pollUniPosCur = other.pollPosCur;
            pollUniWaitForDblEnd = true;
            pollUniDblEndPos = PollMidpoint();
        }
        else if (!pollUniReleased)
        {
            pollUniReleased = true;
            if (pollUniWaitForDblEnd)
            {
                pollUniPosEnd = pollUniDblEndPos;
                pollUniWaitForDblEnd = false;
            }
            else
            {
                pollUniPosEnd = pollUniPosCur;
            }
            pollUniDeltaAccumAtEnd = pollUniDeltaAccum;
            pollUniDeltaAccum = default(Vector2);
            if (pollUniInitialState)
            {
                pollUniReleasedInitial = true;
                pollUniTouched = false;
            }
        }
        pollUniPosPrev = pollUniPosCur;
        if (other.touchId >= 0 && !pollMultiReleased)
        {
            pollMultiReleased = true;
            pollMultiPosEnd = pollMultiPosCur;
            if (pollMultiInitialState)
            {
                pollMultiReleasedInitial = true;
                pollMultiTouched = false;
            }
        }
        return Taken;
    }

    public override void OnPostPoll()
    {
        if (fingerA.touchId >= 0 && !fingerA.touchVerified)
            OnTouchEnd(fingerA.touchId, false);
        if (fingerB.touchId >= 0 && !fingerB.touchVerified)
            OnTouchEnd(fingerB.touchId, false);
    }

    public override void ReleaseTouches()
    {
        if (fingerA.touchId >= 0)
            OnTouchEnd(fingerA.touchId, true);
        if (fingerB.touchId >= 0)
            OnTouchEnd(fingerB.touchId, true);
    }

    public override void TakeoverTouches(TouchableControl controlToUntouch)
    {
        if (controlToUntouch == null)
            return;
        if (fingerA.touchId >= 0)
            controlToUntouch.OnTouchEnd(fingerA.touchId, true);
        if (fingerB.touchId >= 0)
            controlToUntouch.OnTouchEnd(fingerB.touchId, true);
    }

    // The frame.

    public override void OnUpdate(bool firstUpdate)
    {
        fingerA.PreUpdate(firstUpdate);
        fingerB.PreUpdate(firstUpdate);
        UpdateUniTrack();
        UpdateMultiTrack();
        DetectMultiTaps();

        if (emulateMouse)
        {
            Vector2 p = mousePosFromFirstFinger ? fingerA.posCur : uniPosCur;
            joy.emuMousePos = new Vector2(p.x, Screen.height - p.y);
        }

        if (uniCur != uniPrev && enabled)
        {
            // A zone hidden while pressed stays hidden.
            if (uniCur)
                AnimateParams(PressedScale, Shown(PressedColor), PressDuration);
            else
                AnimateParams(ReleasedScale, Shown(ReleasedColor),
                              touchCanceled ? joy.cancelAnimDuration : ReleaseDuration);
        }

        if (animTimer.Enabled)
        {
            animTimer.Update(joy.deltaTime);
            float e = TXController.SlowDownEase(animTimer.Nt);
            animColor.Update(e);
            animScale.Update(e);
            if (!animTimer.Running)
                animTimer.Disable();
        }
    }

    public override void OnPostUpdate(bool firstUpdate) {}

    // A velocity follows the change since the last update, and stays for the
    // preserve time once the movement stops.
    internal static void FollowVelocity(Vector2 change, ref Vector2 vel, ref float lastMoveTime, TXController joy)
    {
        if (change.x * change.x + change.y * change.y < 0.1f)
        {
            if (joy.curTime - lastMoveTime > joy.velPreserveTime)
                vel = Vector2.zero;
            return;
        }
        lastMoveTime = joy.curTime;
        vel = change * joy.invDeltaTime;
    }

    void UpdateUniTrack()
    {
        uniPrev = uniCur;
        uniTotalDragPrev = uniTotalDragCur;
        uniMidFramePressed = uniMidFrameReleased = false;
        if (uniCur && pollUniReleasedInitial)
            OnUniEnd(pollUniPosEnd, pollUniDeltaAccumAtEnd);
        if (pollUniTouched)
            OnUniStart(pollUniPosStart, pollUniPosCur);
        bool held = fingerA.touchId >= 0 || fingerB.touchId >= 0;
        if (held != uniCur)
        {
            if (uniCur)
                OnUniEnd(pollUniPosEnd, pollUniDeltaAccumAtEnd);
            else
                OnUniStart(pollUniPosStart, pollUniPosCur);
        }
        if (pollUniInitialState)
            uniMidFrameReleased = pollUniReleasedInitial && uniCur;
        else if (pollUniTouched)
            uniMidFramePressed = !uniCur;
        if (uniCur)
            uniPosCur = pollUniPosCur;
        uniTotalDragCur += pollUniDeltaAccum;

        uniExtremeDragCurVec.x = Mathf.Max(uniExtremeDragCurVec.x, Math.Abs(uniTotalDragCur.x));
        uniExtremeDragCurVec.y = Mathf.Max(uniExtremeDragCurVec.y, Math.Abs(uniTotalDragCur.y));
        uniExtremeDragCurDist = Mathf.Max(uniExtremeDragCurDist, uniTotalDragCur.magnitude);
        uniJustMoved = false;
        if (!uniMoved && uniExtremeDragCurDist > joy.touchTapMaxDistPx)
            uniMoved = uniJustMoved = true;
        if (uniCur)
            FollowVelocity(uniTotalDragCur - uniTotalDragPrev, ref uniDragVel, ref uniLastMoveTime, joy);

        pollUniReleasedInitial = pollUniTouched = pollUniReleased = false;
        pollUniInitialState = uniCur;
        pollUniPosEnd = pollUniPosStart = pollUniPosPrev = pollUniPosCur = uniPosCur;
        pollUniWaitForDblStart = pollUniWaitForDblEnd = false;
        pollUniDeltaAccumAtEnd = pollUniDblEndPos = pollUniDeltaAccum = Vector2.zero;
    }

    void OnUniStart(Vector2 startPos, Vector2 curPos)
    {
        uniCur = true;
        uniStartTime = joy.curTime;
        uniPosStart = startPos;
        uniPosCur = curPos;
        uniMoved = uniJustMoved = false;
        uniExtremeDragCurVec = Vector2.zero;
        uniExtremeDragCurDist = 0f;
        uniDragVel = uniTotalDragPrev = uniTotalDragCur = Vector2.zero;
    }

    void OnUniEnd(Vector2 endPos, Vector2 endDeltaAccum)
    {
        uniTotalDragCur += endDeltaAccum;
        uniPosCur = endPos;
        uniCur = false;
        endedUniPosEnd = endPos;
        endedUniStartTime = uniStartTime;
        endedUniEndTime = joy.curTime;
        endedUniDragVel = uniDragVel;
        endedUniPosStart = uniPosStart;
        endedUniTotalDrag = uniTotalDragCur;
        endedUniMoved = uniMoved;
    }

    void UpdateMultiTrack()
    {
        multiPrev = multiCur;
        multiPosPrev = multiPosCur;
        pinchPrevDist = pinchCurDist;
        twistPrevAbs = twistCurAbs;
        twistPrev = twistCur;
        multiMidFramePressed = multiMidFrameReleased = false;
        if (multiCur && pollMultiReleasedInitial)
            OnMultiEnd(pollMultiPosEnd);
        if (pollMultiTouched)
            OnMultiStart(pollMultiPosStart, pollMultiPosCur);
        bool both = fingerA.touchId >= 0 && fingerB.touchId >= 0;
        if (both != multiCur)
        {
            if (multiCur)
                OnMultiEnd(pollMultiPosEnd);
            else
                OnMultiStart(pollMultiPosStart, pollMultiPosCur);
        }
        if (pollMultiInitialState)
            multiMidFrameReleased = pollMultiReleasedInitial && multiCur;
        else if (pollMultiTouched)
            multiMidFramePressed = !multiCur;
        if (multiCur)
            multiPosCur = pollMultiPosCur;
        UpdateMultiTouchState(false);

        pollMultiReleasedInitial = pollMultiTouched = pollMultiReleased = false;
        pollMultiInitialState = multiCur;
        pollMultiPosEnd = pollMultiPosStart = pollMultiPosCur = multiPosCur;
    }

    void OnMultiStart(Vector2 startPos, Vector2 curPos)
    {
        multiCur = true;
        multiStartTime = joy.curTime;
        multiPosStart = startPos;
        multiPosCur = multiPosPrev = curPos;
        multiMoved = false;
        multiLastMoveTime = 0f;
        multiDragVel = multiExtremeCurVec = Vector2.zero;
        multiExtremeCurDist = 0f;
        pinchDistStart = pinchPrevDist = pinchCurDist = GetFingerDist();
        pinchMoved = pinchJustMoved = false;
        pinchExtremeCurDist = pinchLastMoveTime = pinchDistVel = 0f;
        twistStartAbs = twistPrevAbs = twistCurAbs = GetFingerAbsAngle(0f);
        twistPrev = twistCur = 0f;
        twistMoved = twistJustMoved = false;
        twistExtremeCur = twistLastMoveTime = twistVel = 0f;
    }

    void OnMultiEnd(Vector2 endPos)
    {
        multiPosCur = endPos;
        multiCur = false;
        endedMultiStartTime = multiStartTime;
        endedMultiEndTime = joy.curTime;
        endedMultiPosEnd = endPos;
        endedMultiPosStart = multiPosStart;
        endedMultiDragVel = multiDragVel;
        endedTwistAngle = twistCur;
        endedTwistVel = twistVel;
        endedPinchDistStart = pinchDistStart;
        endedPinchDistEnd = pinchCurDist;
        endedPinchDistVel = pinchDistVel;
        endedMultiMoved = multiMoved;
        endedTwistMoved = twistMoved;
        endedPinchMoved = pinchMoved;
    }

    // The three gestures judged in the configured order: an earlier one can
    // block a later one, never the reverse within one update.
    static readonly byte[] s_JudgeOrders = {
        0, 1, 2,  0, 2, 1,  1, 0, 2,  1, 2, 0,  2, 0, 1,  2, 1, 0,  0, 0, 0
    };

    void UpdateMultiTouchState(bool lastUpdateMode)
    {
        if (lastUpdateMode)
            return;
        multiJustMoved = pinchJustMoved = twistJustMoved = false;
        if (!multiCur)
            return;

        Vector2 d = multiPosCur - multiPosStart;
        multiExtremeCurVec.x = Mathf.Max(multiExtremeCurVec.x, Math.Abs(d.x));
        multiExtremeCurVec.y = Mathf.Max(multiExtremeCurVec.y, Math.Abs(d.y));
        multiExtremeCurDist = Mathf.Max(multiExtremeCurDist, d.magnitude);
        bool wantDrag = !multiMoved && multiExtremeCurDist > joy.touchTapMaxDistPx;

        pinchCurDist = GetFingerDist();
        pinchExtremeCurDist = Mathf.Max(pinchExtremeCurDist, Math.Abs(pinchCurDist - pinchDistStart));
        bool wantPinch = !pinchMoved && pinchExtremeCurDist > joy.pinchMinDistPx;

        twistCurAbs = GetFingerAbsAngle(twistPrevAbs);
        twistCurRaw = Mathf.DeltaAngle(twistCurAbs, twistStartAbs);
        bool tooClose = pinchCurDist <= joy.twistSafeFingerDistPx;
        // The twist starts once the fingers' arc movement passes the pinch threshold.
        bool wantTwist = !twistMoved && !tooClose &&
                         pinchCurDist * 2f * Math.Abs(twistCurRaw) * 0.017453292f > joy.pinchMinDistPx;
        if (twistMoved && !(tooClose && freezeTwistWhenTooClose))
        {
            twistCur = twistCurRaw - twistStartRaw;
            twistExtremeCur = Mathf.Max(twistExtremeCur, Math.Abs(twistCur));
        }

        int order = (int)gestureDetectionOrder;
        int first = order >= 0 && order < 6 ? order * 3 : 18;
        for (int i = first; i < first + 3; ++i)
        {
            switch (s_JudgeOrders[i])
            {
            case 0:
                if (twistMoved || wantTwist)
                {
                    if (noDragAfterTwist)
                        wantDrag = false;
                    if (noPinchAfterTwist)
                        wantPinch = false;
                }
                break;
            case 1:
                if (pinchMoved || wantPinch)
                {
                    if (noDragAfterPinch)
                        wantDrag = false;
                    if (noTwistAfterPinch)
                        wantTwist = false;
                }
                break;
            default:
                if (multiMoved || wantDrag)
                {
                    if (noTwistAfterDrag)
                        wantTwist = false;
                    if (noPinchAfterDrag)
                        wantPinch = false;
                }
                break;
            }
        }

        if (wantDrag)
            OnMultiDragStart();
        if (wantPinch)
            OnPinchStart();
        if (wantTwist)
            OnTwistStart();

        FollowVelocity(multiPosCur - multiPosPrev, ref multiDragVel, ref multiLastMoveTime, joy);
        if (!PxDistEquals(pinchCurDist, pinchPrevDist))
        {
            pinchDistVel = (pinchCurDist - pinchPrevDist) * joy.invDeltaTime;
            pinchLastMoveTime = joy.curTime;
        }
        else if (joy.curTime - pinchLastMoveTime > joy.velPreserveTime)
        {
            pinchDistVel = 0f;
        }
        if (!TwistAngleEquals(twistCur, twistPrev))
        {
            twistVel = (twistCur - twistPrev) * joy.invDeltaTime;
            twistLastMoveTime = joy.curTime;
        }
        else if (joy.curTime - twistLastMoveTime > joy.velPreserveTime)
        {
            twistVel = 0f;
        }
    }

    // Each start latches its gesture first, so the chains end.
    void OnMultiDragStart()
    {
        if (multiMoved)
            return;
        multiMoved = multiJustMoved = true;
        if (startTwistWhenDragging)
            OnTwistStart();
        if (startPinchWhenDragging)
            OnPinchStart();
    }

    void OnPinchStart()
    {
        if (pinchMoved)
            return;
        pinchMoved = pinchJustMoved = true;
        if (startDragWhenPinching)
            OnMultiDragStart();
        if (startTwistWhenPinching)
            OnTwistStart();
    }

    void OnTwistStart()
    {
        if (twistMoved)
            return;
        twistMoved = twistJustMoved = true;
        twistStartRaw = twistCurRaw;
        twistCur = 0f;
        if (startDragWhenTwisting)
            OnMultiDragStart();
        if (startPinchWhenTwisting)
            OnPinchStart();
    }

    // A two-finger tap is never also a one-finger tap.
    void DetectMultiTaps()
    {
        float now = joy.curTime;
        justMultiTapped = justMultiDoubleTapped = justMultiDelayTapped = false;
        if ((multiPrev && !multiCur) || multiMidFramePressed || multiMidFrameReleased)
        {
            if (endedMultiMoved || endedMultiEndTime - endedMultiStartTime > joy.touchTapMaxTime)
            {
                waitForMultiDelyedTap = nextTapCanBeMultiDoubleTap = false;
                return;
            }
            bool isDouble =
                nextTapCanBeMultiDoubleTap && endedMultiStartTime - lastMultiTapTime <= joy.doubleTapMaxGapTime;
            justMultiTapped = true;
            justMultiDoubleTapped = isDouble;
            waitForMultiDelyedTap = nextTapCanBeMultiDoubleTap = !isDouble;
            lastMultiTapPos = endedMultiPosStart;
            lastMultiTapTime = now;
            fingerA.CancelTap();
            fingerB.CancelTap();
        }
        else if (multiCur && !multiPrev)
        {
            waitForMultiDelyedTap = false;
        }
        else if (waitForMultiDelyedTap && now - lastMultiTapTime > joy.doubleTapMaxGapTime)
        {
            justMultiDelayTapped = true;
            waitForMultiDelyedTap = false;
        }
    }

    // Input emulation, asked by the controller after the sticks.

    public virtual float GetAxisEx(string axisName, out bool axisSupported)
    {
        axisSupported = false;
        if (!enableGetAxis)
            return 0f;
        if (string.Equals(axisName, axisHorzName))
        {
            axisSupported = true;
            float v = GetUniDragDelta(TouchCoordSys.SCREEN_PX, true).x * axisValScale;
            return axisHorzFlip ? -v : v;
        }
        if (string.Equals(axisName, axisVertName))
        {
            axisSupported = true;
            // Dragging up is positive.
            float v = -(GetUniDragDelta(TouchCoordSys.SCREEN_PX, true).y * axisValScale);
            return axisVertFlip ? -v : v;
        }
        return 0f;
    }

    enum Edge { Held, Down, Up }

    bool UniEdge(Edge e) { return e == Edge.Held ? uniCur : e == Edge.Down ? uniCur && !uniPrev : !uniCur && uniPrev; }
    bool MultiEdge(Edge e)
   {
       return e == Edge.Held ? multiCur : e == Edge.Down ? multiCur && !multiPrev : !multiCur && multiPrev;
   }

    bool ButtonQuery(string buttonName, Edge e, out bool buttonSupported)
    {
        buttonSupported = false;
        if (!enableGetButton)
            return false;
        if (string.Equals(buttonName, getButtonName))
        {
            buttonSupported = true;
            return UniEdge(e);
        }
        if (string.Equals(buttonName, getButtonMultiName))
        {
            buttonSupported = true;
            return MultiEdge(e);
        }
        return false;
    }

    bool KeyQuery(KeyCode key, Edge e, out bool keySupported)
    {
        keySupported = false;
        if (!enableGetKey || key == KeyCode.None)
            return false;
        if (key == getKeyCode || key == getKeyCodeAlt)
        {
            keySupported = true;
            return UniEdge(e);
        }
        if (key == getKeyCodeMulti || key == getKeyCodeMultiAlt)
        {
            keySupported = true;
            return MultiEdge(e);
        }
        return false;
    }

    public virtual bool GetButtonEx(string buttonName, out bool buttonSupported)
    {
        return ButtonQuery(buttonName, Edge.Held, out buttonSupported);
    }

    public virtual bool GetButtonDownEx(string buttonName, out bool buttonSupported)
    {
        return ButtonQuery(buttonName, Edge.Down, out buttonSupported);
    }

    public virtual bool GetButtonUpEx(string buttonName, out bool buttonSupported)
    {
        return ButtonQuery(buttonName, Edge.Up, out buttonSupported);
    }

    public virtual bool GetKeyEx(KeyCode key, out bool keySupported)
    {
        return KeyQuery(key, Edge.Held, out keySupported);
    }

    public virtual bool GetKeyDownEx(KeyCode key, out bool keySupported)
    {
        return KeyQuery(key, Edge.Down, out keySupported);
    }

    public virtual bool GetKeyUpEx(KeyCode key, out bool keySupported)
    {
        return KeyQuery(key, Edge.Up, out keySupported);
    }

    public float GetAxis(string axisName)
    {
        bool supported;
        return GetAxisEx(axisName, out supported);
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

    public bool GetKey(KeyCode key)
    {
        bool supported;
        return GetKeyEx(key, out supported);
    }

    public bool GetKeyDown(KeyCode key)
    {
        bool supported;
        return GetKeyDownEx(key, out supported);
    }

    public bool GetKeyUp(KeyCode key)
    {
        bool supported;
        return GetKeyUpEx(key, out supported);
    }

    // Fingers and their measures.

    public Finger GetFinger(int i) { return i == 0 ? fingerA : i == 1 ? fingerB : null; }
    Finger F(int fingerId) { return fingerId == 1 ? fingerB : fingerA; }

    public int GetFingerNum() { return (fingerA.curState ? 1 : 0) + (fingerB.curState ? 1 : 0); }
    public Vector2 GetCenterPos() { return (fingerA.posCur + fingerB.posCur) * 0.5f; }

    public bool MultiTouchPossible()
    {
        return enableSecondFinger && fingerA.curState && !fingerB.curState &&
               (!strictTwoFingerStart || joy.curTime - fingerA.startTime < joy.strictMultiFingerMaxTime);
    }

    public float GetFingerDist()
    {
        return Mathf.Max(MIN_PINCH_DIST_PX, (fingerB.posCur - fingerA.posCur).magnitude);
    }

    public float GetFingerAbsAngle(float lastAngle)
    {
        Vector2 v = fingerB.posCur - fingerA.posCur;
        if (v.sqrMagnitude < 0.00001f)
            return lastAngle;
        return (float)Math.Atan2(v.y, v.x) * 57.29578f;
    }

    public static bool PxPosEquals(Vector2 p0, Vector2 p1) { return (p1 - p0).sqrMagnitude < PIXEL_POS_EPSILON_SQR; }
    public static bool PxDistEquals(float d0, float d1) { return Math.Abs(d0 - d1) < PIXEL_DIST_EPSILON; }
    public static bool TwistAngleEquals(float a0, float a1)
    {
        return Math.Abs(Mathf.DeltaAngle(a0, a1)) < TWIST_ANGLE_EPSILON;
    }

    // Coordinate systems. A zone side of 0 gives 0 in its normalized
    // coordinates rather than an infinite value.

    static float Over(float v, float size) { return size != 0f ? v / size : 0f; }

    static bool IsLocal(TouchCoordSys cs) { return cs >= TouchCoordSys.LOCAL_PX && cs <= TouchCoordSys.LOCAL_INCH; }

    public Vector2 TransformPos(Vector2 screenPosPx, TouchCoordSys posType, bool deltaMode)
    {
        Vector2 p = screenPosPx;
        if (!deltaMode && IsLocal(posType))
            p = new Vector2(p.x - screenRectPx.xMin, p.y - screenRectPx.yMin);
        return new Vector2(TransformPosX(p.x, posType), TransformPosY(p.y, posType));
    }

    public float TransformPos(float screenPosPx, TouchCoordSys posType)
    {
        switch (posType)
        {
        case TouchCoordSys.SCREEN_NORMALIZED: return Over(screenPosPx, Mathf.Max(Screen.width, Screen.height));
        case TouchCoordSys.LOCAL_NORMALIZED: return Over(screenPosPx, screenRectPx.width);
        default: return TransformPosX(screenPosPx, posType);
        }
    }

    public float TransformPosX(float screenPosPx, TouchCoordSys posType)
    {
        switch (posType)
        {
        case TouchCoordSys.SCREEN_NORMALIZED: return Over(screenPosPx, Screen.width);
        case TouchCoordSys.LOCAL_NORMALIZED: return Over(screenPosPx, screenRectPx.width);
        default: return Physical(screenPosPx, posType);
        }
    }

    public float TransformPosY(float screenPosPx, TouchCoordSys posType)
    {
        switch (posType)
        {
        case TouchCoordSys.SCREEN_NORMALIZED: return Over(screenPosPx, Screen.height);
        case TouchCoordSys.LOCAL_NORMALIZED: return Over(screenPosPx, screenRectPx.height);
        default: return Physical(screenPosPx, posType);
        }
    }

    static float Physical(float px, TouchCoordSys cs)
    {
        switch (cs)
        {
        case TouchCoordSys.SCREEN_CM:
        case TouchCoordSys.LOCAL_CM: return px / (TXController.GetActualDPI() / 2.54f);
        case TouchCoordSys.SCREEN_INCH:
        case TouchCoordSys.LOCAL_INCH: return px / TXController.GetActualDPI();
        default: return px;
        }
    }

    Vector2 Pos(Vector2 p, TouchCoordSys cs) { return TransformPos(p, cs, false); }
    Vector2 Vec(Vector2 v, TouchCoordSys cs) { return TransformPos(v, cs, true); }

    // Press state.

    public bool Pressed(int fingerId, bool trueOnMidFramePress, bool falseOnMidFrameRelease)
    {
        return F(fingerId).Pressed(trueOnMidFramePress, falseOnMidFrameRelease);
    }

    public bool Pressed(int fingerId) { return F(fingerId).curState; }
    public bool UniPressed(bool trueOnMidFramePress, bool falseOnMidFrameRelease)
    {
        return (uniCur || (trueOnMidFramePress && uniMidFramePressed)) &&
               !(falseOnMidFrameRelease && uniMidFrameReleased);
    }

    public bool UniPressed() { return uniCur; }
    public bool MultiPressed(bool trueOnMidFramePress, bool falseOnMidFrameRelease)
    {
        return (multiCur || (trueOnMidFramePress && multiMidFramePressed)) &&
               !(falseOnMidFrameRelease && multiMidFrameReleased);
    }

    public bool MultiPressed() { return multiCur; }

    public bool JustPressed(int fingerId, bool trueOnMidFramePress, bool trueOnMidFrameRelease)
    {
        return F(fingerId).JustPressed(trueOnMidFramePress, trueOnMidFrameRelease);
    }

    public bool JustPressed(int fingerId) { Finger f = F(fingerId); return f.curState && !f.prevState; }
    public bool JustUniPressed(bool trueOnMidFramePress, bool trueOnMidFrameRelease)
    {
        return (uniCur && !uniPrev) || (trueOnMidFramePress && uniMidFramePressed) ||
               (trueOnMidFrameRelease && uniMidFrameReleased);
    }

    public bool JustUniPressed() { return uniCur && !uniPrev; }
    public bool JustMultiPressed(bool trueOnMidFramePress, bool trueOnMidFrameRelease)
    {
        return (multiCur && !multiPrev) || (trueOnMidFramePress && multiMidFramePressed) ||
               (trueOnMidFrameRelease && multiMidFrameReleased);
    }

    public bool JustMultiPressed() { return multiCur && !multiPrev; }

    public bool JustReleased(int fingerId, bool trueOnMidFramePress, bool trueOnMidFrameRelease)
    {
        return F(fingerId).JustReleased(trueOnMidFramePress, trueOnMidFrameRelease);
    }

    public bool JustReleased(int fingerId) { Finger f = F(fingerId); return f.prevState && !f.curState; }
    public bool JustUniReleased(bool trueOnMidFramePress, bool trueOnMidFrameRelease)
    {
        return (uniPrev && !uniCur) || (trueOnMidFramePress && uniMidFramePressed) ||
               (trueOnMidFrameRelease && uniMidFrameReleased);
    }

    public bool JustUniReleased() { return uniPrev && !uniCur; }
    public bool JustMultiReleased(bool trueOnMidFramePress, bool trueOnMidFrameRelease)
    {
        return (multiPrev && !multiCur) || (trueOnMidFramePress && multiMidFramePressed) ||
               (trueOnMidFrameRelease && multiMidFrameReleased);
    }

    public bool JustMultiReleased() { return multiPrev && !multiCur; }

    public bool JustMidFramePressed(int fingerId) { return F(fingerId).midFramePressed; }
    public bool JustMidFrameReleased(int fingerId) { return F(fingerId).midFrameReleased; }
    public bool JustMidFrameUniPressed() { return uniMidFramePressed; }
    public bool JustMidFrameUniReleased() { return uniMidFrameReleased; }
    public bool JustMidFrameMultiPressed() { return multiMidFramePressed; }
    public bool JustMidFrameMultiReleased() { return multiMidFrameReleased; }

    public float GetTouchDuration(int fingerId)
    {
        Finger f = F(fingerId);
        return f.curState ? joy.curTime - f.startTime : 0f;
    }

    public float GetUniTouchDuration() { return uniCur ? joy.curTime - uniStartTime : 0f; }
    public float GetMultiTouchDuration() { return multiCur ? joy.curTime - multiStartTime : 0f; }

    // Positions.

    public Vector2 GetPos(int fingerId, TouchCoordSys cs) { return Pos(F(fingerId).posCur, cs); }
    public Vector2 GetPos(int fingerId) { return F(fingerId).posCur; }
    public Vector2 GetUniPos(TouchCoordSys cs) { return Pos(uniPosCur, cs); }
    public Vector2 GetUniPos() { return uniPosCur; }
    public Vector2 GetMultiPos(TouchCoordSys cs) { return Pos(multiPosCur, cs); }
    public Vector2 GetMultiPos() { return multiPosCur; }
    public Vector2 GetStartPos(int fingerId, TouchCoordSys cs) { return Pos(F(fingerId).startPos, cs); }
    public Vector2 GetStartPos(int fingerId) { return F(fingerId).startPos; }
    public Vector2 GetUniStartPos(TouchCoordSys cs) { return Pos(uniPosStart, cs); }
    public Vector2 GetUniStartPos() { return uniPosStart; }
    public Vector2 GetMultiStartPos(TouchCoordSys cs) { return Pos(multiPosStart, cs); }
    public Vector2 GetMultiStartPos() { return multiPosStart; }

    // Drags: nothing until the track has dragged, unless raw.

    public Vector2 GetDragVec(int fingerId, TouchCoordSys cs, bool raw)
    {
        Finger f = F(fingerId);
        return raw || f.moved ? Vec(f.posCur - f.startPos, cs) : Vector2.zero;
    }

    public Vector2 GetDragVec(int fingerId) { return GetDragVec(fingerId, TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetDragVec(int fingerId, TouchCoordSys cs) { return GetDragVec(fingerId, cs, false); }
    public Vector2 GetDragVec(int fingerId, bool raw) { return GetDragVec(fingerId, TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetDragVecRaw(int fingerId) { return GetDragVec(fingerId, TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetDragVecRaw(int fingerId, TouchCoordSys cs) { return GetDragVec(fingerId, cs, true); }

    public Vector2 GetUniDragVec(TouchCoordSys cs, bool raw)
    {
        return raw || uniMoved ? Vec(uniTotalDragCur, cs) : Vector2.zero;
    }

    public Vector2 GetUniDragVec() { return GetUniDragVec(TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetUniDragVec(TouchCoordSys cs) { return GetUniDragVec(cs, false); }
    public Vector2 GetUniDragVec(bool raw) { return GetUniDragVec(TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetUniDragVecRaw() { return GetUniDragVec(TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetUniDragVecRaw(TouchCoordSys cs) { return GetUniDragVec(cs, true); }

    public Vector2 GetMultiDragVec(TouchCoordSys cs, bool raw)
    {
        return raw || multiMoved ? Vec(multiPosCur - multiPosStart, cs) : Vector2.zero;
    }

    public Vector2 GetMultiDragVec() { return GetMultiDragVec(TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetMultiDragVec(TouchCoordSys cs) { return GetMultiDragVec(cs, false); }
    public Vector2 GetMultiDragVec(bool raw) { return GetMultiDragVec(TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetMultiDragVecRaw() { return GetMultiDragVec(TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetMultiDragVecRaw(TouchCoordSys cs) { return GetMultiDragVec(cs, true); }

    // The update where a drag starts reports the whole drag so far.
    static Vector2 Delta(bool raw, bool moved, bool justMoved, Vector2 cur, Vector2 prev, Vector2 start)
    {
        if (raw)
            return cur - prev;
        if (!moved)
            return Vector2.zero;
        return justMoved ? cur - start : cur - prev;
    }

    public Vector2 GetDragDelta(int fingerId, TouchCoordSys cs, bool raw)
    {
        Finger f = F(fingerId);
        return Vec(Delta(raw, f.moved, f.justMoved, f.posCur, f.posPrev, f.startPos), cs);
    }

    public Vector2 GetDragDelta(int fingerId) { return GetDragDelta(fingerId, TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetDragDelta(int fingerId, TouchCoordSys cs) { return GetDragDelta(fingerId, cs, false); }
    public Vector2 GetDragDelta(int fingerId, bool raw) { return GetDragDelta(fingerId, TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetDragDeltaRaw(int fingerId) { return GetDragDelta(fingerId, TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetDragDeltaRaw(int fingerId, TouchCoordSys cs) { return GetDragDelta(fingerId, cs, true); }

    public Vector2 GetUniDragDelta(TouchCoordSys cs, bool raw)
    {
        return Vec(Delta(raw, uniMoved, uniJustMoved, uniTotalDragCur, uniTotalDragPrev, Vector2.zero), cs);
    }

    public Vector2 GetUniDragDelta() { return GetUniDragDelta(TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetUniDragDelta(TouchCoordSys cs) { return GetUniDragDelta(cs, false); }
    public Vector2 GetUniDragDelta(bool raw) { return GetUniDragDelta(TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetUniDragDeltaRaw() { return GetUniDragDelta(TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetUniDragDeltaRaw(TouchCoordSys cs) { return GetUniDragDelta(cs, true); }

    public Vector2 GetMultiDragDelta(TouchCoordSys cs, bool raw)
    {
        return Vec(Delta(raw, multiMoved, multiJustMoved, multiPosCur, multiPosPrev, multiPosStart), cs);
    }

    public Vector2 GetMultiDragDelta() { return GetMultiDragDelta(TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetMultiDragDelta(TouchCoordSys cs) { return GetMultiDragDelta(cs, false); }
    public Vector2 GetMultiDragDelta(bool raw) { return GetMultiDragDelta(TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetMultiDragDeltaRaw() { return GetMultiDragDelta(TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetMultiDragDeltaRaw(TouchCoordSys cs) { return GetMultiDragDelta(cs, true); }

    public bool Dragged(int fingerId) { Finger f = F(fingerId); return f.curState && f.moved; }
    public bool JustDragged(int fingerId) { Finger f = F(fingerId); return f.curState && f.justMoved; }
    public bool UniDragged() { return uniCur && uniMoved; }
    public bool JustUniDragged() { return uniCur && uniJustMoved; }
    public bool MultiDragged() { return multiCur && multiMoved; }
    public bool JustMultiDragged() { return multiCur && multiJustMoved; }

    public Vector2 GetDragVel(int fingerId, TouchCoordSys cs) { return Vec(F(fingerId).dragVel, cs); }
    public Vector2 GetDragVel(int fingerId) { return F(fingerId).dragVel; }
    public Vector2 GetUniDragVel(TouchCoordSys cs) { return Vec(uniDragVel, cs); }
    public Vector2 GetUniDragVel() { return uniDragVel; }
    public Vector2 GetMultiDragVel(TouchCoordSys cs) { return Vec(multiDragVel, cs); }
    public Vector2 GetMultiDragVel() { return multiDragVel; }

    // Taps (of the first finger and of the two-finger track).

    public bool JustTapped() { return fingerA.justTapped; }
    public bool JustSingleTapped() { return fingerA.justDelayTapped; }
    public bool JustDoubleTapped() { return fingerA.justDoubleTapped; }
    public Vector2 GetTapPos(TouchCoordSys cs) { return fingerA.GetTapPos(cs); }
    public Vector2 GetTapPos() { return fingerA.lastTapPos; }
    public bool JustMultiTapped() { return justMultiTapped; }
    public bool JustMultiSingleTapped() { return justMultiDelayTapped; }
    public bool JustMultiDoubleTapped() { return justMultiDoubleTapped; }
    public Vector2 GetMultiTapPos(TouchCoordSys cs) { return Pos(lastMultiTapPos, cs); }
    public Vector2 GetMultiTapPos() { return lastMultiTapPos; }

    // The last ended touch of each kind.

    public Vector2 GetReleasedStartPos(int fingerId, TouchCoordSys cs) { return Pos(F(fingerId).endedPosStart, cs); }
    public Vector2 GetReleasedStartPos(int fingerId) { return F(fingerId).endedPosStart; }
    public Vector2 GetReleasedEndPos(int fingerId, TouchCoordSys cs) { return Pos(F(fingerId).endedPosEnd, cs); }
    public Vector2 GetReleasedEndPos(int fingerId) { return F(fingerId).endedPosEnd; }
    public Vector2 GetReleasedUniStartPos(TouchCoordSys cs) { return Pos(endedUniPosStart, cs); }
    public Vector2 GetReleasedUniStartPos() { return endedUniPosStart; }
    public Vector2 GetReleasedUniEndPos(TouchCoordSys cs) { return Pos(endedUniPosEnd, cs); }
    public Vector2 GetReleasedUniEndPos() { return endedUniPosEnd; }
    public Vector2 GetReleasedMultiStartPos(TouchCoordSys cs) { return Pos(endedMultiPosStart, cs); }
    public Vector2 GetReleasedMultiStartPos() { return endedMultiPosStart; }
    public Vector2 GetReleasedMultiEndPos(TouchCoordSys cs) { return Pos(endedMultiPosEnd, cs); }
    public Vector2 GetReleasedMultiEndPos() { return endedMultiPosEnd; }

    public bool ReleasedDragged(int fingerId) { return F(fingerId).endedMoved; }
    public bool ReleasedMoved(int fingerId) { return F(fingerId).endedMoved; }
    public bool ReleasedUniDragged() { return endedUniMoved; }
    public bool ReleasedUniMoved() { return endedUniMoved; }
    public bool ReleasedMultiDragged() { return endedMultiMoved; }
    public bool ReleasedMultiMoved() { return endedMultiMoved; }

    public Vector2 GetReleasedDragVec(int fingerId, TouchCoordSys cs, bool raw)
    {
        Finger f = F(fingerId);
        return raw || f.endedMoved ? Vec(f.endedPosEnd - f.endedPosStart, cs) : Vector2.zero;
    }

    public Vector2 GetReleasedDragVec(int fingerId)
    {
        return GetReleasedDragVec(fingerId, TouchCoordSys.SCREEN_PX, false);
    }

    public Vector2 GetReleasedDragVec(int fingerId, TouchCoordSys cs)
    {
        return GetReleasedDragVec(fingerId, cs, false);
    }

    public Vector2 GetReleasedDragVec(int fingerId, bool raw)
    {
        return GetReleasedDragVec(fingerId, TouchCoordSys.SCREEN_PX, raw);
    }

    public Vector2 GetReleasedDragVecRaw(int fingerId)
    {
        return GetReleasedDragVec(fingerId, TouchCoordSys.SCREEN_PX, true);
    }

    public Vector2 GetReleasedDragVecRaw(int fingerId, TouchCoordSys cs)
    {
        return GetReleasedDragVec(fingerId, cs, true);
    }

    public Vector2 GetReleasedUniDragVec(TouchCoordSys cs, bool raw)
    {
        return raw || endedUniMoved ? Vec(endedUniTotalDrag, cs) : Vector2.zero;
    }

    public Vector2 GetReleasedUniDragVec() { return GetReleasedUniDragVec(TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetReleasedUniDragVec(TouchCoordSys cs) { return GetReleasedUniDragVec(cs, false); }
    public Vector2 GetReleasedUniDragVec(bool raw) { return GetReleasedUniDragVec(TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetReleasedUniDragVecRaw() { return GetReleasedUniDragVec(TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetReleasedUniDragVecRaw(TouchCoordSys cs) { return GetReleasedUniDragVec(cs, true); }

    public Vector2 GetReleasedMultiDragVec(TouchCoordSys cs, bool raw)
    {
        return raw || endedMultiMoved ? Vec(endedMultiPosEnd - endedMultiPosStart, cs) : Vector2.zero;
    }

    public Vector2 GetReleasedMultiDragVec() { return GetReleasedMultiDragVec(TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetReleasedMultiDragVec(TouchCoordSys cs) { return GetReleasedMultiDragVec(cs, false); }
    public Vector2 GetReleasedMultiDragVec(bool raw) { return GetReleasedMultiDragVec(TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetReleasedMultiDragVecRaw() { return GetReleasedMultiDragVec(TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetReleasedMultiDragVecRaw(TouchCoordSys cs) { return GetReleasedMultiDragVec(cs, true); }

    public float GetReleasedDuration(int fingerId) { Finger f = F(fingerId); return f.endedEndTime - f.endedStartTime; }
    public float GetReleasedUniDuration() { return endedUniEndTime - endedUniStartTime; }
    public float GetReleasedMultiDuration() { return endedMultiEndTime - endedMultiStartTime; }

    public Vector2 GetReleasedDragVel(int fingerId, TouchCoordSys cs, bool raw)
    {
        Finger f = F(fingerId);
        return raw || f.endedMoved ? Vec(f.endedDragVel, cs) : Vector2.zero;
    }

    public Vector2 GetReleasedDragVel(int fingerId)
    {
        return GetReleasedDragVel(fingerId, TouchCoordSys.SCREEN_PX, false);
    }

    public Vector2 GetReleasedDragVel(int fingerId, TouchCoordSys cs)
    {
        return GetReleasedDragVel(fingerId, cs, false);
    }

    public Vector2 GetReleasedDragVel(int fingerId, bool raw)
    {
        return GetReleasedDragVel(fingerId, TouchCoordSys.SCREEN_PX, raw);
    }

    public Vector2 GetReleasedDragVelRaw(int fingerId)
    {
        return GetReleasedDragVel(fingerId, TouchCoordSys.SCREEN_PX, true);
    }

    public Vector2 GetReleasedDragVelRaw(int fingerId, TouchCoordSys cs)
    {
        return GetReleasedDragVel(fingerId, cs, true);
    }

    public Vector2 GetReleasedUniDragVel(TouchCoordSys cs, bool raw)
    {
        return raw || endedUniMoved ? Vec(endedUniDragVel, cs) : Vector2.zero;
    }

    public Vector2 GetReleasedUniDragVel() { return GetReleasedUniDragVel(TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetReleasedUniDragVel(TouchCoordSys cs) { return GetReleasedUniDragVel(cs, false); }
    public Vector2 GetReleasedUniDragVel(bool raw) { return GetReleasedUniDragVel(TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetReleasedUniDragVelRaw() { return GetReleasedUniDragVel(TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetReleasedUniDragVelRaw(TouchCoordSys cs) { return GetReleasedUniDragVel(cs, true); }

    public Vector2 GetReleasedMultiDragVel(TouchCoordSys cs, bool raw)
    {
        return raw || endedMultiMoved ? Vec(endedMultiDragVel, cs) : Vector2.zero;
    }

    public Vector2 GetReleasedMultiDragVel() { return GetReleasedMultiDragVel(TouchCoordSys.SCREEN_PX, false); }
    public Vector2 GetReleasedMultiDragVel(TouchCoordSys cs) { return GetReleasedMultiDragVel(cs, false); }
    public Vector2 GetReleasedMultiDragVel(bool raw) { return GetReleasedMultiDragVel(TouchCoordSys.SCREEN_PX, raw); }
    public Vector2 GetReleasedMultiDragVelRaw() { return GetReleasedMultiDragVel(TouchCoordSys.SCREEN_PX, true); }
    public Vector2 GetReleasedMultiDragVelRaw(TouchCoordSys cs) { return GetReleasedMultiDragVel(cs, true); }

    // Twist and pinch.

    public bool Twisted() { return twistMoved; }
    public bool JustTwisted() { return twistJustMoved; }
    public float GetTwistVel() { return twistVel; }
    public float GetTotalTwist(bool raw) { return raw || twistMoved ? twistCur : 0f; }
    public float GetTotalTwist() { return GetTotalTwist(false); }
    public float GetTotalTwistRaw() { return GetTotalTwist(true); }
    public float GetTwistDelta(bool raw)
    {
        return !raw && twistJustMoved ? twistCur : Mathf.DeltaAngle(twistPrev, twistCur);
    }

    public float GetTwistDelta() { return GetTwistDelta(false); }
    public float GetTwistDeltaRaw() { return GetTwistDelta(true); }
    public bool Pinched() { return pinchMoved; }
    public bool JustPinched() { return pinchJustMoved; }

    public float GetPinchDist(TouchCoordSys cs, bool raw)
    {
        return multiCur && (raw || pinchMoved) ? TransformPos(pinchCurDist, cs) : 0f;
    }

    public float GetPinchDist() { return GetPinchDist(TouchCoordSys.SCREEN_PX, false); }
    public float GetPinchDist(TouchCoordSys cs) { return GetPinchDist(cs, false); }
    public float GetPinchDist(bool raw) { return GetPinchDist(TouchCoordSys.SCREEN_PX, raw); }
    public float GetPinchDistRaw() { return GetPinchDist(TouchCoordSys.SCREEN_PX, true); }
    public float GetPinchDistRaw(TouchCoordSys cs) { return GetPinchDist(cs, true); }

    public float GetPinchDistDelta(TouchCoordSys cs, bool raw)
    {
        if (!multiCur)
            return 0f;
        float d;
        if (raw)
            d = pinchCurDist - pinchPrevDist;
        else if (!pinchMoved)
            d = 0f;
        else
            d = pinchJustMoved ? pinchCurDist - pinchDistStart : pinchCurDist - pinchPrevDist;
        return TransformPos(d, cs);
    }

    public float GetPinchDistDelta() { return GetPinchDistDelta(TouchCoordSys.SCREEN_PX, false); }
    public float GetPinchDistDelta(TouchCoordSys cs) { return GetPinchDistDelta(cs, false); }
    public float GetPinchDistDelta(bool raw) { return GetPinchDistDelta(TouchCoordSys.SCREEN_PX, raw); }
    public float GetPinchDistDeltaRaw() { return GetPinchDistDelta(TouchCoordSys.SCREEN_PX, true); }
    public float GetPinchDistDeltaRaw(TouchCoordSys cs) { return GetPinchDistDelta(cs, true); }

    public float GetPinchScale(bool raw)
    {
        return multiCur && (raw || pinchMoved) ? pinchCurDist / pinchDistStart : 1f;
    }

    public float GetPinchScale() { return GetPinchScale(false); }
    public float GetPinchScaleRaw() { return GetPinchScale(true); }

    public float GetPinchRelativeScale(bool raw)
    {
        if (!multiCur)
            return 1f;
        if (raw)
            return pinchCurDist / pinchPrevDist;
        if (!pinchMoved)
            return 1f;
        return pinchJustMoved ? pinchCurDist / pinchDistStart : pinchCurDist / pinchPrevDist;
    }

    public float GetPinchRelativeScale() { return GetPinchRelativeScale(false); }
    public float GetPinchRelativeScaleRaw() { return GetPinchRelativeScale(true); }
    public float GetPinchDistVel() { return pinchDistVel; }

    public bool ReleasedTwisted() { return endedTwistMoved; }
    public bool ReleasedTwistMoved() { return endedTwistMoved; }
    public float GetReleasedTwistAngle(bool raw) { return raw || endedTwistMoved ? endedTwistAngle : 0f; }
    public float GetReleasedTwistAngle() { return GetReleasedTwistAngle(false); }
    public float GetReleasedTwistAngleRaw() { return GetReleasedTwistAngle(true); }
    public float GetReleasedTwistVel(bool raw) { return raw || endedTwistMoved ? endedTwistVel : 0f; }
    public float GetReleasedTwistVel() { return GetReleasedTwistVel(false); }
    public float GetReleasedTwistVelRaw() { return GetReleasedTwistVel(true); }
    public bool ReleasedPinched() { return endedPinchMoved; }
    public bool ReleasedPinchMoved() { return endedPinchMoved; }
    public float GetReleasedPinchScale(bool raw)
    {
        return raw || endedPinchMoved ? endedPinchDistEnd / endedPinchDistStart : 1f;
    }

    public float GetReleasedPinchScale() { return GetReleasedPinchScale(false); }
    public float GetReleasedPinchScaleRaw() { return GetReleasedPinchScale(true); }
    public float GetReleasedPinchStartDist(TouchCoordSys cs) { return TransformPos(endedPinchDistStart, cs); }
    public float GetReleasedPinchStartDist() { return endedPinchDistStart; }
    public float GetReleasedPinchEndDist(TouchCoordSys cs) { return TransformPos(endedPinchDistEnd, cs); }
    public float GetReleasedPinchEndDist() { return endedPinchDistEnd; }

    public float GetReleasedPinchDistVel(TouchCoordSys cs, bool raw)
    {
        return raw || endedPinchMoved ? TransformPos(endedPinchDistVel, cs) : 0f;
    }

    public float GetReleasedPinchDistVel() { return GetReleasedPinchDistVel(TouchCoordSys.SCREEN_PX, false); }
    public float GetReleasedPinchDistVel(TouchCoordSys cs) { return GetReleasedPinchDistVel(cs, false); }
    public float GetReleasedPinchDistVel(bool raw) { return GetReleasedPinchDistVel(TouchCoordSys.SCREEN_PX, raw); }
    public float GetReleasedPinchDistVelRaw() { return GetReleasedPinchDistVel(TouchCoordSys.SCREEN_PX, true); }
    public float GetReleasedPinchDistVelRaw(TouchCoordSys cs) { return GetReleasedPinchDistVel(cs, true); }
}
