using VantuEngine;

// One finger of a touch zone. Touch events only fill the poll records; the
// zone's update turns them into presses, releases (also those that begin and
// end within one poll), drags, velocities and taps.
public class Finger
{
    public TXZone zone;
    public int touchId;
    public bool touchVerified;
    public Vector2 touchPos;
    public Vector2 startPos;
    public Vector2 posPrev;
    public Vector2 posCur;
    public float startTime;
    public bool moved;
    public bool justMoved;
    public bool prevState;
    public bool curState;
    public Vector2 extremeDragCurVec;
    public Vector2 extremeDragPrevVec;
    public float extremeDragCurDist;
    public float extremeDragPrevDist;
    public float lastMoveTime;
    public Vector2 dragVel;
    public bool endedMoved;
    public bool endedWasTapCanceled;
    public float endedStartTime;
    public float endedEndTime;
    public Vector2 endedDragVel;
    public Vector2 endedPosStart;
    public Vector2 endedPosEnd;
    public Vector2 endedExtremeDragVec;
    public float endedExtremeDragDist;
    public bool justTapped;
    public bool justDoubleTapped;
    public bool justDelayTapped;
    public bool waitForDelyedTap;
    public float lastTapTime;
    public bool nextTapCanBeDoubleTap;
    public Vector2 lastTapPos;
    public bool tapCanceled;
    public bool midFrameReleased;
    public bool midFramePressed;
    public bool pollInitialState;
    public bool pollReleasedInitial;
    public bool pollTouched;
    public bool pollReleased;
    public Vector2 pollPosEnd;
    public Vector2 pollPosStart;
    public Vector2 pollPosCur;

    public Finger(TXZone tzone)
    {
        zone = tzone;
        Reset();
    }

    public void Reset()
    {
        touchId = -1;
        moved = justMoved = prevState = curState = false;
        touchVerified = true;
        dragVel = Vector2.zero;
        tapCanceled = false;
        pollInitialState = pollReleasedInitial = pollTouched = pollReleased = false;
        lastTapPos = Vector2.zero;
        lastTapTime = -100f;
        nextTapCanBeDoubleTap = false;
    }

    public void OnPrePoll()
    {
        touchVerified = false;
    }

    public void PreUpdate(bool firstUpdate)
    {
        prevState = curState;
        posPrev = posCur;
        extremeDragPrevDist = extremeDragCurDist;
        extremeDragPrevVec = extremeDragCurVec;
        midFramePressed = midFrameReleased = false;

        if (curState && pollReleasedInitial)
            OnTouchEnd(pollPosEnd);
        if (pollTouched && (!pollInitialState || touchId >= 0))
            OnTouchStart(pollPosStart, pollPosCur);
        if ((touchId >= 0) != curState)
        {
            if (curState)
                OnTouchEnd(pollPosEnd);
            else
                OnTouchStart(pollPosStart, pollPosCur);
        }
        if (touchId >= 0)
            posCur = pollPosCur;

        if (pollInitialState)
        {
            midFramePressed = false;
            midFrameReleased = pollReleasedInitial && curState;
        }
        else if (pollTouched)
        {
            midFrameReleased = false;
            midFramePressed = !curState;
        }

        UpdateState(false);
        DetectTaps();

        pollInitialState = curState;
        pollReleasedInitial = pollReleased = pollTouched = false;
        pollPosStart = pollPosCur = pollPosEnd = posCur;
    }

    public void PostUpdate(bool firstUpdate) {}

    public void OnTouchStart(Vector2 startPos, Vector2 curPos)
    {
        startTime = zone.joy.curTime;
        this.startPos = posPrev = startPos;
        posCur = curPos;
        curState = true;
        tapCanceled = moved = justMoved = false;
        lastMoveTime = 0f;
        dragVel = extremeDragCurVec = extremeDragPrevVec = Vector2.zero;
        extremeDragCurDist = extremeDragPrevDist = 0f;
    }

