// Script code over the engine's value types and environment classes. Each
// entry returns the names of the checks that failed, empty when all held.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;
using System.Threading;
using VantuEngine;
using Random = VantuEngine.Random;

namespace Fixtures
{
    public static class Values
    {
        sealed class Checks
        {
            readonly List<string> failed = new List<string>();

            public void Near(string name, float actual, float expected, float tolerance = 1e-5f)
            {
                if (!(Math.Abs(actual - expected) <= tolerance) && !(float.IsNaN(actual) && float.IsNaN(expected)) &&
                    actual != expected)
                    failed.Add(name + "=" + actual.ToString("R", CultureInfo.InvariantCulture));
            }

            public void Exact(string name, float actual, float expected)
            {
                if (actual != expected)
                    failed.Add(name + "=" + actual.ToString("R", CultureInfo.InvariantCulture));
            }

            public void Vector(string name, Vector3 actual, float x, float y, float z, float tolerance = 1e-5f)
            {
                if (!(Math.Abs(actual.x - x) <= tolerance && Math.Abs(actual.y - y) <= tolerance &&
                      Math.Abs(actual.z - z) <= tolerance))
                    failed.Add(name + "=" + actual.ToString("R"));
            }

            public void Rotation(string name, Quaternion actual, Quaternion expected)
            {
                if (!(Math.Abs(Math.Abs(Quaternion.Dot(actual, expected)) - 1.0f) <= 1e-5f))
                    failed.Add(name + "=" + actual.x + "," + actual.y + "," + actual.z + "," + actual.w);
            }

            public void Text(string name, string actual, string expected)
            {
                if (actual != expected)
                    failed.Add(name + "=" + actual);
            }

            public void True(string name, bool condition)
            {
                if (!condition)
                    failed.Add(name);
            }

            public void Throws(string name, Action body, string message)
            {
                try
                {
                    body();
                    failed.Add(name + " did not throw");
                }
                catch (IndexOutOfRangeException e)
                {
                    if (e.Message != message)
                        failed.Add(name + "=" + e.Message);
                }
            }

            public string Result()
            {
                return String.Join(" ", failed.ToArray());
            }
        }

