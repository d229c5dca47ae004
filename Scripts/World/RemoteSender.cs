using System.Collections.Generic;
using VantuEngine;

// Who may send a character's remote calls. The network layer runs a call
// from any peer, so without these checks a client could damage, move or kill
// any character. A refusal is logged once per sender and call name, so a
// hostile peer sending every frame cannot flood the log.
public static class RemoteSender
{
    static readonly HashSet<string> s_Warned = new HashSet<string>();

    static bool IsServer(NetworkPlayer sender)
    {
        return sender.ToString() == "0";
    }

    public static bool FromServer(NetworkMessageInfo info, string call)
    {
        if (IsServer(info.sender))
            return true;
        Refuse(info.sender, call, "only the server may send it");
        return false;
    }

    // The peer that made the view owns it, and so does the player a
    // character was made for: the host makes every joined player's
    // character, and the character's id, which only the server gives, names
    // its player.
    public static bool IsOwner(NetworkView view, NetworkPlayer sender)
    {
        if (!view)
            return false;
        if (view.owner.Equals(sender))
            return true;
        CharacterSystem character = view.GetComponent<CharacterSystem>();
        return character && !string.IsNullOrEmpty(character.ID) && character.ID == sender.ToString();
    }

    public static bool FromOwnerOrServer(NetworkView view, NetworkMessageInfo info, string call)
    {
        if (IsServer(info.sender) || IsOwner(view, info.sender))
            return true;
        Refuse(info.sender, call, "only the owner or the server may send it");
        return false;
    }

    public static bool FromOwner(NetworkView view, NetworkMessageInfo info, string call)
    {
        if (IsOwner(view, info.sender))
            return true;
        Refuse(info.sender, call, "only the owner may send it");
        return false;
    }

    public static void Refuse(NetworkPlayer sender, string call, string why)
    {
        if (s_Warned.Add(sender + ":" + call))
            Debug.LogWarning("Refused remote call " + call + " from player " + sender + ": " + why);
    }

    public static bool IsFinite(Vector3 v)
    {
        return !float.IsNaN(v.x) && !float.IsInfinity(v.x) && !float.IsNaN(v.y) && !float.IsInfinity(v.y) &&
               !float.IsNaN(v.z) && !float.IsInfinity(v.z);
    }

    public static bool IsFinite(Quaternion q)
    {
        return IsFinite(new Vector3(q.x, q.y, q.z)) && !float.IsNaN(q.w) && !float.IsInfinity(q.w);
    }
}
