using VantuEngine;

// A pop-up message box.
public class Popup : ScriptBehaviour
{
}