        public static string Vectors()
        {
            var c = new Checks();
            // Equality with the squared-distance tolerance, against exact Equals.
            c.True("eq tolerant", new Vector3(1, 2, 3) == new Vector3(1, 2, 3.000001f));
            c.True("eq at bound", !(Vector3.zero == new Vector3(0.00001f, 0, 0)));
            c.True("ne at bound", Vector3.zero != new Vector3(0.00001f, 0, 0));
            c.True("equals exact", !new Vector3(1, 2, 3).Equals(new Vector3(1, 2, 3.000001f)));
            c.True("equals nan", new Vector2(float.NaN, 1).Equals(new Vector2(float.NaN, 1)));
            c.True("eq nan", !(new Vector2(float.NaN, 1) == new Vector2(float.NaN, 1)));
            c.True("equals other type", !Vector3.one.Equals(Vector4.zero) && !Vector3.one.Equals(null));
            c.True("v4 eq", new Vector4(1, 2, 3, 4) == new Vector4(1, 2, 3, 4.000001f));

            c.Vector("normalize tiny", new Vector3(0.000009f, 0, 0).normalized, 0, 0, 0, 0);
            c.Vector("normalize small", new Vector3(0.00002f, 0, 0).normalized, 1, 0, 0);
            Vector2 v2 = new Vector2(3, 4);
            v2.Normalize();
            c.True("v2 normalize", Math.Abs(v2.x - 0.6f) < 1e-6f && Math.Abs(v2.y - 0.8f) < 1e-6f);
            c.Vector("cross", Vector3.Cross(Vector3.right, Vector3.up), 0, 0, 1);
            c.Exact("dot", Vector3.Dot(new Vector3(1, 2, 3), new Vector3(4, 5, 6)), 32);
            c.Vector("lerp clamps", Vector3.Lerp(Vector3.zero, Vector3.one, 2), 1, 1, 1);
            c.Vector("lerp2 clamps", Vector2.Lerp(Vector2.zero, Vector2.one, -1), 0, 0, 0);
            c.Vector("clamp magnitude", Vector3.ClampMagnitude(new Vector3(0, 10, 0), 2), 0, 2, 0);
            c.Vector("project", Vector3.Project(new Vector3(2, 3, 0), new Vector3(0, 5, 0)), 0, 3, 0);
            c.Vector("project zero", Vector3.Project(Vector3.one, Vector3.zero), 0, 0, 0, 0);
            c.Vector("min max", Vector3.Min(new Vector3(1, 5, 3), new Vector3(2, 4, 3)) +
                                    Vector3.Max(new Vector3(1, 5, 3), new Vector3(2, 4, 3)), 3, 9, 6);
            c.Exact("distance", Vector3.Distance(new Vector3(1, 1, 1), new Vector3(4, 5, 1)), 5);
            c.Vector("slerp", Vector3.Slerp(Vector3.right, Vector3.forward, 0.5f), 0.70710677f, 0, 0.70710677f);
            c.Vector("slerp clamps", Vector3.Slerp(Vector3.right, Vector3.forward, 3), 0, 0, 1);
            c.Vector("v2 to v3", (Vector3)new Vector2(1, 2), 1, 2, 0);
            Vector4 v4 = new Vector3(1, 2, 3);
            c.True("v3 to v4", v4.w == 0 && v4.z == 3);

            // Hashes: the float bit patterns, int arithmetic that wraps.
            c.True("hash v3", new Vector3(1, 2, 3).GetHashCode() ==
                                  (0x3F800000 ^ (0x40000000 << 2) ^ (0x40400000 >> 2)));
            c.True("hash v2 negative zero", new Vector2(-0.0f, 0).GetHashCode() == unchecked((int)0x80000000));

            // Indexers: messages, and a failed set leaves the value alone.
            Vector3 indexed = new Vector3(1, 2, 3);
            indexed[1] = 7;
            c.True("index set", indexed.y == 7 && indexed[2] == 3);
            c.Throws("v2 index", () => { float f = Vector2.zero[2]; }, "Invalid Vector2 index!");
            c.Throws("v3 index", () => { indexed[-1] = 9; }, "Invalid Vector3 index!");
            c.Vector("v3 after failed set", indexed, 1, 7, 3, 0);
            c.Throws("v4 index", () => { float f = Vector4.zero[4]; }, "Invalid Vector4 index!");

            // SmoothDamp: the spring's steps, its overshoot stop and a zero step.
            Vector3 velocity = Vector3.zero;
            Vector3 step = Vector3.SmoothDamp(Vector3.zero, new Vector3(10, 0, 0), ref velocity, 1, float.PositiveInfinity, 0.1f);
            c.Vector("smooth step", step, 0.17263406f, 0, 0, 1e-5f);
            c.Vector("smooth velocity", velocity, 3.2757886f, 0, 0, 1e-4f);
            velocity = new Vector3(1, 2, 3);
            c.Vector("smooth zero dt", Vector3.SmoothDamp(Vector3.one, Vector3.zero, ref velocity, 1, 5, 0), 1, 1, 1, 0);
            c.Vector("smooth zero dt velocity", velocity, 1, 2, 3, 0);
            velocity = new Vector3(1000, 0, 0);
            c.Vector("smooth overshoot", Vector3.SmoothDamp(Vector3.zero, Vector3.right, ref velocity, 1, 100, 1), 1, 0, 0, 0);
            c.Vector("smooth overshoot velocity", velocity, 0, 0, 0, 0);
            return c.Result();
        }

        public static string Colours()
        {
            var c = new Checks();
            Color32 bytes = new Color(1.2f, 0.5f, -1, 1);
            c.True("to bytes", bytes.r == 255 && bytes.g == 127 && bytes.b == 0 && bytes.a == 255);
            Color32 nan = new Color(float.NaN, 0.999f, 0, 0);
            c.True("nan byte", nan.r == 0 && nan.g == 254);
            Color back = new Color32(255, 0, 51, 255);
            c.True("from bytes", back.r == 1 && back.b == 0.2f && back.a == 1);
            c.True("alpha default", new Color(0.1f, 0.2f, 0.3f).a == 1);
            Color half = Color.white * 0.5f;
            c.True("scale alpha too", half.a == 0.5f && half.r == 0.5f);
            Color lerped = Color.Lerp(Color.black, Color.white, 7);
            c.True("lerp clamps", lerped.Equals(Color.white));
            Vector4 asVector = Color.red;
            c.True("to vector", asVector.x == 1 && asVector.w == 1 && asVector.y == 0);
            c.True("hash as vector", Color.red.GetHashCode() == new Vector4(1, 0, 0, 1).GetHashCode());
            return c.Result();
        }

