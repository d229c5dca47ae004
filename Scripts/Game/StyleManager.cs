using VantuEngine;

// The skins of the immediate-mode screens.
public class StyleManager : ScriptBehaviour
{
}
