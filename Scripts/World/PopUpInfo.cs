using VantuEngine;

// A closable information panel with its message text.
public class PopUpInfo : ScriptBehaviour
{
    public VantuEngine.UI.Text ContentText;

    void Start() {}

    public void Close() { gameObject.SetActive(false); }
}
