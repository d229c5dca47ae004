using System;
using VantuEngine;

// The on-screen touch zone. It emulates no key, button or axis yet; the
// queries the controller walks answer as unsupported.
[Serializable]
public class TXZone : TouchableControl
{
    public virtual bool GetKeyEx(KeyCode key, out bool keySupported)
    {
        keySupported = false;
        return false;
    }

    public virtual bool GetKeyDownEx(KeyCode key, out bool keySupported)
    {
        keySupported = false;
        return false;
    }

    public virtual bool GetKeyUpEx(KeyCode key, out bool keySupported)
    {
        keySupported = false;
        return false;
    }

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
