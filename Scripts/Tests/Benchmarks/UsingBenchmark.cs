using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using VantuEngine;
using Random = VantuEngine.Random;

namespace GameBenchmarks
{
    // Using items: one shot of an 8-bullet gun into the ray field (bullet
    // directions, the character's damage call, its rays among the field's
    // colliders), one explosion among 100 colliders, and the placed-object
    // save texts of 500 objects; each against the same work as a plain loop.
    public static class UsingBenchmark
    {
        public const int Bullets = 8;
        public const int BlastTargets = 100;
        public const int Placed = 500;
        static readonly Vector3 BlastCentre = new Vector3(-3000, 1, 0);

        static FPSWeaponEquipment s_Gun;
        static Transform s_Gunner;
        static Explosion s_Blast;
        static ObjectPlacing[] s_Placed;

        static void Start(Component component)
        {
            MethodInfo method = component.GetType().GetMethod(
                "Start", BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            if (method != null)
                method.Invoke(component, null);
        }

        // The gunner stands where the ray field's attacker does, aiming along
        // the field's first row; the blast's targets stand in a grid well
        // inside its radius, every fourth with a body it pushes.
        public static bool Setup()
        {
            var body = new GameObject("Bench Gunner");
            body.transform.position = new Vector3(0, 1, 0);
            body.transform.rotation = Quaternion.LookRotation(Vector3.right);
            // The character takes its rays as it wakes.
            body.AddComponent<CharacterRays>();
            CharacterSystem character = body.AddComponent<CharacterSystem>();
            body.AddComponent<FPSController>();
            character.ID = "1";
            var view = new GameObject("Bench Gun");
            view.transform.parent = body.transform;
            view.transform.localPosition = Vector3.zero;
            view.transform.localRotation = Quaternion.identity;
            s_Gun = view.AddComponent<FPSWeaponEquipment>();
            s_Gun.BulletNum = Bullets;
            s_Gun.InfinityAmmo = true;
            Start(character);
            Start(s_Gun);
            s_Gunner = body.transform;

            for (int i = 0; i < BlastTargets; ++i)
            {
                var target = new GameObject("Blast Target " + i);
                target.transform.position = BlastCentre + new Vector3(-9 + 2 * (i % 10), 0, -9 + 2 * (i / 10));
                target.AddComponent<SphereCollider>();
                target.AddComponent<RayTarget>();
                if (i % 4 == 0)
                    target.AddComponent<Rigidbody>().isKinematic = true;
            }
            s_Blast = new GameObject("Bench Blast").AddComponent<Explosion>();
            s_Blast.transform.position = BlastCentre;
            s_Blast.OwnerID = "1";
            // The benchmarks call Blast themselves. Enabled, the first frame
            // another benchmark of the program runs would start it, and its
            // Start blasts once and destroys it three seconds later.
            s_Blast.enabled = false;

            s_Placed = new ObjectPlacing[Placed];
            for (int i = 0; i < Placed; ++i)
            {
                var placed = new GameObject("Bench Placed " + i);
                placed.transform.position = new Vector3(-4000 + i * 0.37f, 2.5f + i % 7, 11.125f - i * 1.5f);
                placed.transform.rotation = Quaternion.Euler(0, i * 7.5f, 0);
                s_Placed[i] = placed.AddComponent<ObjectPlacing>();
                s_Placed[i].ItemID = "IT" + (i % 8);
                s_Placed[i].ItemUID = "5F3A" + i.ToString("X") + "-1E8480-" + (i * 7919).ToString("X");
            }
            return s_Gun && s_Blast;
        }

        public static int ShotsOurs(int count)
        {
            int before = RayTarget.Hits;
            for (int i = 0; i < count; ++i)
            {
                // Frames between shots would let the rapid-fire value decay;
                // without them it would drift the spread off the row.
                s_Gun.panicfire = 0;
                s_Gun.OnAction();
            }
            return RayTarget.Hits > before ? count : 0;
        }

        public static int ShotsPeer(int count)
        {
            float spread = s_Gun.Spread, force = s_Gun.Force, distance = s_Gun.Distance;
            int hitmax = s_Gun.MaxPenetrate, damage = s_Gun.Damage;
            for (int shot = 0; shot < count; ++shot)
            {
                var directions = new Vector3[Bullets];
                Vector3 forward = s_Gunner.forward;
                for (int i = 0; i < Bullets; ++i)
                {
                    var offset = new Vector3(Random.Range(-spread, spread), Random.Range(-spread, spread),
                                             Random.Range(-spread, spread));
                    directions[i] = (forward + offset * 0.001f) * force;
                }
                Vector3 origin = s_Gunner.position;
                foreach (Vector3 d in directions)
                {
                    RaycastHit[] hits = Physics.RaycastAll(origin, d, distance);
                    var distances = new float[hits.Length];
                    for (int j = 0; j < hits.Length; ++j)
                        distances[j] = hits[j].distance;
                    Array.Sort(distances, hits);
                    int sent = 0;
                    for (int j = 0; j < hits.Length && sent < hitmax; ++j)
                    {
                        Collider collider = hits[j].collider;
                        string tag = collider.tag;
                        if (tag == "Player" || collider.transform.root == s_Gunner)
                            continue;
                        DamagePackage package;
                        package.Position = hits[j].point;
                        package.Direction = d;
                        package.Normal = hits[j].normal;
                        package.Damage = damage;
                        package.ID = "1";
                        package.Team = "";
                        collider.SendMessage("OnHit", package, SendMessageOptions.DontRequireReceiver);
                        ++sent;
                        if (tag == "scene")
                            break;
                    }
                }
            }
            return count;
        }

        public static int BlastsOurs(int count)
        {
            for (int i = 0; i < count; ++i)
                s_Blast.Blast(BlastCentre);
            return RayTarget.Hits > 0 ? count : 0;
        }

        public static int BlastsPeer(int count)
        {
            float radius = s_Blast.Radius, force = s_Blast.Force;
            int damage = s_Blast.Damage;
            var near = new List<KeyValuePair<float, Collider>>();
            for (int blast = 0; blast < count; ++blast)
            {
                foreach (Collider target in Physics.OverlapSphere(BlastCentre, radius))
                {
                    Vector3 position = target.transform.position;
                    float d = Vector3.Distance(BlastCentre, position);
                    float factor = Mathf.Max(0, 1 - d / radius);
                    near.Clear();
                    foreach (RaycastHit hit in Physics.RaycastAll(BlastCentre, (position - BlastCentre).normalized,
                                                                  d + 0.2f))
                        if (hit.collider && hit.collider.gameObject != s_Blast.gameObject)
                            near.Add(new KeyValuePair<float, Collider>(Vector3.Distance(BlastCentre, hit.point),
                                                                       hit.collider));
                    near.Sort((a, b) => a.Key.CompareTo(b.Key));
                    bool shielded = false;
                    for (int i = 0; i < near.Count && i < 10; ++i)
                    {
                        if (near[i].Value.gameObject == target.gameObject)
                            break;
                        if (near[i].Value.tag == "Scene")
                        {
                            shielded = true;
                            break;
                        }
                    }
                    if (shielded)
                        continue;
                    Rigidbody body = target.GetComponent<Rigidbody>();
                    if (body)
                        body.AddExplosionForce(force, BlastCentre, radius, 3.0f);
                    DamagePackage pack;
                    pack.Position = position;
                    pack.Direction = (position - BlastCentre).normalized * force;
                    pack.Normal = target.transform.forward;
                    pack.Damage = (int)(factor * damage);
                    pack.ID = "1";
                    pack.Team = "";
                    target.SendMessage("OnHit", pack, SendMessageOptions.DontRequireReceiver);
                }
            }
            return count;
        }

        public static int SaveTextsOurs(int count)
        {
            int length = 0;
            for (int i = 0; i < count; ++i)
                length += SceneSave.Texts(s_Placed)[3].Length;
            return length > 0 ? count : 0;
        }

        public static int SaveTextsPeer(int count)
        {
            int length = 0;
            CultureInfo invariant = CultureInfo.InvariantCulture;
            for (int n = 0; n < count; ++n)
            {
                var ids = new StringBuilder();
                var uids = new StringBuilder();
                var positions = new StringBuilder();
                var rotations = new StringBuilder();
                foreach (ObjectPlacing item in s_Placed)
                {
                    ids.Append(item.ItemID).Append(',');
                    uids.Append(item.ItemUID).Append(',');
                    Transform t = item.transform;
                    Vector3 p = t.position;
                    positions.Append(p.x.ToString(invariant))
                        .Append(',')
                        .Append(p.y.ToString(invariant))
                        .Append(',')
                        .Append(p.z.ToString(invariant))
                        .Append('|');
                    Quaternion r = t.rotation;
                    rotations.Append(r.x.ToString(invariant))
                        .Append(',')
                        .Append(r.y.ToString(invariant))
                        .Append(',')
                        .Append(r.z.ToString(invariant))
                        .Append(',')
                        .Append(r.w.ToString(invariant))
                        .Append('|');
                }
                string[] texts = { ids.ToString(), uids.ToString(), positions.ToString(), rotations.ToString() };
                length += texts[3].Length;
            }
            return length > 0 ? count : 0;
        }
    }
}
