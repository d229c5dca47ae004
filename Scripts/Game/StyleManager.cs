using VantuEngine;

// The skins of the immediate-mode screens.
public class StyleManager : ScriptBehaviour
{
    public GUISkin[] Skins = new GUISkin[0];

    public GUISkin GetSkin(int index)
    {
        return Skins != null && index >= 0 && index < Skins.Length ? Skins[index] : null;
    }
}
