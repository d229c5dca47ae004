using VantuEngine;

// The skins of the immediate-mode screens: the game's levels name the framed
// skin the data-folder writer makes; a scene whose style manager names none
// gets a plain one made here.
public class StyleManager : ScriptBehaviour
{
    public GUISkin[] Skins = new GUISkin[0];
    // The game skin's text colour and its font sizes.
    public Color TextColour = new Color(0.95f, 0.92f, 0.82f, 1);
    public int ButtonFontSize = 17;

    void Awake()
    {
        if (Skins == null || Skins.Length == 0)
            Skins = new GUISkin[] { MakeGameSkin() };
    }

    void Start()
    {
    }

    void Update()
    {
    }

    public GUISkin GetSkin(int i)
    {
        if (Skins == null)
            return null;
        if (i < 0)
            i = 0;
        return i < Skins.Length ? Skins[i] : null;
    }

    // Styles start empty and scripts cannot give a style a background, so
    // this skin is text in the game's colours over the scene.
    GUISkin MakeGameSkin()
    {
        var skin = (GUISkin)ScriptableObject.CreateInstance(typeof(GUISkin));
        skin.name = "Game";
        skin.font = GUIUtility.GetDefaultSkin().font;
        skin.button.fontSize = ButtonFontSize;
        skin.button.alignment = TextAnchor.MiddleCenter;
        foreach (GUIStyle style in new[] { skin.box, skin.button, skin.label, skin.textField })
        {
            style.normal.textColor = TextColour;
            style.hover.textColor = Color.white;
            style.active.textColor = Color.white;
        }
        skin.box.alignment = TextAnchor.UpperCenter;
        skin.textField.alignment = TextAnchor.MiddleLeft;
        return skin;
    }
}
