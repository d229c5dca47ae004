using System;
using VantuEngine;

// The common base of the on-screen controls. The controller drives every
// control through these virtual operations; the controls never read touches
// themselves. Settings come from scene data, run-time state is rebuilt by
// Init and OnReset.
[Serializable]
public class TouchableControl
{
    public bool initiallyDisabled;
    public bool initiallyHidden;
    public bool enabled;
    public bool visible;
    public int prio;
    public float hitDistScale;
    public string name;
    public bool disableGui;
    public int guiDepth;
    public int layoutBoxId;
    public bool acceptSharedTouches;
    public TXController joy;
    // This control as the built-in stick or zone that the controller's
    // hand-out of new touches tests on its fields (a reference read costs
    // less there than a cast), or null when its type has a hit test of its
    // own; found once, from its type (TXController.FindHandOutPath).
    [NonSerialized] internal bool handOutPathFound;
    [NonSerialized] internal TXStick handOutStick;
    [NonSerialized] internal TXZone handOutZone;

    public virtual void Init(TXController joy)
    {
        this.joy = joy;
        enabled = visible = true;
    }

    public virtual HitTestResult HitTest(Vector2 pos, int touchId)
    {
        return new HitTestResult(false);
    }

    public virtual EventResult OnTouchStart(int touchId, Vector2 pos)
    {
        return EventResult.NOT_HANDLED;
    }

    public virtual EventResult OnTouchEnd(int touchId, bool cancel)
    {
        return EventResult.NOT_HANDLED;
    }

    public virtual EventResult OnTouchMove(int touchId, Vector2 pos)
    {
        return EventResult.NOT_HANDLED;
    }

    public virtual void OnReset() {}
    public virtual void OnPrePoll() {}
    public virtual void OnPostPoll() {}
    public virtual void OnUpdate(bool firstPostPollUpdate) {}
    public virtual void OnPostUpdate(bool firstPostPollUpdate) {}
    public virtual void OnLayoutAddContent() {}
    public virtual void OnLayout() {}
    public virtual void DrawGUI() {}
    public virtual void ReleaseTouches() {}
    public virtual void TakeoverTouches(TouchableControl controlToUntouch) {}
    public virtual void ResetRect() {}

    public virtual void Enable(bool skipAnimation)
    {
        enabled = true;
    }

    public virtual void Disable(bool skipAnimation)
    {
        enabled = false;
        ReleaseTouches();
    }

    public virtual void Show(bool skipAnim)
    {
        visible = true;
    }

    public virtual void Hide(bool skipAnim)
    {
        visible = false;
        ReleaseTouches();
    }

    public void Enable() { Enable(false); }
    public void Disable() { Disable(false); }
    public void Show() { Show(false); }
    public void Hide() { Hide(false); }
    public void DisableGUI() { disableGui = true; }
    public void EnableGUI() { disableGui = false; }
    public bool DefaultGUIEnabled() { return !disableGui; }
    public bool Enabled() { return enabled; }
}
