using System;
using System.Runtime.CompilerServices;
using VantuEngine;

public enum LayoutAnchor
{
    BOTTOM_LEFT,
    BOTTOM_CENTER,
    BOTTOM_RIGHT,
    MID_LEFT,
    MID_CENTER,
    MID_RIGHT,
    TOP_LEFT,
    TOP_CENTER,
    TOP_RIGHT
}

public enum ControlShape
{
    CIRCLE,
    RECT,
    SCREEN_REGION
}

public enum ScreenEmuMode
{
    PIXEL_PERFECT,
    PHYSICAL,
    EXPAND
}

public enum EventResult
{
    NOT_HANDLED,
    HANDLED,
    SHARED
}

public enum RealWorldUnit
{
    CM,
    INCH
}

public enum PreviewMode
{
    RELEASED,
    PRESSED,
    DISABLED
}

// A named screen region, in fractions of the screen, into which controls place
// themselves in centimetres. Content is only ever shrunk to fit, never
// enlarged, so a control keeps its physical size wherever there is room.
[Serializable]
public class LayoutBox
{
    public string name;
    public LayoutAnchor anchor;
    public bool allowNonuniformScale;
    public bool ignoreLeftHandedMode;
    public Rect normalizedRect;
    public float horzMarginMax;
    public float vertMarginMax;
    public bool uniformMargins;
    public TXController joy;
    public Vector2 contentOfs;
    public Vector2 contentSize;
    public Vector2 contentPosScale;
    public float contentSizeScale;
    public Vector2 screenDstOfs;
    public Rect contentScreenBox;
    public Rect availableScreenBox;
    public Color debugColor;
    public bool debugDraw;

    public LayoutBox(string name, float left, float top, float width, float height, LayoutAnchor anchor)
    {
        this.name = name;
        this.anchor = anchor;
        allowNonuniformScale = false;
        ignoreLeftHandedMode = false;
        normalizedRect = new Rect(left, top, width, height);
        horzMarginMax = 0.5f;
        vertMarginMax = 0.5f;
        uniformMargins = true;
        debugColor = new Color(1f, 1f, 1f, 0.2f);
        debugDraw = false;
    }

    public void SetController(TXController joy)
    {
        this.joy = joy;
    }

    public void ResetContent()
    {
        contentSize = Vector2.zero;
    }

    public void AddContentMinMax(Vector2 bbmin, Vector2 bbmax)
    {
        // Only the width decides emptiness: content of no width is replaced by the next.
        if (contentSize.x < 0.001f)
        {
            contentOfs = bbmin;
            contentSize = bbmax - bbmin;
            return;
        }
        Vector2 far = contentOfs + contentSize;
        contentOfs = new Vector2(Mathf.Min(bbmin.x, contentOfs.x), Mathf.Min(bbmin.y, contentOfs.y));
        Vector2 newFar = new Vector2(Mathf.Max(bbmax.x, far.x), Mathf.Max(bbmax.y, far.y));
        contentSize = newFar - contentOfs;
    }

    public void AddContent(Vector2 cen, float size)
    {
        Vector2 half = new Vector2(size * 0.5f, size * 0.5f);
        AddContentMinMax(cen - half, cen + half);
    }

    public void AddContent(Vector2 cen, Vector2 size)
    {
        AddContentMinMax(cen - size * 0.5f, cen + size * 0.5f);
    }

    public void ContentFinalize()
    {
        float w = Screen.width, h = Screen.height;
        Vector2 boxMin = new Vector2(normalizedRect.xMin * w, normalizedRect.yMin * h);
        Vector2 boxSize = new Vector2(normalizedRect.xMax * w - boxMin.x, normalizedRect.yMax * h - boxMin.y);
        float dpcm = TXController.GetActualDPI() / 2.54f;
        Vector2 contentPx = new Vector2(contentSize.x * dpcm, contentSize.y * dpcm);

        if (contentPx.x < 0.01f || contentPx.y < 0.01f)
        {
            contentPosScale = new Vector2(1f, 1f);
            contentSizeScale = 1f;
        }
        else
        {
            float sx = Mathf.Clamp01(boxSize.x / contentPx.x);
            float sy = Mathf.Clamp01(boxSize.y / contentPx.y);
            float s = Mathf.Clamp01(Mathf.Min(sx, sy));
            contentSizeScale = s;
            contentPosScale = allowNonuniformScale ? new Vector2(sx, sy) : new Vector2(s, s);
        }

        Vector2 scaled = new Vector2(contentPx.x * contentPosScale.x, contentPx.y * contentPosScale.y);
        contentPosScale = contentPosScale * dpcm;
        contentSizeScale = contentSizeScale * dpcm;
        Vector2 leftover = boxSize - scaled;
        screenDstOfs = boxMin + TXController.AnchorLeftover(leftover, anchor, horzMarginMax * dpcm,
                                                            vertMarginMax * dpcm, uniformMargins);
        contentScreenBox = new Rect(screenDstOfs.x, screenDstOfs.y, scaled.x, scaled.y);
        availableScreenBox = new Rect(boxMin.x, boxMin.y, boxSize.x, boxSize.y);
        // The offset stays unmirrored: GetScreenPos mirrors the positions it gives instead.
        if (!ignoreLeftHandedMode && joy != null)
        {
            contentScreenBox = joy.RightHandToScreenRect(contentScreenBox);
            availableScreenBox = joy.RightHandToScreenRect(availableScreenBox);
        }
    }

