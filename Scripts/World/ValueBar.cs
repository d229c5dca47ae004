using VantuEngine;
using VantuEngine.UI;

// A canvas bar as wide as Value is of ValueMax across its background, with
// the value (or a text of the scene's own) beside it.
public class ValueBar : ScriptBehaviour
{
    public RectTransform Bar;
    public RectTransform BarBG;
    public float Value = 50;
    public float ValueMax = 100;
    public Text ValueText;
    public string CustomText = "";

    void Update()
    {
        if (Bar && BarBG)
        {
            // A maximum of 0 shows an empty bar rather than an infinite or
            // undefined width.
            float width = ValueMax != 0 ? BarBG.sizeDelta.x / ValueMax * Value : 0;
            Bar.sizeDelta = new Vector2(width, Bar.sizeDelta.y);
        }
        if (ValueText)
        {
            ValueText.text = Value.ToString();
            if (!string.IsNullOrEmpty(CustomText))
                ValueText.text = CustomText;
        }
    }
}
