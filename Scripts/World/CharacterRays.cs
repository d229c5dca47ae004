using System.Collections.Generic;
using VantuEngine;

// One hit of an attack ray while its hits are put in order.
public struct casthit
{
    public int index;
    public float distance;
    public string name;
    // The collider's tag stops the ray: read once with the other tag rule.
    internal bool stops;
}

// Turns a character's attacks and interactions into physics queries and
// messages: hit-scan rays with penetration that stop at scene geometry, a
// close-range overlap, their test forms, and the pick-up and information rays.
public class CharacterRays : ScriptBehaviour
{
    public bool Sorting;
    public List<string> IgnoreTag = new List<string> { "Player" };
    public List<string> DestroyerTag = new List<string> { "scene" };

    // One ray's hit distances and their places in the engine's list, sorted
    // together. Reused: it is read only before any message of the ray goes
    // out, so an "OnHit" receiver that attacks in turn cannot disturb it.
    float[] m_Distances = new float[0];
    int[] m_Order = new int[0];

    void Start()
    {
    }

    public bool tagCheck(string tag)
    {
        for (int i = 0; i < IgnoreTag.Count; ++i)
            if (IgnoreTag[i] == tag)
                return false;
        return true;
    }

    public bool tagDestroyerCheck(string tag)
    {
        for (int i = 0; i < DestroyerTag.Count; ++i)
            if (DestroyerTag[i] == tag)
                return true;
        return false;
    }

    // Own colliders: this object's, and those of its hierarchy (by root
    // transform for the attack; the test form compares the root with this
    // object only). Compared by transform: a game object and its transform
    // come and go together, and each comparison saves an engine call.
    static bool IsOwnCollider(Collider collider, Transform own, Transform ownRoot, bool compareRootTransforms)
    {
        Transform hit = collider.transform;
        if (hit == own)
            return true;
        Transform root = hit.root;
        return root == own || (compareRootTransforms && root == ownRoot);
    }

    // The hits of one ray that its attack reaches, nearest first: at most
    // hitmax of those the tag and own-collider rules keep, ending with the
    // first that stops the ray. The hits are put in order before the rules
    // are read, so only the hits the attack can reach cost engine calls;
    // which hits are kept is the same as filtering all of them first. A
    // fresh list per ray: an "OnHit" receiver may itself attack.
    List<casthit> ReachedHits(RaycastHit[] hits, int hitmax, Transform own, Transform ownRoot,
                              bool compareRootTransforms)
    {
        var kept = new List<casthit>(System.Math.Min(System.Math.Max(hitmax, 0), hits.Length));
        if (hitmax <= 0 || hits.Length == 0)
            return kept;
        int count = hits.Length;
        if (m_Distances.Length < count)
        {
            m_Distances = new float[count];
            m_Order = new int[count];
        }
        for (int i = 0; i < count; ++i)
        {
            // A ray's hit distance is the distance from its origin to the hit point.
            m_Distances[i] = hits[i].distance;
            m_Order[i] = i;
        }
        System.Array.Sort(m_Distances, m_Order, 0, count);
        for (int k = 0; k < count && kept.Count < hitmax; ++k)
        {
            int i = m_Order[k];
            Collider collider = hits[i].collider;
            if (!collider)
                continue;
            string tag = collider.tag;
            if (!tagCheck(tag) || IsOwnCollider(collider, own, ownRoot, compareRootTransforms))
                continue;
            casthit hit;
            hit.index = i;
            hit.distance = m_Distances[k];
            // Nothing reads the name: it is left out, which spares an engine
            // call and a text per hit.
            hit.name = null;
            hit.stops = tagDestroyerCheck(tag);
            kept.Add(hit);
            if (hit.stops)
                break;
        }
        return kept;
    }