    public Vector2 GetScreenPos(Vector2 pos)
    {
        Vector2 p = new Vector2((pos.x - contentOfs.x) * contentPosScale.x, (pos.y - contentOfs.y) * contentPosScale.y) +
                    screenDstOfs;
        if (!ignoreLeftHandedMode && joy != null && joy.GetLeftHandedMode())
            p.x = Screen.width - p.x;
        return p;
    }

    public float GetScreenSize(float size)
    {
        return size * contentSizeScale;
    }

    public Vector2 GetScreenSize(Vector2 size)
    {
        return size * contentSizeScale;
    }
}

// The outcome of one control's hit test, and the rule that ranks candidates.
[Serializable]
public struct HitTestResult
{
    public bool hit;
    public float dist;
    public int prio;
    public bool hitInside;
    public float distScale;

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public HitTestResult(bool hit)
    {
        this.hit = hit;
        dist = 1f;
        prio = 0;
        hitInside = false;
        distScale = 1f;
    }

    // What the constructor gives for a miss, for callers on the hit-test
    // path (the runtime does not inline a value type's constructor).
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static void Miss(out HitTestResult r)
    {
        r.hit = false;
        r.dist = 1f;
        r.prio = 0;
        r.hitInside = false;
        r.distScale = 1f;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool IsCloserThan(HitTestResult r)
    {
        return Closer(ref this, ref r);
    }

    // The ranking without copies of either side.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static bool Closer(ref HitTestResult a, ref HitTestResult b)
    {
        return a.hit && Closer(a.prio, a.hitInside, a.dist, a.distScale, b.prio, b.hitInside, b.dist, b.distScale);
    }

    // The ranking of a hit against another result, on their fields, for the
    // hand-out of touches.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal static bool Closer(int prio, bool inside, float dist, float distScale, int bPrio, bool bInside,
                                float bDist, float bDistScale)
    {
        if (prio > bPrio)
            return true;
        if (inside && !bInside)
            return true;
        if (prio == bPrio)
            return dist * distScale < bDist * bDistScale;
        return dist < bDist;
    }
}

[Serializable]
public struct AnimTimer
{
    public bool enabled;
    public bool running;
    public float elapsed;
    public float duration;
    public float nt;
    public float ntPrev;

    public bool Enabled { get { return enabled; } }
    public bool Running { get { return running; } }
    public float Elapsed { get { return elapsed; } }
    public float Duration { get { return duration; } }
    public float Nt { get { return nt; } }
    public float NtPrev { get { return ntPrev; } }
    public bool Completed { get { return !running; } }

    public void Reset(float t)
    {
        enabled = running = false;
        elapsed = 0f;
        nt = ntPrev = t;
    }

    public void Start(float duration)
    {
        enabled = running = true;
        elapsed = nt = ntPrev = 0f;
        this.duration = Mathf.Max(duration, 0f);
    }

    public void Update(float dt)
    {
        if (!enabled)
            return;
        ntPrev = nt;
        if (!running)
            return;
        elapsed += dt;
        if (elapsed > duration)
        {
            nt = 1f;
            running = false;
        }
        else
        {
            nt = duration > 0.0001f ? elapsed / duration : 0f;
        }
    }

    public void Disable()
    {
        enabled = running = false;
    }
}

[Serializable]
public struct AnimFloat
{
    public float start;
    public float end;
    public float cur;

    public void Reset(float val)
    {
        start = end = cur = val;
    }

    public void MoveTo(float val)
    {
        start = cur;
        end = val;
    }

    public void Update(float lerpt)
    {
        cur = Mathf.Lerp(start, end, lerpt);
    }
}

[Serializable]
public struct AnimColor
{
    public Color start;
    public Color end;
    public Color cur;

    public void Reset(Color val)
    {
        start = end = cur = val;
    }

    public void MoveTo(Color val)
    {
        start = cur;
        end = val;
    }

    public void Update(float lerpt)
    {
        cur = Color.Lerp(start, end, lerpt);
    }
}
