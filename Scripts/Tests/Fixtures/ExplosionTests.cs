using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// Blasts among plain colliders far below the level, each case in its own
// stretch so that no blast reaches another's targets.
public static class ExplosionTests
{
    static GameTestDriver s_Driver;
    static readonly List<GameObject> s_Made = new List<GameObject>();
    static float s_X = 1000;

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    static GameObject Make(string name, Vector3 position)
    {
        var made = new GameObject(name);
        made.transform.position = position;
        s_Made.Add(made);
        return made;
    }

    static HitCounter Target(string name, Vector3 position)
    {
        GameObject target = Make(name, position);
        target.AddComponent<SphereCollider>();
        return target.AddComponent<HitCounter>();
    }

    static GameObject s_SceneWall;

    // Tags come with the content: a blocker is a copy of the level's wall.
    static GameObject Wall(string name, Vector3 position, string tag)
    {
        GameObject wall;
        if (tag != null)
        {
            wall = Object.Instantiate(s_SceneWall, position, Quaternion.identity) as GameObject;
            wall.name = name;
            s_Made.Add(wall);
        }
        else
        {
            wall = Make(name, position);
            wall.AddComponent<BoxCollider>();
        }
        wall.transform.localScale = new Vector3(4, 4, 0.1f);
        return wall;
    }

    // The next free stretch along x.
    static Vector3 Centre()
    {
        s_X += 100;
        return new Vector3(s_X, -700, 0);
    }

    static IEnumerator Blast(Vector3 centre, float radius)
    {
        yield return null;
        Explosion blast = Make("Blast", centre).AddComponent<Explosion>();
        blast.Radius = radius;
        blast.OwnerID = "9";
        blast.OwnerTeam = "blue";
        yield return null;
        yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        if (Application.loadedLevelName != "meadow")
        {
            Application.LoadLevel("meadow");
            yield return null;
            yield return null;
        }
        GameObject[] blockers = GameObject.FindGameObjectsWithTag("Scene");
        s_SceneWall = blockers.Length > 0 ? blockers[0] : null;
        Expect("the meadow has a wall tagged Scene", true, s_SceneWall != null);
        if (!s_SceneWall)
            yield break;

        // (distance along z, damage, what stands between at half the way)
        var falloff = new[] {
            new object[] { 15f, 50, null, 1 },
            new object[] { 30.3f, 0, null, 1 },
            new object[] { 10f, 0, "Scene", 0 },
            new object[] { 10f, 66, "", 1 },
        };
        foreach (object[] row in falloff)
        {
            Vector3 centre = Centre();
            string name = "a target at " + row[0] + (row[2] == null ? "" : " behind a wall tagged '" + row[2] + "'");
            HitCounter target = Target(name, centre + new Vector3(0, 0, (float)row[0]));
            if (row[2] != null)
                Wall("Wall " + name, centre + new Vector3(0, 0, (float)row[0] / 2),
                     (string)row[2] == "" ? null : "Scene");
            yield return s_Driver.StartCoroutine(Blast(centre, 30));
            Expect("hits on " + name, row[3], target.Hits);
            if (target.Hits == 0)
                continue;
            Expect("damage on " + name, row[1], target.LastHit.Damage);
            Expect("direction length on " + name, 100f, Mathf.Round(target.LastHit.Direction.magnitude));
            Expect("the owner on " + name, "9 blue", target.LastHit.ID + " " + target.LastHit.Team);
        }

        // A shield beyond the first ten ray hits is not seen; within them it is.
        foreach (int plates in new[] { 10, 9 })
        {
            Vector3 centre = Centre();
            HitCounter target = Target("Target behind " + plates + " plates", centre + new Vector3(0, 0, 20));
            for (int i = 0; i < plates; i++)
                Wall("Plate " + i, centre + new Vector3(0, 0, 2 + i), null);
            Wall("Far shield", centre + new Vector3(0, 0, 15), "Scene");
            yield return s_Driver.StartCoroutine(Blast(centre, 30));
            Expect("a shield after " + plates + " plain hits", plates == 10 ? 1 : 0, target.Hits);
        }

        {
            Vector3 centre = Centre();
            HitCounter target = Target("Two colliders", centre + new Vector3(0, 0, 5));
            target.gameObject.AddComponent<BoxCollider>();
            yield return s_Driver.StartCoroutine(Blast(centre, 30));
            Expect("a target with two colliders is hit twice", 2, target.Hits);
        }
        {
            Vector3 centre = Centre();
            HitCounter target = Target("No radius", centre + new Vector3(0, 0, 0.2f));
            yield return s_Driver.StartCoroutine(Blast(centre, 0));
            Expect("a blast of radius 0 reaches nothing", 0, target.Hits);
        }

        // A hit zone scales the damage onto its root's damage receiver.
        {
            GameObject body = Make("Hit Body", Centre());
            DamageManager damage = body.AddComponent<DamageManager>();
            var zone = new GameObject("Hit Zone");
            zone.transform.parent = body.transform;
            zone.transform.localPosition = Vector3.zero;
            HitMark mark = zone.AddComponent<HitMark>();
            mark.DamageMult = 0.5f;
            yield return null;
            int before = damage.HP;
            Vector3 from = zone.transform.position;
            var pack = new DamagePackage { Damage = 25, Direction = new Vector3(0, 0, 8), ID = "3", Team = "red" };
            mark.OnHit(pack);
            Expect("a hit zone of 0.5 turns 25 into 12", 12, before - damage.HP);
            Expect("a hit nudges the zone one unit", 1f,
                   Mathf.Round(Vector3.Distance(from, zone.transform.position) * 100) / 100);
            mark.Freeze = true;
            from = zone.transform.position;
            mark.OnHit(pack);
            Expect("a frozen zone stays", from, zone.transform.position);
        }

        // Offline a projectile ends by its lifetime and leaves its follow-up
        // with the owner's identity, unless the application is quitting.
        GameObject follow = Make("Follow-up Prefab", new Vector3(0, -950, 0));
        follow.AddComponent<DamageBase>();
        foreach (bool quitting in new[] { false, true })
        {
            Projectile shot = Make("Shot", Centre()).AddComponent<Projectile>();
            shot.Duration = 0.2f;
            shot.Spawn = follow;
            shot.OwnerID = "4";
            shot.OwnerTeam = "green";
            yield return null;
            if (quitting)
                shot.SendMessage("OnApplicationQuit");
            Vector3 at = shot.transform.position;
            float until = Time.time + 0.5f;
            while (Time.time < until)
                yield return null;
            Expect("the lifetime ends the projectile" + (quitting ? " while quitting" : ""), true, !shot);
            DamageBase made = null;
            foreach (Object found in Object.FindObjectsOfType(typeof(DamageBase)))
                if (((DamageBase)found).transform.position == at && !(found is Projectile))
                    made = (DamageBase)found;
            Expect("a follow-up" + (quitting ? " while quitting" : ""), !quitting, made != null);
            if (!made)
                continue;
            s_Made.Add(made.gameObject);
            Expect("the follow-up carries the owner", "4 green", made.OwnerID + " " + made.OwnerTeam);
        }

        foreach (GameObject made in s_Made)
            if (made)
                Object.Destroy(made);
        s_Made.Clear();
        yield return null;
    }
}
