using System.Collections.Generic;
using VantuEngine;

namespace GameBenchmarks
{
    // What an attack ray hits: counts its "OnHit" messages.
    public class RayTarget : ScriptBehaviour
    {
        public static int Hits;

        void OnHit(DamagePackage package)
        {
            ++Hits;
        }
    }

    // The character's attack rays, and the same work written as a plain loop:
    // the hits of each ray nearest first, those of "Player" colliders and of
    // the attacker's own hierarchy left out, at most hitmax of them told by
    // "OnHit", a "scene" collider ending the ray.
    public static class RayBenchmark
    {
        public static int ShootOurs(CharacterRays rays, Vector3 origin, Vector3[] directions, float size, int hitmax,
                                    int repeats)
        {
            int shot = 0;
            for (int i = 0; i < repeats; ++i)
                if (rays.ShootRay(origin, directions, 1, size, hitmax, "1", ""))
                    ++shot;
            return shot;
        }

        public static int ShootPeer(Transform own, Vector3 origin, Vector3[] directions, float size, int hitmax,
                                    int repeats)
        {
            int shot = 0;
            for (int i = 0; i < repeats; ++i)
            {
                bool any = false;
                foreach (Vector3 d in directions)
                {
                    RaycastHit[] hits = Physics.RaycastAll(origin, d, size);
                    var distances = new float[hits.Length];
                    for (int j = 0; j < hits.Length; ++j)
                        distances[j] = hits[j].distance;
                    System.Array.Sort(distances, hits);
                    int sent = 0;
                    for (int j = 0; j < hits.Length && sent < hitmax; ++j)
                    {
                        Collider collider = hits[j].collider;
                        string tag = collider.tag;
                        if (tag == "Player" || collider.transform.root == own)
                            continue;
                        DamagePackage package;
                        package.Position = hits[j].point;
                        package.Direction = d;
                        package.Normal = hits[j].normal;
                        package.Damage = 1;
                        package.ID = "1";
                        package.Team = "";
                        collider.SendMessage("OnHit", package, SendMessageOptions.DontRequireReceiver);
                        ++sent;
                        any = true;
                        if (tag == "scene")
                            break;
                    }
                }
                if (any)
                    ++shot;
            }
            return shot;
        }
    }
}

namespace GameBenchmarks
{
    // Motors walking on flat ground, one step of each per call, turning back
    // every second so they stay on the floor.
    public static class MotorBenchmark
    {
        static int s_Steps;

        public static int Step(CharacterMotor[] motors)
        {
            Vector3 walk = (s_Steps++ / 50) % 2 == 0 ? Vector3.forward : Vector3.back;
            int grounded = 0;
            foreach (CharacterMotor motor in motors)
            {
                motor.inputMoveDirection = walk;
                motor.UpdateFunction();
                if (motor.IsGrounded())
                    ++grounded;
            }
            return grounded;
        }
    }
}