    bool CastRays(Vector3 origin, Vector3[] direction, int damage, float size, int hitmax, string id, string team,
                  bool send, bool compareRootTransforms)
    {
        bool result = false;
        if (direction == null)
            return false;
        Transform own = transform;
        Transform ownRoot = own.root;
        foreach (Vector3 d in direction)
        {
            RaycastHit[] hits = Physics.RaycastAll(origin, d, size);
            List<casthit> reached = ReachedHits(hits, hitmax, own, ownRoot, compareRootTransforms);
            for (int j = 0; j < reached.Count; ++j)
            {
                RaycastHit hit = hits[reached[j].index];
                if (!send)
                    return true;
                DamagePackage package;
                package.Position = hit.point;
                package.Direction = d;
                package.Normal = hit.normal;
                package.Damage = damage;
                package.ID = id;
                package.Team = team;
                hit.collider.SendMessage("OnHit", package, SendMessageOptions.DontRequireReceiver);
                result = true;
            }
        }
        return result;
    }

    public bool ShootRay(Vector3 origin, Vector3[] direction, int damage, float size, int hitmax, string id,
                         string team)
    {
        return CastRays(origin, direction, damage, size, hitmax, id, team, true, true);
    }

    // Compares only the root game objects, so a seated character's own
    // vehicle counts as a hit here although ShootRay skips it.
    public bool ShootRayTest(Vector3 origin, Vector3[] direction, int damage, float size, int hitmax, string id,
                             string team)
    {
        return CastRays(origin, direction, damage, size, hitmax, id, team, false, false);
    }

    bool OverlapColliders(Vector3 origin, Vector3 forward, int damage, float size, float dot, string id, string team,
                          bool send)
    {
        bool result = false;
        foreach (Collider collider in Physics.OverlapSphere(origin, size))
        {
            if (!collider || collider.gameObject == gameObject || collider.transform.root == transform)
                continue;
            if (send)
                Debug.Log(collider.transform.root.name);
            Vector3 position = collider.gameObject.transform.position;
            Vector3 toTarget = (position - origin).normalized;
            if (Vector3.Dot(toTarget, forward) < dot)
                continue;
            if (!send)
                return true;
            DamagePackage package;
            package.Position = position;
            package.Direction = forward;
            package.Normal = toTarget;
            package.Damage = damage;
            package.ID = id;
            package.Team = team;
            collider.SendMessage("OnHit", package, SendMessageOptions.DontRequireReceiver);
            result = true;
        }
        return result;
    }

    public bool Overlap(Vector3 origin, Vector3 forward, int damage, float size, float dot, string id, string team)
    {
        return OverlapColliders(origin, forward, damage, size, dot, id, team, true);
    }

    public bool OverlapTest(Vector3 origin, Vector3 forward, int damage, float size, float dot, string id,
                            string team)
    {
        return OverlapColliders(origin, forward, damage, size, dot, id, team, false);
    }

    public void ActiveRay(Vector3 origin, Vector3 direction)
    {
        CharacterSystem character = GetComponent<CharacterSystem>();
        foreach (RaycastHit hit in Physics.RaycastAll(origin, direction, 3))
            if (hit.collider)
                hit.collider.SendMessage("Pickup", character, SendMessageOptions.DontRequireReceiver);
    }

    public void CheckingRay(Vector3 origin, Vector3 direction)
    {
        foreach (RaycastHit hit in Physics.RaycastAll(origin, direction, 3))
            if (hit.collider)
                hit.collider.SendMessage("GetInfo", SendMessageOptions.DontRequireReceiver);
    }

    public void ShootRayOnce(Vector3 origin, Vector3 direction, string id, string team)
    {
        RaycastHit hit;
        if (!Physics.Raycast(origin, direction, out hit, 100) || !hit.collider || hit.collider.gameObject == gameObject)
            return;
        DamagePackage package;
        package.Position = hit.point;
        package.Direction = direction;
        package.Normal = hit.normal;
        package.Damage = 50;
        package.ID = id;
        package.Team = team;
        hit.collider.SendMessage("OnHit", package, SendMessageOptions.DontRequireReceiver);
    }
}