        public static string Maths()
        {
            var c = new Checks();
            c.True("epsilon", Mathf.Epsilon == float.Epsilon || Mathf.Epsilon == 1.17549435E-38f);
            c.True("approx", Mathf.Approximately(1, 1.0000001f));
            c.True("approx strict", !Mathf.Approximately(0, Mathf.Epsilon * 8));
            c.True("approx relative", Mathf.Approximately(1e6f, 1e6f + 0.5f) && !Mathf.Approximately(1e6f, 1e6f + 2));
            float[,] rounding = {
                { 0.5f, 1 }, { -0.5f, -1 }, { 2.5f, 3 }, { -2.5f, -3 }, { 1.49f, 1 },
            };
            for (int i = 0; i < rounding.GetLength(0); ++i)
            {
                c.Exact("round " + rounding[i, 0], Mathf.Round(rounding[i, 0]), rounding[i, 1]);
                c.True("round to int " + rounding[i, 0], Mathf.RoundToInt(rounding[i, 0]) == (int)rounding[i, 1]);
            }
            c.True("to int saturates", Mathf.CeilToInt(1e20f) == int.MaxValue && Mathf.FloorToInt(-1e20f) == int.MinValue);
            c.True("floor ceil", Mathf.FloorToInt(-1.5f) == -2 && Mathf.CeilToInt(-1.5f) == -1);
            c.True("sign", Mathf.Sign(0) == 1 && Mathf.Sign(-0.0f) == 1 && Mathf.Sign(float.NaN) == -1 && Mathf.Sign(-3) == -1);
            c.True("clamp min first", Mathf.Clamp(5, 10, 0) == 10 && Mathf.Clamp(15, 10, 0) == 0 && Mathf.Clamp(15.0f, 10.0f, 0.0f) == 0);
            c.True("clamp01 nan", float.IsNaN(Mathf.Clamp01(float.NaN)));
            float[,] angles = {
                { 10, 350, -20 }, { 350, 10, 20 }, { 0, 180, 180 }, { 0, 540, 180 }, { -720, 90, 90 },
            };
            for (int i = 0; i < angles.GetLength(0); ++i)
                c.Near("delta " + angles[i, 0] + " " + angles[i, 1], Mathf.DeltaAngle(angles[i, 0], angles[i, 1]), angles[i, 2]);
            c.Exact("lerp angle way", Mathf.MoveTowardsAngle(350, 10, 5), 355);
            c.Exact("move towards reaches", Mathf.MoveTowards(1, 2, 5), 2);
            c.Exact("move towards step", Mathf.MoveTowards(1, -2, 0.5f), 0.5f);
            c.Exact("inverse lerp same", Mathf.InverseLerp(5, 5, 7), 0);
            c.Exact("inverse lerp down", Mathf.InverseLerp(10, 0, 2.5f), 0.75f);
            c.Exact("inverse lerp above", Mathf.InverseLerp(0, 10, 20), 1);
            c.Exact("inverse lerp nan", Mathf.InverseLerp(float.NaN, 10, 2), 0);
            c.True("repeat zero length", float.IsNaN(Mathf.Repeat(1, 0)));
            c.Exact("repeat negative", Mathf.Repeat(-10, 360), 350);
            c.Near("log", Mathf.Log(8, 2), 3);
            float v = 0, w = 0;
            c.Exact("smooth time floor", Mathf.SmoothDamp(0, 10, ref v, 0, float.PositiveInfinity, 0.1f),
                    Mathf.SmoothDamp(0, 10, ref w, 0.0001f, float.PositiveInfinity, 0.1f));
            v = 1000;
            c.Exact("smooth damp overshoot", Mathf.SmoothDamp(0, 1, ref v, 1, float.PositiveInfinity, 1), 1);
            c.Exact("smooth damp velocity", v, 0);
            v = 0;
            float first = Mathf.SmoothDamp(0, 10, ref v, 1, float.PositiveInfinity, 0.1f);
            c.Near("smooth damp step", first, 0.17263406f);
            c.Near("smooth damp max speed", Mathf.SmoothDamp(first, 10, ref v, 1, 1, 0.1f) - first, 0.28553319f, 1e-4f);
            c.Near("smooth damp max speed velocity", v, 2.4737371f, 1e-4f);
            v = 0;
            c.Near("smooth damp angle", Mathf.SmoothDampAngle(350, 10, ref v, 0.0001f, float.PositiveInfinity, 1), 370, 1e-3f);
            return c.Result();
        }

