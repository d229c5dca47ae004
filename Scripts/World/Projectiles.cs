using System.Collections.Generic;
using VantuEngine;

// Flies its object straight ahead; it makes no hit test of its own.
public class ProjectileMove : ScriptBehaviour
{
    public float Speed = 100;

    void Start() { Destroy(gameObject, 2); }

    void FixedUpdate() { transform.position += transform.forward * Speed * Time.fixedDeltaTime; }
}

// A fired or thrown object with a lifetime counted by its owner; every copy
// that goes creates its own follow-up (usually an explosion) with the
// owner's identity.
public class Projectile : DamageBase
{
    public float Duration = 3;
    public GameObject Spawn;
    float timeTemp;
    NetworkView networkViewer;
    bool isQuitting;

    static bool Online
    {
        get {
            return Network.isServer || Network.isClient;
        }
    }

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        timeTemp = Time.time;
    }

    void Update()
    {
        bool mine = networkViewer && networkViewer.isMine;
        if (!mine && Online)
            return;
        if (Time.time >= timeTemp + Duration)
            OnDead();
        if (mine && Online)
            networkViewer.RPC("PositionUpdate", RPCMode.Others, transform.position, transform.rotation, OwnerID);
    }

    public void OnDead()
    {
        if (!Online)
        {
            Destroy(gameObject);
            return;
        }
        Network.Destroy(gameObject);
        if (networkViewer)
            Network.RemoveRPCs(networkViewer.viewID);
    }

    // Only the view's owner moves its copies or names their owner.
    [RPC]
    void PositionUpdate(Vector3 position, Quaternion rotation, string id, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromOwner(networkViewer, info, "PositionUpdate"))
            return;
        if (!RemoteSender.IsFinite(position) || !RemoteSender.IsFinite(rotation))
            return;
        transform.position = Vector3.Lerp(transform.position, position, 1);
        transform.rotation = Quaternion.Slerp(transform.rotation, rotation, 1);
        OwnerID = id;
    }

    void OnApplicationQuit() { isQuitting = true; }

    void OnDestroy()
    {
        if (isQuitting || !Spawn || Application.isLoadingLevel)
            return;
        GameObject made = Instantiate(Spawn, transform.position, transform.rotation) as GameObject;
        DamageBase damage = made ? made.GetComponent<DamageBase>() : null;
        if (damage)
        {
            damage.OwnerID = OwnerID;
            damage.OwnerTeam = OwnerTeam;
        }
    }
}

// Damages and pushes everything within its radius once, less with distance,
// except what a blocker shields.
public class Explosion : DamageBase
{
    public float Duration = 3;
    public float Force = 100;
    public float Radius = 30;
    public int Damage = 100;
    public string[] BlockerTag = { "Scene" };

    // The shield test looks no further than this many ray hits.
    const int MaxShieldHits = 10;

    struct BlastHit
    {
        public int Index;
        public float Distance;
        public string Name;
        public Collider Collider;
    }

    public bool tagDestroyerCheck(string tag)
    {
        if (BlockerTag == null)
            return false;
        foreach (string blocker in BlockerTag)
            if (blocker == tag)
                return true;
        return false;
    }

    readonly List<BlastHit> m_Hits = new List<BlastHit>();

    bool Shielded(Vector3 centre, Collider target, float distance)
    {
        m_Hits.Clear();
        Vector3 toward = target.transform.position - centre;
        RaycastHit[] hits = Physics.RaycastAll(centre, toward.normalized, distance + 0.2f);
        for (int i = 0; i < hits.Length; i++)
        {
            Collider hit = hits[i].collider;
            if (!hit || hit.gameObject == gameObject)
                continue;
            m_Hits.Add(new BlastHit { Index = i, Distance = Vector3.Distance(centre, hits[i].point), Name = hit.name,
                                      Collider = hit });
        }
        m_Hits.Sort((a, b) => a.Distance.CompareTo(b.Distance));
        int seen = Mathf.Min(m_Hits.Count, MaxShieldHits);
        for (int i = 0; i < seen; i++)
        {
            if (m_Hits[i].Collider.gameObject == target.gameObject)
                return false;
            if (tagDestroyerCheck(m_Hits[i].Collider.tag))
                return true;
        }
        return false;
    }

    void Start()
    {
        // A radius of 0 or less reaches nothing: the fall-off divides by it.
        if (Radius > 0)
            Blast(transform.position);
        Destroy(gameObject, Duration);
    }

    // The blast itself, which Start runs once at the explosion's place.
    public void Blast(Vector3 centre)
    {
        foreach (Collider target in Physics.OverlapSphere(centre, Radius))
        {
            if (!target)
                continue;
            Vector3 position = target.transform.position;
            float distance = Vector3.Distance(centre, position);
            float factor = Mathf.Max(0, 1 - distance / Radius);
            if (Shielded(centre, target, distance))
                continue;
            Rigidbody body = target.GetComponent<Rigidbody>();
            if (body)
                body.AddExplosionForce(Force, centre, Radius, 3.0f);
            DamagePackage pack;
            pack.Position = position;
            pack.Direction = (position - centre).normalized * Force;
            pack.Normal = target.transform.forward;
            pack.Damage = (int)(factor * Damage);
            pack.ID = OwnerID;
            pack.Team = OwnerTeam;
            target.SendMessage("OnHit", pack, SendMessageOptions.DontRequireReceiver);
        }
    }
}

// The receiving end of a hit on a damageable object.
public class HitMark : ScriptBehaviour
{
    public DamageManager DamageManage;
    public GameObject HitFX;
    public float DamageMult = 1.0f;
    public bool Freeze;

    void Start() { DamageManage = transform.root.GetComponent<DamageManager>(); }

    public void OnHit(DamagePackage pack)
    {
        if (DamageManage)
            DamageManage.ApplyDamage((int)(DamageMult * pack.Damage), pack.Direction, pack.ID, pack.Team);
        if (!Freeze)
            transform.position += pack.Direction.normalized;
        ParticleFX(pack.Position, pack.Normal);
    }

    public void ParticleFX(Vector3 position, Vector3 normal)
    {
        if (!HitFX)
            return;
        GameObject effect = Instantiate(HitFX, position, Quaternion.identity) as GameObject;
        if (!effect)
            return;
        effect.transform.forward = normal;
        Destroy(effect, 3);
    }
}
