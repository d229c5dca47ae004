namespace VantuEngine.UI
{
    // A canvas text: so far the string it shows.
    public class Text : ScriptBehaviour
    {
        public string text = "";
    }
}