        // Text forms ignore the process language.
        public static string Texts()
        {
            var c = new Checks();
            CultureInfo previous = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            try
            {
                c.Text("v2", new Vector2(0.26f, 1).ToString(), "(0.3, 1.0)");
                c.Text("v3", new Vector3(1, -2.25f, 3).ToString(), "(1.0, -2.3, 3.0)");
                c.Text("v3 format", new Vector3(1, 2, 3).ToString("F3"), "(1.000, 2.000, 3.000)");
                c.Text("v4", new Vector4(1, 2, 3, 4.5f).ToString(), "(1.0, 2.0, 3.0, 4.5)");
                c.Text("color", new Color(1, 0.5f, 0.25f, 0.125f).ToString(), "RGBA(1.000, 0.500, 0.250, 0.125)");
                c.Text("color32", new Color32(1, 2, 3, 255).ToString(), "RGBA(1, 2, 3, 255)");
                c.Text("quaternion", Quaternion.identity.ToString(), "(0.0, 0.0, 0.0, 1.0)");
                c.Text("matrix", Matrix4x4.identity.ToString(),
                       "1.00000\t0.00000\t0.00000\t0.00000\n0.00000\t1.00000\t0.00000\t0.00000\n" +
                       "0.00000\t0.00000\t1.00000\t0.00000\n0.00000\t0.00000\t0.00000\t1.00000\n");
                Matrix4x4 moved = Matrix4x4.identity;
                moved.m03 = 2.5f;
                c.Text("matrix format", moved.ToString("F1").Split('\n')[0], "1.0\t0.0\t0.0\t2.5");
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = previous;
            }
            return c.Result();
        }

        public static string Rotations()
        {
            var c = new Checks();
            c.Vector("yaw", Quaternion.Euler(0, 90, 0) * Vector3.forward, 1, 0, 0);
            c.Vector("pitch", Quaternion.Euler(90, 0, 0) * Vector3.forward, 0, -1, 0);
            // Z first, then X, then Y.
            Quaternion combined = Quaternion.Euler(30, 40, 50);
            Quaternion ordered = Quaternion.AngleAxis(40, Vector3.up) * Quaternion.AngleAxis(30, Vector3.right) *
                                 Quaternion.AngleAxis(50, Vector3.forward);
            c.Rotation("order", combined, ordered);
            float[,] trips = {
                { 30, 0, 0, 30, 0, 0 }, { -10, 0, 0, 350, 0, 0 }, { 10, 20, 30, 10, 20, 30 },
                { 0, -90, 0, 0, 270, 0 }, { 45, 200, 300, 45, 200, 300 },
            };
            for (int i = 0; i < trips.GetLength(0); ++i)
                c.Vector("euler " + i, Quaternion.Euler(trips[i, 0], trips[i, 1], trips[i, 2]).eulerAngles, trips[i, 3],
                         trips[i, 4], trips[i, 5], 2e-3f);
            // At the poles the whole turn goes to y.
            Vector3 pole = Quaternion.Euler(90, 45, 0).eulerAngles;
            c.True("pole z", pole.z == 0 && Math.Abs(pole.x - 90) < 2e-3f);
            c.Rotation("pole same rotation", Quaternion.Euler(pole), Quaternion.Euler(90, 45, 0));
            Vector3 southPole = Quaternion.Euler(-90, 10, 20).eulerAngles;
            c.True("south pole", southPole.z == 0 && Math.Abs(southPole.x - 270) < 2e-3f);
            c.Rotation("south pole same rotation", Quaternion.Euler(southPole), Quaternion.Euler(-90, 10, 20));
            Quaternion set = Quaternion.identity;
            set.eulerAngles = new Vector3(0, 90, 0);
            c.Rotation("euler set", set, Quaternion.AngleAxis(90, Vector3.up));
            c.True("zero quaternion euler", new Quaternion(0, 0, 0, 0).eulerAngles == Vector3.zero);

            Quaternion q = Quaternion.Euler(10, 20, 30);
            Quaternion minus = new Quaternion(-q.x, -q.y, -q.z, -q.w);
            c.True("ne negated", q != minus);
            Quaternion same = q;
            c.True("ne same", !(q != same));
            Quaternion inverse = Quaternion.Inverse(new Quaternion(0, 0, 0, 2));
            c.True("inverse conjugate", inverse.Equals(new Quaternion(-0.0f, -0.0f, -0.0f, 2)) && inverse.w == 2);
            c.True("inverse product", !(Quaternion.Inverse(q) * q != Quaternion.identity));
            c.True("axis zero", Quaternion.AngleAxis(90, Vector3.zero).Equals(Quaternion.identity));
            c.Rotation("axis scaled", Quaternion.AngleAxis(90, new Vector3(0, 0, 5)), Quaternion.AngleAxis(90, Vector3.forward));

            c.Rotation("look forward", Quaternion.LookRotation(Vector3.forward), Quaternion.identity);
            c.Vector("look right", Quaternion.LookRotation(new Vector3(3, 0, 0)) * Vector3.forward, 1, 0, 0);
            c.Vector("look up", Quaternion.LookRotation(Vector3.up) * Vector3.forward, 0, 1, 0);
            c.True("look zero", Quaternion.LookRotation(Vector3.zero).Equals(Quaternion.identity));

            Quaternion a = Quaternion.identity, b = Quaternion.AngleAxis(90, Vector3.up);
            c.Rotation("slerp half", Quaternion.Slerp(a, b, 0.5f), Quaternion.AngleAxis(45, Vector3.up));
            c.Rotation("slerp clamps", Quaternion.Slerp(a, b, 4), b);
            c.Rotation("slerp short way", Quaternion.Slerp(a, new Quaternion(-b.x, -b.y, -b.z, -b.w), 0.5f),
                       Quaternion.AngleAxis(45, Vector3.up));
            Quaternion lerped = Quaternion.Lerp(a, b, 0.5f);
            c.Rotation("lerp half", lerped, Quaternion.AngleAxis(45, Vector3.up));
            c.Near("lerp unit", Quaternion.Dot(lerped, lerped), 1);
            c.True("hash", q.GetHashCode() == new Vector4(q.x, q.y, q.z, q.w).GetHashCode());
            return c.Result();
        }

