using System;
using VantuEngine;

// The on-screen stick. It emulates no key, button or axis yet; the queries
// the controller walks answer as unsupported.
[Serializable]
public class TXStick : TouchableControl
{
    public virtual bool IsKeySupported(KeyCode key) { return false; }
    public virtual bool GetKey(KeyCode key) { return false; }
    public virtual bool GetKeyDown(KeyCode key) { return false; }
    public virtual bool GetKeyUp(KeyCode key) { return false; }

    public virtual bool GetButtonEx(string buttonName, out bool buttonSupported)
    {
        buttonSupported = false;
        return false;
    }

    public virtual bool GetButtonDownEx(string buttonName, out bool buttonSupported)
    {
        buttonSupported = false;
        return false;
    }

    public virtual bool GetButtonUpEx(string buttonName, out bool buttonSupported)
    {
        buttonSupported = false;
        return false;
    }

    public virtual float GetAxisEx(string name, out bool axisSupported)
    {
        axisSupported = false;
        return 0f;
    }
}
