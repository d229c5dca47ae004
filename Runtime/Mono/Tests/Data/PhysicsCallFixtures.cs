// Script code that reaches the 3D physics' internal calls. The tests register
// the engine's functions under these fixture names as well, so the calls run
// exactly as the scripting API's wrappers make them.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using VantuEngine;

namespace Fixtures
{
    // The scripts' ray hit, field for field.
    public struct PhysicsHit
    {
        public Vector3 point;
        public Vector3 normal;
        public int faceID;
        public float distance;
        public Vector2 uv;
        public Collider collider;
    }

    public static class PhysicsCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Raycast(ref Vector3 origin, ref Vector3 direction, out PhysicsHit hit,
                                                         float distance, int layerMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern PhysicsHit[] INTERNAL_CALL_RaycastAll(ref Vector3 origin, ref Vector3 direction, float distance,
                                                            int layerMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_drag(Rigidbody body, float drag);

        static string Describe(bool found, PhysicsHit hit)
        {
            return found + " " + hit.distance.ToString("F3", CultureInfo.InvariantCulture) + " " +
                   hit.point.z.ToString("F3", CultureInfo.InvariantCulture) + " " +
                   hit.normal.z.ToString("F1", CultureInfo.InvariantCulture) + " " + hit.faceID + " " +
                   (hit.collider == null ? "null" : hit.collider.GetInstanceID().ToString());
        }

        // A ray along +z from the origin with the direction given.
        public static string Raycast(float dx, float dy, float dz)
        {
            Vector3 origin = new Vector3(0, 0, 0);
            Vector3 direction = new Vector3(dx, dy, dz);
            PhysicsHit hit;
            bool found = INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hit, 100.0f, -1);
            return Describe(found, hit);
        }

        public static string RaycastAll(float dz)
        {
            Vector3 origin = new Vector3(0, 0, 0);
            Vector3 direction = new Vector3(0, 0, dz);
            PhysicsHit[] hits = INTERNAL_CALL_RaycastAll(ref origin, ref direction, 100.0f, -1);
            if (hits == null)
                return "null";
            string text = hits.Length.ToString();
            foreach (PhysicsHit hit in hits)
                text += " " + hit.collider.GetInstanceID() + "@" + hit.distance.ToString("F1", CultureInfo.InvariantCulture);
            return text;
        }

        public static string SetDrag(Rigidbody body)
        {
            try
            {
                set_drag(body, 2.5f);
                return "set";
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }

        // The round trip the benchmark times: count casts from script code.
        public static int CastMany(int count)
        {
            int found = 0;
            Vector3 origin = new Vector3(0, 0, 0);
            Vector3 direction = new Vector3(0, 0, 1);
            for (int i = 0; i < count; i++)
            {
                PhysicsHit hit;
                if (INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hit, 100.0f, -1))
                    found++;
            }
            return found;
        }
    }
}
