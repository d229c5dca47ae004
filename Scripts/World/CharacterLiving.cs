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
        Hungry = Bounded(Hungry, HungryMax);
        Water = Bounded(Water, WaterMax);
    }

    // A negative level becomes 0 first, then one above the maximum the
    // maximum. Every change is bounded as it happens, not only once a frame:
    // a second meal in the frame of the first, after this component's
    // Update, would otherwise show above the maximum until the next frame.
    static int Bounded(int level, int max)
    {
        if (level < 0)
            level = 0;
        return level > max ? max : level;
    }

    // Health has no lower bound here (the damage manager decides death), but
    // healing never lifts it past the maximum, even for the rest of a frame.
    void AddHealth(int num)
    {
        int raised = character.HP + num;
        character.HP = num > 0 && raised > character.HPmax ? System.Math.Max(character.HP, character.HPmax) : raised;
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
            Hungry = Bounded(Hungry + num, HungryMax);
            return;
        }
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("Eating", RPCMode.Server, num);
            return;
        }
        Hungry = Bounded(Hungry + num, HungryMax);
        if (networkViewer)
            networkViewer.RPC("eatUpdate", RPCMode.Others, Hungry);
    }

    public void Drinking(int num)
    {
        if (Offline)
        {
            Water = Bounded(Water + num, WaterMax);
            return;
        }
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("Drinking", RPCMode.Server, num);
            return;
        }
        Water = Bounded(Water + num, WaterMax);
        if (networkViewer)
            networkViewer.RPC("drinkUpdate", RPCMode.Others, Water);
    }

    public void Healing(int num)
    {
        if (!character)
            return;
        if (Offline)
        {
            AddHealth(num);
            return;
        }
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("healthUpdate", RPCMode.Server, num);
            return;
        }
        AddHealth(num);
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
            Hungry = Bounded(num, HungryMax);
    }

    [RPC]
    void drinkUpdate(int num, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "drinkUpdate"))
            Water = Bounded(num, WaterMax);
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
            AddHealth(num);
            if (networkViewer)
                networkViewer.RPC("healthUpdate", RPCMode.Others, num);
            return;
        }
        if (RemoteSender.FromServer(info, "healthUpdate"))
            AddHealth(num);
    }
}
