using VantuEngine;

// The player's health, food and water along the bottom left of the screen,
// 180 pixels apart; in a network game only for the local player's character,
// and only in a level without the canvas HUD.
public class CharacterHUD : ScriptBehaviour
{
    public CharacterSystem character;
    CharacterLiving living;
    public Texture2D Icon_HP;
    public Texture2D Icon_Armor;
    public Texture2D Icon_Food;
    public Texture2D Icon_Water;
    public Texture2D Bg;
    public Texture2D Bar_Food;
    public Texture2D Bar_Water;
    public Texture2D Bar_Health;
    public GUISkin Skin;

    void Start()
    {
        character = GetComponent<CharacterSystem>();
        living = GetComponent<CharacterLiving>();
        StyleManager styles = FindObjectOfType<StyleManager>();
        if (styles && !Skin)
            Skin = styles.GetSkin(0);
    }

    // A maximum of 0 gives an empty bar.
    public static float Percent(int value, int max) { return max == 0 ? 0 : (float)value / max; }

    public static Rect IconRect(int pos, float height) { return new Rect(180 * pos + 40, height - 65, 50, 50); }

    public static Rect BarRect(int pos, float height, float percent)
    {
        return new Rect(180 * pos + 100, height - 55, 100 * percent, 30);
    }

    public static Rect LabelRect(int pos, float height) { return new Rect(180 * pos + 110, height - 55, 200, 30); }

    public static string LevelText(int value) { return value + " %"; }

    public bool Draws()
    {
        return !(Network.isServer || Network.isClient) || CharacterSystem.IsPlayedHere(this);
    }

    void OnGUI()
    {
        if (Skin)
            GUI.skin = Skin;
        // The canvas HUD's bars carry the same values where the level has
        // it: the numbers are drawn once.
        if (!Draws() || GameRegistry.Hud)
            return;
        if (character)
            DrawIcon(0, Icon_HP, LevelText(character.HP), Percent(character.HP, character.HPmax), Bar_Health);
        if (living)
        {
            DrawIcon(1, Icon_Food, LevelText(living.Hungry), Percent(living.Hungry, living.HungryMax), Bar_Food);
            DrawIcon(2, Icon_Water, LevelText(living.Water), Percent(living.Water, living.WaterMax), Bar_Water);
        }
    }

    public void DrawIcon(int pos, Texture2D icon, string text, float percent, Texture2D bar)
    {
        float height = Screen.height;
        if (icon)
            GUI.DrawTexture(IconRect(pos, height), icon);
        if (Bg && bar)
        {
            GUI.DrawTexture(BarRect(pos, height, 1), Bg);
            GUI.DrawTexture(BarRect(pos, height, percent), bar);
        }
        GUIStyle label = GUI.skin.label;
        label.alignment = TextAnchor.MiddleLeft;
        label.fontSize = 22;
        GUI.Label(LabelRect(pos, height), text);
    }
}