        public static string Matrices()
        {
            var c = new Checks();
            Matrix4x4 m = Matrix4x4.identity;
            m.m03 = 7;
            c.Exact("index row column", m[0, 3], 7);
            c.Exact("index flat", m[12], 7);
            c.Throws("index 16", () => { float f = m[16]; }, "Invalid matrix index!");
            c.Throws("index set -1", () => { m[-1] = 1; }, "Invalid matrix index!");
            c.True("column row", m.GetColumn(3) == new Vector4(7, 0, 0, 1) && m.GetRow(0) == new Vector4(1, 0, 0, 7));

            Quaternion rotation = Quaternion.Euler(0, 90, 0);
            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1, 2, 3), rotation, new Vector3(2, 2, 2));
            c.Vector("trs point", trs.MultiplyPoint3x4(Vector3.forward), 3, 2, 3);
            c.Vector("trs vector", trs.MultiplyVector(Vector3.forward), 2, 0, 0);
            c.Vector("trs projective point", trs.MultiplyPoint(Vector3.forward), 3, 2, 3);
            Matrix4x4 set = Matrix4x4.zero;
            set.SetTRS(new Vector3(1, 2, 3), rotation, new Vector3(2, 2, 2));
            c.True("set trs", set == trs);
            Matrix4x4 inverse = trs.inverse;
            c.Vector("inverse", inverse.MultiplyPoint(new Vector3(3, 2, 3)), 0, 0, 1);
            c.True("inverse product", (trs * inverse).isIdentity);
            c.True("static inverse", Matrix4x4.Inverse(trs) == inverse);
            Matrix4x4 singular = Matrix4x4.Scale(new Vector3(1, 0, 1));
            c.True("singular zero", singular.inverse.Equals(Matrix4x4.zero));
            Matrix4x4 dest;
            c.True("invert false", !Matrix4x4.Invert(singular, out dest));
            c.True("invert true", Matrix4x4.Invert(trs, out dest) && dest == inverse);
            c.True("transpose", trs.transpose.m30 == trs.m03 && Matrix4x4.Transpose(trs).transpose == trs);

            Matrix4x4 near = Matrix4x4.identity;
            near.m10 = 1e-5f;
            c.True("identity within", near.isIdentity);
            near.m10 = 2e-5f;
            c.True("identity beyond", !near.isIdentity);
            c.True("scale", Matrix4x4.Scale(new Vector3(2, 3, 4)).MultiplyPoint(Vector3.one) == new Vector3(2, 3, 4));
            c.True("times vector", (trs * new Vector4(0, 0, 1, 1)) == new Vector4(3, 2, 3, 1));

