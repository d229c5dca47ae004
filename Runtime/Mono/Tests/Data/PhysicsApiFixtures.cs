// Script code using the physics scripting API as a game would.
using System;
using System.Collections.Generic;
using VantuEngine;

namespace Fixtures
{
    public static class PhysicsApi
    {
        static string Name(Collider collider) { return collider == null ? "null" : collider.gameObject.name; }

        // Rays along +z from the origin: the short forms skip layer 2.
        public static string Rays()
        {
            var parts = new List<string>();
            Vector3 origin = Vector3.zero, forward = new Vector3(0, 0, 1);
            RaycastHit hit;
            parts.Add(Physics.Raycast(origin, forward, out hit, 100.0f) + " " + Name(hit.collider) + " " + hit.distance);
            parts.Add(Physics.Raycast(origin, forward, out hit, 100.0f, Physics.AllLayers) + " " + Name(hit.collider));
            parts.Add(Physics.Raycast(new Ray(origin, forward * 3), out hit) + " " + Name(hit.collider));
            parts.Add(Physics.Raycast(origin, forward, 4.0f) + " " + Physics.Raycast(origin, forward, 100.0f));
            parts.Add(Physics.Raycast(origin, -forward, out hit) + " " + Name(hit.collider));
            parts.Add(Physics.Raycast(origin, Vector3.zero, out hit, 100.0f, -1) + " " + Name(hit.collider));
            var names = new List<string>();
            foreach (RaycastHit each in Physics.RaycastAll(origin, forward, 100.0f))
                names.Add(Name(each.collider));
            names.Sort();
            parts.Add(String.Join(",", names.ToArray()) + " " + Physics.RaycastAll(origin, Vector3.zero).Length);
            return String.Join("|", parts.ToArray());
        }

        // The sphere sweep and overlap around a box beside the ray's line.
        public static string Spheres()
        {
            var parts = new List<string>();
            RaycastHit hit;
            Ray beside = new Ray(new Vector3(0, 0.8f, 0), new Vector3(0, 0, 1));
            parts.Add(Physics.Raycast(beside, out hit) + " " + Physics.SphereCast(beside, 0.5f, out hit) + " " +
                      Name(hit.collider) + " " + Physics.SphereCast(beside, 0.25f, out hit) + " " + Name(hit.collider));
            var names = new List<string>();
            foreach (Collider collider in Physics.OverlapSphere(new Vector3(0, 0, 10), 6.0f))
                names.Add(Name(collider));
            names.Sort();
            parts.Add(String.Join(",", names.ToArray()) + " " +
                      Physics.OverlapSphere(new Vector3(0, 0, 10), 6.0f, Physics.DefaultRaycastLayers).Length);
            return String.Join("|", parts.ToArray());
        }

        public static string Push(Rigidbody body)
        {
            body.drag = 0.0f;
            body.AddForce(new Vector3(0, 0, 2), ForceMode.VelocityChange);
            body.centerOfMass = new Vector3(0, 0, 0);
            return "pushed";
        }

        public static string Velocity(Rigidbody body)
        {
            Vector3 v = body.velocity;
            return v.x + "," + v.y + "," + v.z;
        }
    }
}
