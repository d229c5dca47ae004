using VantuEngine;

// A player character's food and water: both drop over time, hurt the
// character while either is empty, and rise by eating and drinking. The
// server (or the offline peer) owns the levels; clients ask it to change them.
public class CharacterLiving : ScriptBehaviour
{
    public int Hungry = 100;
    public int HungryMax = 100;
    public int Water = 100;
    public int WaterMax = 100;
    public CharacterSystem character;
    public NetworkView networkViewer;

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        character = GetComponent<CharacterSystem>();
        InvokeRepeating("stomachUpdate", 1, 1);
        InvokeRepeating("hungryUpdate", 1, 15);
        InvokeRepeating("thirstilyUpdate", 1, 10);
    }

    void Update()
    {
        if (Hungry < 0)
            Hungry = 0;
        if (Hungry > HungryMax)
            Hungry = HungryMax;
        if (Water < 0)
            Water = 0;
        if (Water > WaterMax)
            Water = WaterMax;
    }

    static bool Offline
    {
        get { return !Network.isServer && !Network.isClient; }
    }

    void hungryUpdate()
    {
        if (!Network.isClient)
            Eating(-1);
    }

    void thirstilyUpdate()
    {
        if (!Network.isClient)
            Drinking(-1);
    }

    void stomachUpdate()
    {
        if (!character)
            return;
        if (Water <= 0)
            Starve(2);
        if (Hungry <= 0)
            Starve(1);
    }

    void Starve(int damage)
    {
        if (!Network.isServer)
            character.ApplyDamage(damage, Vector3.up, character.ID, "");
        else if (networkViewer)
            networkViewer.RPC("applyDamage", RPCMode.All, damage, Vector3.up, character.ID, "");
    }

    public void Eating(int num)
    {
        if (Offline)
        {
            Hungry += num;
            return;
        }
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("Eating", RPCMode.Server, num);
            return;
        }
        Hungry += num;
        if (networkViewer)
            networkViewer.RPC("eatUpdate", RPCMode.Others, Hungry);
    }

    public void Drinking(int num)
    {
        if (Offline)
        {
            Water += num;
            return;
        }
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("Drinking", RPCMode.Server, num);
            return;
        }
        Water += num;
        if (networkViewer)
            networkViewer.RPC("drinkUpdate", RPCMode.Others, Water);
    }

    public void Healing(int num)
    {
        if (!character)
            return;
        if (Offline)
        {
            character.HP += num;
            return;
        }
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("healthUpdate", RPCMode.Server, num);
            return;
        }
        character.HP += num;
        if (networkViewer)
            networkViewer.RPC("healthUpdate", RPCMode.Others, num);
    }

    // A client may change only its own character's levels, through the host
    // (a player's character carries the player's id); the host's decisions
    // reach the others from the server alone.
    bool FromOwnCharacter(NetworkMessageInfo info, string call)
    {
        string sender = info.sender.ToString();
        if (sender == "0" || (character && character.ID == sender))
            return true;
        if (s_Warned.Add(sender + ":" + call))
            Debug.LogWarning("Refused remote call " + call + " from player " + sender +
                             ": only the character's own player may send it");
        return false;
    }

    static readonly System.Collections.Generic.HashSet<string> s_Warned =
        new System.Collections.Generic.HashSet<string>();

    [RPC]
    void Eating(int num, NetworkMessageInfo info)
    {
        if (Network.isServer && FromOwnCharacter(info, "Eating"))
            Eating(num);
    }

    [RPC]
    void Drinking(int num, NetworkMessageInfo info)
    {
        if (Network.isServer && FromOwnCharacter(info, "Drinking"))
            Drinking(num);
    }

    [RPC]
    void eatUpdate(int num, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "eatUpdate"))
            Hungry = num;
    }

    [RPC]
    void drinkUpdate(int num, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "drinkUpdate"))
            Water = num;
    }

    [RPC]
    void healthUpdate(int num, NetworkMessageInfo info)
    {
        if (!character)
            return;
        if (Network.isServer)
        {
            // A client's own healing: the host applies it and tells the others.
            if (!FromOwnCharacter(info, "healthUpdate"))
                return;
            character.HP += num;
            if (networkViewer)
                networkViewer.RPC("healthUpdate", RPCMode.Others, num);
            return;
        }
        if (RemoteSender.FromServer(info, "healthUpdate"))
            character.HP += num;
    }
}
