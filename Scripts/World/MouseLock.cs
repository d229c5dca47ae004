// Whether the player's look input and item triggers are live. Menus and
// panels clear it while they are open; the character can still walk.
public static class MouseLock
{
    static bool s_Locked;

    public static bool MouseLocked
    {
        get { return s_Locked; }
        set { s_Locked = value; }
    }
}
