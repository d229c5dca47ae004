using VantuEngine;

// The game's message pop-up: shows a text in its panel, hidden or not.
public class Popup : ScriptBehaviour
{
    public PopUpInfo PopupObject;

    void Start() {}

    public void ShowPopup(string text)
    {
        if (!PopupObject)
            return;
        PopupObject.gameObject.SetActive(true);
        if (PopupObject.ContentText)
            PopupObject.ContentText.text = text;
    }
}
