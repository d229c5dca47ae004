using System.Collections.Generic;
using VantuEngine;

// Hit points, team and network identity of anything that can be damaged.
// Only the offline peer or the server changes hit points on its own account
// and decides death; clients follow what the server sends.
public class DamageManager : ScriptBehaviour
{
    public int HP = 100;
    public int HPmax = 100;
    public int Armor = 0;
    public int Armormax = 100;
    public GameObject DeadReplacement;
    public float DeadReplaceLifeTime = 180;
    public bool isAlive = true;
    public List<AudioClip> SoundPain = new List<AudioClip>();
    public AudioSource Audiosource;
    public bool dieByLifeTime;
    public bool spectreThis;
    public string Team = "";
    public string ID = "";
    public string UserID = "";
    public string UserName = "";
    public string LastHitByID = "";
    public bool IsMine;
    public NetworkView networkViewer;

    bool initialized;
    Vector3 directionHit;
    bool isQuitting;

    public static bool IsAuthority
    {
        get { return Network.isServer || !Network.isClient; }
    }

    public static bool IsNetworked
    {
        get { return Network.isServer || Network.isClient; }
    }

    protected virtual void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        Audiosource = GetComponent<AudioSource>();
        initialized = false;
    }

    protected virtual void Update()
    {
        DamageUpdate();
    }

    void OnApplicationQuit()
    {
        isQuitting = true;
    }

    public void ApplyDamage(int damage, Vector3 direction, string attackerID, string team)
    {
        if (IsAuthority)
        {
            directionHit = direction;
            LastHitByID = attackerID;
            if (Team != team || team == "")
            {
                HP -= damage;
                if (networkViewer && Network.isServer)
                    networkViewer.RPC("applyDamage", RPCMode.Others, damage, direction, attackerID, team);
            }
        }
        PlayPainSound();
    }

    void PlayPainSound()
    {
        if (Audiosource && SoundPain.Count > 0)
        {
            AudioClip clip = SoundPain[Random.Range(0, SoundPain.Count)];
            if (clip)
                Audiosource.PlayOneShot(clip);
        }
    }

    public void DirectDamage(DamagePackage pack)
    {
        ApplyDamage(pack.Damage, pack.Direction, pack.ID, pack.Team);
    }

    [RPC]
    void applyDamage(int damage, Vector3 direction, string attackerID, string team, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromServer(info, "applyDamage"))
            return;
        directionHit = direction;
        LastHitByID = attackerID;
        if (Team != team || team == "")
            HP -= damage;
    }

    public void DamageUpdate()
    {
        if (isAlive)
        {
            if (HP > HPmax)
                HP = HPmax;
            if (Armor > Armormax)
                Armor = Armormax;
            if (HP <= 0 && IsAuthority)
            {
                isAlive = false;
                Die();
            }
            UpdateData();
        }
        Game.GameManager manager = GameRegistry.gameManager;
        IsMine = manager && manager.PlayerID == ID;
    }

    void Die()
    {
        gameObject.SendMessage("OnThisThingDead", SendMessageOptions.DontRequireReceiver);
        if (!Network.isServer)
        {
            Destroy(gameObject);
            return;
        }
        if (networkViewer)
        {
            Network.RemoveRPCs(networkViewer.viewID);
            Network.Destroy(networkViewer.viewID);
        }
    }

    void UpdateData()
    {
        if (initialized && networkViewer && Network.isServer)
            networkViewer.RPC("updateData", RPCMode.Others, ID, Team, HP);
    }

    [RPC]
    void updateData(string id, string team, int hp, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromServer(info, "updateData"))
            return;
        HP = hp;
        Team = team;
        ID = id;
    }

    public void InitializeData()
    {
        if (!Network.isServer || !networkViewer)
            return;
        networkViewer.RPC("initializeData", RPCMode.Others, HP);
        ReceiveInitialData(HP);
    }

    [RPC]
    void initializeData(int hp, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "initializeData"))
            ReceiveInitialData(hp);
    }

    void ReceiveInitialData(int hp)
    {
        Debug.Log("initialize character: " + gameObject.name + " hp:" + hp);
        initialized = true;
        HP = hp;
    }

    protected virtual void OnDestroy()
    {
        if (isQuitting || !DeadReplacement || Application.isLoadingLevel)
            return;
        if (networkViewer)
            Network.RemoveRPCs(networkViewer.viewID);
        GameObject replacement =
            (GameObject)Instantiate(DeadReplacement, transform.position, Quaternion.identity);
        if (!replacement)
            return;
        if (spectreThis)
        {
            SpectatorCamera spectator = FindObjectOfType<SpectatorCamera>();
            if (spectator)
                spectator.LookAtObject = replacement;
        }
        CopyTransformsRecurse(transform, replacement);
        if (dieByLifeTime)
            DeadReplaceLifeTime = 3;
        Destroy(replacement, DeadReplaceLifeTime);
    }

    // The replacement takes over the pose of every bone of the same name and
    // is thrown by the last hit; bones without a namesake keep the prefab's pose.
    public void CopyTransformsRecurse(Transform src, GameObject dst)
    {
        var pending = new Stack<KeyValuePair<Transform, Transform>>();
        pending.Push(new KeyValuePair<Transform, Transform>(src, dst.transform));
        while (pending.Count > 0)
        {
            KeyValuePair<Transform, Transform> pair = pending.Pop();
            Transform from = pair.Key, to = pair.Value;
            to.position = from.position;
            to.rotation = from.rotation;
            Rigidbody body = to.GetComponent<Rigidbody>();
            if (body)
                body.AddForce(directionHit, ForceMode.VelocityChange);
            for (int i = to.childCount - 1; i >= 0; --i)
            {
                Transform child = to.GetChild(i);
                Transform namesake = from.Find(child.name);
                if (namesake)
                    pending.Push(new KeyValuePair<Transform, Transform>(namesake, child));
            }
        }
    }
}
