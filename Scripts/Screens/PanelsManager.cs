using VantuEngine;

// A canvas's named pages, opened by name. Until the canvas panels exist the
// manager only keeps the name of the page it was asked to open.
public class PanelsManager : ScriptBehaviour
{
    public string CurrentPanelName = "";

    public void OpenPanelByName(string name)
    {
        CurrentPanelName = name ?? "";
    }

    public void OpenPanelByNameNoPreviousSave(string name)
    {
        CurrentPanelName = name ?? "";
    }
}
