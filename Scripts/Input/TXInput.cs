using VantuEngine;

// The game reads all of its input here: the active touch controller answers
// first for what its controls emulate, the engine's input for the rest.
public class TXInput
{
    public static TXController ctrl;

    public static bool ControllerActive()
    {
        return ctrl != null && ctrl.enabled;
    }

    public static Vector3 mousePosition
    {
        get
        {
            if (ControllerActive())
                return new Vector3(ctrl.emuMousePos.x, ctrl.emuMousePos.y, 0f);
            return Input.mousePosition;
        }
    }

    public static bool GetKey(KeyCode key)
    {
        bool supported;
        if (ControllerActive())
        {
            bool v = ctrl.GetKeyEx(key, out supported);
            if (supported)
                return v;
        }
        return Input.GetKey(key);
    }

    public static bool GetKeyDown(KeyCode key)
    {
        bool supported;
        if (ControllerActive())
        {
            bool v = ctrl.GetKeyDownEx(key, out supported);
            if (supported)
                return v;
        }
        return Input.GetKeyDown(key);
    }

    public static bool GetKeyUp(KeyCode key)
    {
        bool supported;
        if (ControllerActive())
        {
            bool v = ctrl.GetKeyUpEx(key, out supported);
            if (supported)
                return v;
        }
        return Input.GetKeyUp(key);
    }

    // The engine throws for a name its input settings lack; the game reads
    // that as a button never pressed.
    public static bool GetButton(string axisName)
    {
        bool supported;
        if (ControllerActive())
        {
            bool v = ctrl.GetButtonEx(axisName, out supported);
            if (supported)
                return v;
        }
        try { return Input.GetButton(axisName); }
        catch (VantuException) { return false; }
    }

    public static bool GetButtonDown(string axisName)
    {
        bool supported;
        if (ControllerActive())
        {
            bool v = ctrl.GetButtonDownEx(axisName, out supported);
            if (supported)
                return v;
        }
        try { return Input.GetButtonDown(axisName); }
        catch (VantuException) { return false; }
    }

    public static bool GetButtonUp(string axisName)
    {
        bool supported;
        if (ControllerActive())
        {
            bool v = ctrl.GetButtonUpEx(axisName, out supported);
            if (supported)
                return v;
        }
        try { return Input.GetButtonUp(axisName); }
        catch (VantuException) { return false; }
    }

    public static float GetAxis(string axisName)
    {
        bool supported;
        if (ControllerActive())
        {
            float v = ctrl.GetAxisEx(axisName, out supported);
            if (supported)
                return v;
        }
        try { return Input.GetAxis(axisName); }
        catch (VantuException) { return 0f; }
    }

    public static float GetAxisRaw(string axisName)
    {
        bool supported;
        if (ControllerActive())
        {
            float v = ctrl.GetAxisEx(axisName, out supported);
            if (supported)
                return v;
        }
        try { return Input.GetAxisRaw(axisName); }
        catch (VantuException) { return 0f; }
    }

    public static float GetAxisPx(string axisName, float refResolution, float maxDragInches)
    {
        if (ControllerActive() && TXController.IsSupported())
        {
            float v = GetAxis(axisName);
            float dpi = TXController.GetActualDPI();
            return v / (dpi * maxDragInches) * refResolution;
        }
        float w = Screen.currentResolution.width;
        float value = GetAxis(axisName);
        return w == 0f ? value : value * (refResolution / w);
    }

    public static bool GetMouseButton(int i)
    {
        return ControllerActive() ? ctrl.GetMouseButton(i) : Input.GetMouseButton(i);
    }

    public static bool GetMouseButtonDown(int i)
    {
        return ControllerActive() ? ctrl.GetMouseButtonDown(i) : Input.GetMouseButtonDown(i);
    }

    public static bool GetMouseButtonUp(int i)
    {
        return ControllerActive() ? ctrl.GetMouseButtonUp(i) : Input.GetMouseButtonUp(i);
    }

    public static void ResetInputAxes()
    {
        Input.ResetInputAxes();
        if (ControllerActive())
            ctrl.ReleaseTouches();
    }
}
