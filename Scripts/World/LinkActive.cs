using VantuEngine;

// A world item that opens a web address when picked up, then goes into the
// inventory like any item.
public class LinkActive : ItemData
{
    public string Link = "";

    // Only web addresses: any other scheme would open a file or start a
    // program, and a quote would break out of the page's script text.
    public static bool IsWebLink(string link)
    {
        if (string.IsNullOrEmpty(link) || link.IndexOf('\'') >= 0 || link.IndexOf('\\') >= 0)
            return false;
        string lower = link.ToLowerInvariant();
        return lower.StartsWith("http://") || lower.StartsWith("https://");
    }

    public override void Pickup(CharacterSystem character)
    {
        if (IsWebLink(Link))
        {
            if (Application.isWebPlayer)
                Application.ExternalEval("window.open('" + Link + "','_blank')");
            else
                Application.OpenURL(Link);
        }
        else
        {
            Debug.Log("Not a web address: " + Link);
        }
        base.Pickup(character);
    }
}