            Matrix4x4 ortho = Matrix4x4.Ortho(-1, 1, -1, 1, 0, 2);
            c.Vector("ortho", ortho.MultiplyPoint(new Vector3(1, -1, -1)), 1, -1, 0);
            Matrix4x4 perspective = Matrix4x4.Perspective(90, 1, 1, 10);
            c.Vector("perspective near", perspective.MultiplyPoint(new Vector3(1, 1, -1)), 1, 1, -1);
            Matrix4x4 flat = Matrix4x4.zero;
            Vector3 divided = flat.MultiplyPoint(Vector3.one);
            c.True("divide by zero w", float.IsNaN(divided.x));
            near.m10 = 1e-6f;
            c.True("equals exact", !near.Equals(Matrix4x4.identity) && near == Matrix4x4.identity);
            return c.Result();
        }

        public static string Geometry()
        {
            var c = new Checks();
            Bounds box = new Bounds(Vector3.zero, new Vector3(2, 2, 2));
            c.True("contains corner", box.Contains(Vector3.one));
            c.True("contains outside", !box.Contains(new Vector3(1.01f, 0, 0)));
            c.Exact("sqr distance", box.SqrDistance(new Vector3(3, 0, 0)), 4);
            c.Exact("sqr distance corner", box.SqrDistance(new Vector3(2, 2, -2)), 3);
            c.Exact("sqr distance inside", box.SqrDistance(new Vector3(0.5f, 0, 0)), 0);
            c.Vector("closest", box.ClosestPoint(new Vector3(3, 5, 0)), 1, 1, 0, 0);
            c.Vector("closest inside", box.ClosestPoint(new Vector3(0.5f, -0.25f, 0)), 0.5f, -0.25f, 0, 0);
            // Origin, direction, hit, distance.
            object[,] rays = {
                { Vector3.zero, Vector3.right, true, -1.0f },
                { new Vector3(-5, 0, 0), Vector3.right, true, 4.0f },
                { new Vector3(-5, 2, 0), Vector3.right, false, 0.0f },
                { new Vector3(5, 0, 0), Vector3.right, false, 0.0f },
                { new Vector3(-5, -5, 0), new Vector3(1, 1, 0), true, 5.656854f },
            };
            for (int i = 0; i < rays.GetLength(0); ++i)
            {
                float distance;
                bool hit = box.IntersectRay(new Ray((Vector3)rays[i, 0], (Vector3)rays[i, 1]), out distance);
                c.True("ray " + i, hit == (bool)rays[i, 2]);
                if (hit)
                    c.Near("ray distance " + i, distance, (float)rays[i, 3], 1e-4f);
            }
            c.True("ray without distance", box.IntersectRay(new Ray(new Vector3(0, 0, -9), Vector3.forward)));

            Bounds neighbour = new Bounds(new Vector3(2, 0, 0), new Vector3(2, 2, 2));
            c.True("touching intersect", box.Intersects(neighbour) && neighbour.Intersects(box));
            c.True("apart", !box.Intersects(new Bounds(new Vector3(2.01f, 0, 0), new Vector3(2, 2, 2))));
            Bounds shifted = new Bounds(new Vector3(1e-6f, 0, 0), new Vector3(2, 2, 2));
            c.True("eq tolerant", box == shifted && !box.Equals(shifted));
            Bounds grown = box;
            grown.Encapsulate(new Vector3(0.5f, 0.5f, 0.5f));
            c.True("encapsulate inside", grown.Equals(box));
            grown.Encapsulate(new Vector3(3, 0, 0));
            c.Vector("encapsulate min", grown.min, -1, -1, -1, 0);
            c.Vector("encapsulate max", grown.max, 3, 1, 1, 0);
            grown.Encapsulate(new Bounds(new Vector3(0, 0, 5), Vector3.one));
            c.Vector("encapsulate box", grown.max, 3, 1, 5.5f, 0);
            Bounds sized = box;
            sized.Expand(2);
            sized.Expand(new Vector3(0, 2, 0));
            c.Vector("expand", sized.size, 4, 6, 4, 0);
            sized.min = new Vector3(-3, -3, -3);
            c.Vector("set min keeps max", sized.max, 2, 3, 2, 0);
            c.Text("bounds text", box.ToString(), "Center: (0.0, 0.0, 0.0), Extents: (1.0, 1.0, 1.0)");
            c.Text("bounds format", box.ToString("F2"), "Center: (0.00, 0.00, 0.00), Extents: (1.00, 1.00, 1.00)");

            Rect rect = new Rect(0, 0, 10, 10);
            c.True("rect left top in", rect.Contains(new Vector2(0, 0)));
            c.True("rect right out", !rect.Contains(new Vector2(10, 5)));
            c.True("rect bottom out", !rect.Contains(new Vector3(5, 10, 99)));
            c.True("rect exact", !(new Rect(0, 0, 1, 1) == new Rect(0, 0, 1, 1.0000001f)) &&
                                     new Rect(0, 0, 1, 1) != new Rect(0, 0, 1, 1.0000001f));
            Rect minMax = Rect.MinMaxRect(1, 2, 4, 8);
            c.True("min max rect", minMax.width == 3 && minMax.height == 6 && minMax.xMax == 4 && minMax.yMax == 8);
            c.True("rect center", minMax.center == new Vector2(2.5f, 5));
            c.Text("rect text", minMax.ToString(), "(x:1.00, y:2.00, width:3.00, height:6.00)");

            Ray ray = new Ray(Vector3.zero, new Vector3(0, 0, 5));
            c.Vector("get point", ray.GetPoint(2), 0, 0, 2, 0);
            c.Vector("zero direction", new Ray(Vector3.one, new Vector3(0, 0, 1e-6f)).direction, 0, 0, 0, 0);
            c.Text("ray text", ray.ToString(), "Origin: (0.0, 0.0, 0.0), Dir: (0.0, 0.0, 1.0)");

            Plane plane = new Plane(new Vector3(0, 2, 0), new Vector3(0, 3, 0));
            c.Vector("plane normal", plane.normal, 0, 1, 0, 0);
            c.Exact("plane distance", plane.distance, -3);
            // Direction, hit, enter.
            object[,] casts = {
                { Vector3.up, true, 3.0f }, { Vector3.down, false, -3.0f }, { Vector3.right, false, 0.0f },
            };
            for (int i = 0; i < casts.GetLength(0); ++i)
            {
                float enter;
                bool hit = plane.Raycast(new Ray(Vector3.zero, (Vector3)casts[i, 0]), out enter);
                c.True("plane cast " + i, hit == (bool)casts[i, 1]);
                c.Exact("plane enter " + i, enter, (float)casts[i, 2]);
            }
            return c.Result();
        }

        public static string Clock()
        {
            return String.Join(" ", new[] {
                Time.time, Time.deltaTime, Time.fixedDeltaTime, Time.timeScale, Time.unscaledTime,
                Time.unscaledDeltaTime }.Select(f => f.ToString("R", CultureInfo.InvariantCulture)).ToArray());
        }

        public static string RandomDraws()
        {
            var draws = new List<string>();
            for (int i = 0; i < 4; ++i)
                draws.Add(Random.Range(0, 1000).ToString());
            draws.Add(Random.Range(5, 5).ToString());
            draws.Add(Random.Range(10, 0).ToString());
            draws.Add(Random.Range(int.MinValue, int.MaxValue).ToString());
            draws.Add(Random.Range(-2.0f, 2.0f).ToString("R", CultureInfo.InvariantCulture));
            return String.Join(" ", draws.ToArray());
        }

        public static string Harmonics()
        {
            var c = new Checks();
            var sh = new VantuEngine.Rendering.SphericalHarmonicsL2();
            sh[2, 8] = 4;
            sh[1, -1] = 3;
            c.True("index combined", sh[2, 8] == 4 && sh[0, 8] == 3 && sh[0, 26] == 4);
            c.Throws("index 27", () => { float f = sh[3, 0]; }, "Invalid index!");
            c.Throws("index -1", () => { sh[0, -1] = 1; }, "Invalid index!");
            sh.Clear();
            sh.AddAmbientLight(new Color(0.5f, 0.25f, 0.125f, 1));
            c.True("ambient", sh[0, 0] == 0.5f && sh[1, 0] == 0.25f && sh[2, 0] == 0.125f);
            float others = 0;
            for (int i = 0; i < 27; ++i)
                others += i % 9 == 0 ? 0 : Math.Abs(sh[0, i]);
            c.True("ambient only constant", others == 0);
            var twice = sh + sh;
            c.True("sum scale", twice == sh * 2 && twice == 2 * sh && twice[0, 0] == 1);
            var nudged = sh;
            nudged[1, 3] = 1e-9f;
            c.True("exact", nudged != sh && !nudged.Equals(sh) && sh.Equals(sh));
            var nan = sh;
            nan[0, 1] = float.NaN;
            c.True("nan unequal", !nan.Equals(nan));
            c.True("hash", new VantuEngine.Rendering.SphericalHarmonicsL2().GetHashCode() == HashOfZeros());

            var a = new BoneWeight { boneIndex0 = 1, boneIndex3 = 4, weight0 = 0.5f, weight1 = 0.5f };
            var b = a;
            b.weight1 = 0.500001f;
            c.True("bones tolerant", a == b && !a.Equals(b) && a.Equals(a));
            b = a;
            b.boneIndex2 = 7;
            c.True("bones differ", a != b);
            c.True("bone hash", a.GetHashCode() == (1 ^ (4 >> 1) ^ (0x3F000000 << 5) ^ (0x3F000000 << 4)));

            LayerMask mask = 5;
            int back = mask;
            c.True("mask", back == 5 && mask.value == 5);
            return c.Result();
        }

        static int HashOfZeros()
        {
            int h = 17;
            for (int i = 0; i < 27; ++i)
                h = unchecked(h * 23);
            return h;
        }

        // The coefficients after one directional light, for the engine to
        // check against its own sum.
        public static string DirectionalLight()
        {
            var sh = new VantuEngine.Rendering.SphericalHarmonicsL2();
            sh.AddDirectionalLight(new Vector3(0.6f, 0.8f, 0), new Color(1, 0.5f, 0.25f, 1), 0.75f);
            var parts = new List<string>();
            for (int i = 0; i < 27; ++i)
                parts.Add(sh[0, i].ToString("R", CultureInfo.InvariantCulture));
            return String.Join(" ", parts.ToArray());
        }

        public static string Layers()
        {
            return LayerMask.GetMask(LayerMask.LayerToName(0), LayerMask.LayerToName(8)) + " " +
                   LayerMask.GetMask("NoSuchLayer") + " [" + LayerMask.LayerToName(32) + "] [" +
                   LayerMask.LayerToName(-1) + "] " + LayerMask.NameToLayer("NoSuchLayer") + " " +
                   LayerMask.NameToLayer(null);
        }
    }
    // The measured loops: value-type arithmetic, and the same work written
    // out on plain floats.
    public static class ValueLoops
    {
        public static float VectorArithmetic(int count)
        {
            Vector3 sum = Vector3.zero, step = new Vector3(0.5f, -0.25f, 0.125f), axis = new Vector3(0.0f, 1.0f, 0.0f);
            float dots = 0.0f;
            for (int i = 0; i < count; i++)
            {
                sum = (sum + step) * 0.999f;
                dots += Vector3.Dot(sum, axis);
                axis = Vector3.Cross(sum, axis) * 0.5f + step;
            }
            return dots + sum.x + axis.z;
        }

        public static float FloatArithmetic(int count)
        {
            float sx = 0.0f, sy = 0.0f, sz = 0.0f;
            float px = 0.5f, py = -0.25f, pz = 0.125f;
            float ax = 0.0f, ay = 1.0f, az = 0.0f;
            float dots = 0.0f;
            for (int i = 0; i < count; i++)
            {
                sx = (sx + px) * 0.999f;
                sy = (sy + py) * 0.999f;
                sz = (sz + pz) * 0.999f;
                dots += sx * ax + sy * ay + sz * az;
                float cx = sy * az - sz * ay, cy = sz * ax - sx * az, cz = sx * ay - sy * ax;
                ax = cx * 0.5f + px;
                ay = cy * 0.5f + py;
                az = cz * 0.5f + pz;
            }
            return dots + sx + az;
        }

        public static float QuaternionRotations(int count)
        {
            Quaternion q = new Quaternion(0.1f, 0.7f, 0.1f, 0.7f);
            Vector3 v = new Vector3(1.0f, 0.0f, 0.0f);
            for (int i = 0; i < count; i++)
                v = q * v;
            return v.x + v.y + v.z;
        }

        public static float FloatRotations(int count)
        {
            float qx = 0.1f, qy = 0.7f, qz = 0.1f, qw = 0.7f;
            float vx = 1.0f, vy = 0.0f, vz = 0.0f;
            for (int i = 0; i < count; i++)
            {
                float x = qx * 2.0f, y = qy * 2.0f, z = qz * 2.0f;
                float xx = qx * x, yy = qy * y, zz = qz * z;
                float xy = qx * y, xz = qx * z, yz = qy * z;
                float wx = qw * x, wy = qw * y, wz = qw * z;
                float rx = (1.0f - (yy + zz)) * vx + (xy - wz) * vy + (xz + wy) * vz;
                float ry = (xy + wz) * vx + (1.0f - (xx + zz)) * vy + (yz - wx) * vz;
                float rz = (xz - wy) * vx + (yz + wx) * vy + (1.0f - (xx + yy)) * vz;
                vx = rx;
                vy = ry;
                vz = rz;
            }
            return vx + vy + vz;
        }

        // Collections and heap growth over both value-type loops: zero when
        // the arithmetic allocates nothing.
        public static string Allocations(int count)
        {
            int collections = GC.CollectionCount(0);
            long before = GC.GetTotalMemory(false);
            float sink = VectorArithmetic(count) + QuaternionRotations(count);
            long grown = GC.GetTotalMemory(false) - before;
            return (GC.CollectionCount(0) - collections) + " " + grown + (float.IsNaN(sink) ? "" : "");
        }
    }
}