    public void OnTouchEnd(Vector2 endPos)
    {
        posCur = endPos;
        UpdateState(true);
        endedMoved = moved;
        endedStartTime = startTime;
        endedEndTime = zone.joy.curTime;
        endedPosStart = startPos;
        endedPosEnd = endPos;
        endedDragVel = dragVel;
        endedExtremeDragVec = extremeDragCurVec;
        endedExtremeDragDist = extremeDragCurDist;
        endedWasTapCanceled = tapCanceled;
        curState = false;
    }

    public void UpdateState(bool lastUpdateMode)
    {
        TXController joy = zone.joy;
        justMoved = false;
        float dx = posCur.x - startPos.x, dy = posCur.y - startPos.y;
        extremeDragCurVec.x = Mathf.Max(extremeDragCurVec.x, System.Math.Abs(dx));
        extremeDragCurVec.y = Mathf.Max(extremeDragCurVec.y, System.Math.Abs(dy));
        extremeDragCurDist = Mathf.Max(extremeDragCurDist, Mathf.Sqrt(dx * dx + dy * dy));
        if (!moved && extremeDragCurDist > joy.touchTapMaxDistPx)
            moved = justMoved = true;
        if (lastUpdateMode)
            return;
        if (curState)
            TXZone.FollowVelocity(posCur - posPrev, ref dragVel, ref lastMoveTime, joy);
        else
            dragVel = Vector2.zero;
    }

    public void CancelTap()
    {
        waitForDelyedTap = false;
        tapCanceled = true;
        nextTapCanBeDoubleTap = false;
    }

    // A tap reports at once; a single tap is confirmed (the delayed tap) once
    // the double-tap window passes without a new press.
    void DetectTaps()
    {
        TXController joy = zone.joy;
        float now = joy.curTime;
        justTapped = justDoubleTapped = justDelayTapped = false;
        if ((prevState && !curState) || midFrameReleased || midFramePressed)
        {
            if (endedMoved || endedWasTapCanceled || now - endedStartTime > joy.touchTapMaxTime)
            {
                waitForDelyedTap = nextTapCanBeDoubleTap = false;
                return;
            }
            bool isDouble = nextTapCanBeDoubleTap && now - lastTapTime <= joy.doubleTapMaxGapTime;
            justTapped = true;
            justDoubleTapped = isDouble;
            waitForDelyedTap = nextTapCanBeDoubleTap = !isDouble;
            lastTapPos = endedPosStart;
            lastTapTime = now;
        }
        else if (curState && !prevState)
        {
            waitForDelyedTap = false;
        }
        else if (waitForDelyedTap && now - lastTapTime > joy.doubleTapMaxGapTime)
        {
            justDelayTapped = true;
            waitForDelyedTap = nextTapCanBeDoubleTap = false;
        }
    }

    public bool Pressed(bool includeMidFramePress, bool returnFalseOnMidFrameRelease)
    {
        return (curState || (includeMidFramePress && midFramePressed)) &&
               !(returnFalseOnMidFrameRelease && midFrameReleased);
    }

    public bool JustPressed(bool includeMidFramePress, bool includeMidFrameRelease)
    {
        return (curState && !prevState) || (includeMidFramePress && midFramePressed) ||
               (includeMidFrameRelease && midFrameReleased);
    }

    public bool JustReleased(bool includeMidFramePress, bool includeMidFrameRelease)
    {
        return (prevState && !curState) || (includeMidFramePress && midFramePressed) ||
               (includeMidFrameRelease && midFrameReleased);
    }

    public bool JustTapped(bool onlyOnce) { return onlyOnce ? justDelayTapped : justTapped; }
    public bool JustDoubleTapped() { return justDoubleTapped; }
    public Vector2 GetTapPos(TouchCoordSys cs) { return zone.TransformPos(lastTapPos, cs, false); }
}
