// Script code over the engine's scripting API. Each entry returns what it saw
// as text, or the names of the checks that failed.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using VantuEngine;
using Debug = VantuEngine.Debug;
using Object = VantuEngine.Object;

namespace Fixtures
{
    public class Tally : ScriptBehaviour
    {
    }

    public class Listener : ScriptBehaviour
    {
        void Ping(object value) { CallLog.Add("Ping " + value); }
        void Poke() { CallLog.Add("Poke"); }
    }

    [RequireComponent(typeof(Rigidbody))]
    public class NeedsBody : ScriptBehaviour
    {
    }

    [RequireComponent(typeof(BoxCollider))]
    [DisallowMultipleComponent]
    public class NeedsBodyAndBox : NeedsBody
    {
    }

    public class PlainDerived : NeedsBodyAndBox
    {
    }

    [ExecuteInEditMode]
    public class RunsInEditMode : ScriptBehaviour
    {
    }

    public class DerivedFromEditMode : RunsInEditMode
    {
    }

    public static class Api
    {
        static string Try(Func<string> body)
        {
            try
            {
                return body();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static string Join(List<string> parts)
        {
            return String.Join("|", parts.ToArray());
        }

        static Quaternion Identity()
        {
            Quaternion q;
            q.x = 0.0f; q.y = 0.0f; q.z = 0.0f; q.w = 1.0f;
            return q;
        }

        // The rotation by the angle in degrees about the y axis.
        static Quaternion AboutY(float degrees)
        {
            double half = degrees * Math.PI / 360.0;
            Quaternion q;
            q.x = 0.0f; q.y = (float)Math.Sin(half); q.z = 0.0f; q.w = (float)Math.Cos(half);
            return q;
        }

        static Vector2 V2(float x, float y)
        {
            Vector2 v;
            v.x = x;
            v.y = y;
            return v;
        }

        // Checks of values with the tolerance of the transform members.
        sealed class Checks
        {
            readonly List<string> failed = new List<string>();
            const float Tolerance = 8e-5f;

            static bool Near(float a, float b)
            {
                return Math.Abs(a - b) <= Tolerance;
            }

            public void Vector(string name, Vector3 actual, float x, float y, float z)
            {
                if (!Near(actual.x, x) || !Near(actual.y, y) || !Near(actual.z, z))
                    failed.Add(name + "=(" + actual.x + "," + actual.y + "," + actual.z + ")");
            }

            public void Vector(string name, Vector2 actual, float x, float y)
            {
                if (!Near(actual.x, x) || !Near(actual.y, y))
                    failed.Add(name + "=(" + actual.x + "," + actual.y + ")");
            }

            public void Rotation(string name, Quaternion actual, Quaternion expected)
            {
                // q and -q are one rotation.
                float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
                if (!Near(Math.Abs(dot), 1.0f))
                    failed.Add(name + "=(" + actual.x + "," + actual.y + "," + actual.z + "," + actual.w + ")");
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

            public string Result()
            {
                return String.Join(" ", failed.ToArray());
            }
        }

        // Wrappers before and after their objects go.

        public static string WrapperLifetime()
        {
            List<string> parts = new List<string>();
            GameObject box = new GameObject("Box");
            GameObject other = new GameObject(null);
            parts.Add("live " + (box == null) + " " + (bool)box + " " + ReferenceEquals(box.transform.gameObject, box) +
                      " " + (box.GetInstanceID() != 0) + " " + ReferenceEquals(box.transform, box.transform));
            parts.Add(box.ToString());
            parts.Add(other.name);
            parts.Add("distinct " + (box == other) + " " + box.Equals(other) + " " + box.Equals("text") + " " +
                      box.Equals(box.transform.gameObject));
            int id = box.GetInstanceID();
            Object.DestroyImmediate(box);
            parts.Add("dead " + (box == null) + " " + (null == box) + " " + (bool)box + " " + box.Equals(null) + " " +
                      box.Equals("text") + " " + (box.GetInstanceID() == id) + " " + (box != null));
            parts.Add(box.ToString());
            parts.Add(Try(() => box.name));
            parts.Add(Try(() => box.GetComponent<Transform>() == null ? "null" : "found"));
            parts.Add(Try(() =>
            {
                Object.Destroy(null);
                Object.DestroyImmediate(null);
                Object.DontDestroyOnLoad(box);
                return "quiet";
            }));
            Object.DestroyImmediate(other);
            return Join(parts);
        }

        static Object s_Replaced;
        static Object s_Kept;

        public static string Hold(Object replaced, Object kept)
        {
            s_Replaced = replaced;
            s_Kept = kept;
            return HeldState();
        }

        public static string HeldState()
        {
            return (s_Replaced == null) + " " + (bool)s_Replaced + " " + (s_Kept == null) + " " + (bool)s_Kept + " " +
                   Try(() => s_Replaced.name) + " " + Try(() => s_Kept.name);
        }

        static GameObject s_Delayed;

        public static string StartDelayedDestroy()
        {
            s_Delayed = new GameObject("Later");
            Object.Destroy(s_Delayed);
            return "queued " + (s_Delayed == null);
        }

        public static string AfterDelayedDestroy()
        {
            return "gone " + (s_Delayed == null) + " " + (bool)s_Delayed;
        }

        // Cloning.

        public static string Instantiation()
        {
            List<string> parts = new List<string>();
            GameObject crate = new GameObject("Crate");
            GameObject lid = new GameObject("Lid");
            lid.transform.SetParent(crate.transform);
            Vector3 place = new Vector3(1.0f, 2.0f, 3.0f);
            GameObject clone = (GameObject)Object.Instantiate(crate, place, AboutY(90.0f));
            Transform lidClone = (Transform)Object.Instantiate(lid.transform, place, Identity());
            Checks checks = new Checks();
            checks.Text("name", clone.name, "Crate(Clone)");
            checks.True("childCount", clone.transform.childCount == 1);
            checks.Text("child", clone.transform.GetChild(0).name, "Lid");
            checks.True("new child", clone.transform.GetChild(0) != lid.transform);
            checks.Vector("position", clone.transform.position, 1.0f, 2.0f, 3.0f);
            checks.Rotation("rotation", clone.transform.rotation, AboutY(90.0f));
            checks.Text("component clone", lidClone.gameObject.name, "Lid(Clone)");
            checks.True("component clone is a root", lidClone.parent == null);
            checks.True("original kept", crate.transform.childCount == 1 && crate.name == "Crate");
            parts.Add(checks.Result());
            parts.Add(Try(() => Object.Instantiate(null, place, Identity()).name));
            Object.DestroyImmediate(crate);
            parts.Add(Try(() => Object.Instantiate(crate, place, Identity()).name));
            Object.DestroyImmediate(clone);
            Object.DestroyImmediate(lidClone.gameObject);
            return Join(parts);
        }

        // Tags, layers and activation.

        public static string Tags(GameObject tagged, GameObject undefinedTag)
        {
            List<string> parts = new List<string>();
            parts.Add(tagged.tag);
            parts.Add(Try(() => undefinedTag.tag));
            string found = "";
            foreach (GameObject gameObject in GameObject.FindGameObjectsWithTag("Enemy"))
                found += gameObject.name + ";";
            parts.Add(found);
            parts.Add(GameObject.FindGameObjectsWithTag("Untagged").Length.ToString());
            parts.Add(Try(() => GameObject.FindGameObjectsWithTag("Missing").Length.ToString()));
            parts.Add(Try(() => GameObject.FindGameObjectsWithTag(null).Length.ToString()));
            parts.Add(tagged.transform.tag);
            return Join(parts);
        }

        public static string LayersAndActivation()
        {
            List<string> parts = new List<string>();
            GameObject parent = new GameObject("Parent");
            GameObject child = new GameObject("Child");
            child.transform.SetParent(parent.transform);
            child.layer = 5;
            child.layer = 32;
            child.layer = -1;
            parts.Add("layer " + child.layer);
            parent.SetActive(false);
            parts.Add("off " + child.activeSelf + " " + child.activeInHierarchy + " " + parent.activeSelf);
            parent.SetActive(true);
            child.SetActive(false);
            parts.Add("child off " + child.activeSelf + " " + child.activeInHierarchy + " " + parent.activeInHierarchy);
            Object.DestroyImmediate(parent);
            return Join(parts);
        }

        // Adding components and asking for them.

        public static string Components()
        {
            List<string> parts = new List<string>();
            GameObject root = new GameObject("Root");
            GameObject child = new GameObject("Child");
            GameObject grandChild = new GameObject("GrandChild");
            child.transform.SetParent(root.transform, false);
            grandChild.transform.SetParent(child.transform, false);
            Tally onRoot = root.AddComponent<Tally>();
            Tally onChild = child.AddComponent(typeof(Tally)) as Tally;
            Tally onGrandChild = grandChild.AddComponent<Tally>();
            child.SetActive(false);

            Checks checks = new Checks();
            checks.True("generic", root.GetComponent<Tally>() == onRoot);
            checks.True("by type", root.GetComponent(typeof(Tally)) == onRoot);
            checks.True("from component", onRoot.GetComponent<Transform>() == root.transform);
            checks.True("engine class", ReferenceEquals(root.GetComponent<Transform>(), root.transform));
            checks.True("missing", root.GetComponent<Rigidbody>() == null);
            checks.True("find object", Object.FindObjectOfType<Tally>() == onRoot);
            checks.True("find none", Object.FindObjectOfType(typeof(NeedsBody)) == null);
            checks.True("active children", root.GetComponentsInChildren<Tally>(false).Length == 1);
            Tally[] all = root.GetComponentsInChildren<Tally>(true);
            checks.True("with inactive", all.Length == 3 && all[1] == onChild && all[2] == onGrandChild);
            Component[] plain = root.GetComponentsInChildren(typeof(Tally), true);
            checks.Text("plain element", plain.GetType().GetElementType().Name, "Component");
            checks.True("in children skips inactive", root.GetComponentInChildren(typeof(Tally)) == onRoot);
            checks.True("inactive itself", child.GetComponentInChildren(typeof(Tally)) == null);
            checks.True("inactive subtree", onChild.GetComponentInChildren<Tally>() == null);
            List<Tally> markers = new List<Tally>();
            root.GetComponents<Tally>(markers);
            checks.True("list", markers.Count == 1 && markers[0] == onRoot);
            List<Component> components = new List<Component>();
            onRoot.GetComponents(typeof(Component), components);
            checks.True("every component", components.Count == 2 && components[0] == root.transform);
            grandChild.GetComponentsInParent<Tally>(true, markers);
            checks.True("parents", markers.Count == 3 && markers[0] == onGrandChild && markers[2] == onRoot);
            onRoot.GetComponentsInChildren<Tally>(true, markers);
            checks.True("children list", markers.Count == 3);
            parts.Add(checks.Result());
            parts.Add(Try(() => root.GetComponent(null) == null ? "null" : "found"));
            parts.Add(Try(() => root.AddComponent(typeof(string)) == null ? "null" : "added"));
            parts.Add(Try(() => root.AddComponent(null) == null ? "null" : "added"));
            GameObject needs = new GameObject("Needs");
            needs.AddComponent<NeedsBody>();
            parts.Add("required " + (needs.GetComponent<Rigidbody>() != null));
            Object.DestroyImmediate(needs);
            Object.DestroyImmediate(root);
            parts.Add(Try(() => child.GetComponent<Tally>() == null ? "null" : "found"));
            parts.Add(Try(() => onChild.transform == null ? "null" : "found"));
            return Join(parts);
        }

        public static string Messages()
        {
            GameObject target = new GameObject("Target");
            Listener receiver = target.AddComponent<Listener>();
            target.SendMessage("Ping", 5, SendMessageOptions.RequireReceiver);
            receiver.SendMessage("Poke");
            target.SendMessage("Nobody", SendMessageOptions.RequireReceiver);
            target.SendMessage("Nobody", SendMessageOptions.DontRequireReceiver);
            receiver.SendMessage("Nobody", SendMessageOptions.DontRequireReceiver);
            Object.DestroyImmediate(target);
            return CallLog.Take();
        }

        public static string Behaviours()
        {
            List<string> parts = new List<string>();
            GameObject holder = new GameObject("Holder");
            Tally marker = holder.AddComponent<Tally>();
            parts.Add(marker.isActiveAndEnabled.ToString());
            marker.enabled = false;
            parts.Add(marker.isActiveAndEnabled + " " + marker.enabled);
            marker.enabled = true;
            holder.SetActive(false);
            parts.Add(marker.isActiveAndEnabled + " " + marker.enabled);
            holder.SetActive(true);
            parts.Add(marker.isActiveAndEnabled.ToString());
            Object.DestroyImmediate(holder);
            parts.Add(Try(() => marker.isActiveAndEnabled.ToString()));
            return Join(parts);
        }

        // Transforms.

        public static string Transforms()
        {
            Checks checks = new Checks();
            GameObject parentObject = new GameObject("Parent");
            Transform parent = parentObject.transform;
            Transform child = new GameObject("Child").transform;
            child.SetParent(parent);
            parent.position = new Vector3(10.0f, 0.0f, 0.0f);
            parent.rotation = AboutY(90.0f);
            child.localPosition = new Vector3(0.0f, 0.0f, 1.0f);
            checks.Vector("position", child.position, 11.0f, 0.0f, 0.0f);
            checks.Vector("local position", child.localPosition, 0.0f, 0.0f, 1.0f);
            checks.Rotation("inherited rotation", child.rotation, AboutY(90.0f));
            checks.Vector("forward", child.forward, 1.0f, 0.0f, 0.0f);
            checks.Vector("up", child.up, 0.0f, 1.0f, 0.0f);
            checks.Vector("point", parent.TransformPoint(new Vector3(0.0f, 0.0f, 2.0f)), 12.0f, 0.0f, 0.0f);
            checks.Vector("inverse point", parent.InverseTransformPoint(new Vector3(12.0f, 0.0f, 0.0f)), 0.0f, 0.0f, 2.0f);
            checks.Vector("direction", parent.TransformDirection(new Vector3(1.0f, 0.0f, 0.0f)), 0.0f, 0.0f, -1.0f);
            checks.Vector("inverse direction", parent.InverseTransformDirection(new Vector3(0.0f, 0.0f, -1.0f)), 1.0f,
                          0.0f, 0.0f);
            Matrix4x4 toWorld = parent.localToWorldMatrix;
            checks.Vector("matrix translation", new Vector3(toWorld.m03, toWorld.m13, toWorld.m23), 10.0f, 0.0f, 0.0f);
            Matrix4x4 toLocal = parent.worldToLocalMatrix;
            checks.Vector("inverse matrix translation", new Vector3(toLocal.m03, toLocal.m13, toLocal.m23), 0.0f, 0.0f,
                          -10.0f);

            // Rotating in each space: turning about the own y axis brings the
            // forward axis to where the right axis was; about the world's y
            // axis it turns the forward axis itself.
            child.localRotation = Identity();
            child.Rotate(90.0f, 0.0f, 0.0f);
            Vector3 right = child.TransformDirection(new Vector3(1.0f, 0.0f, 0.0f));
            child.Rotate(new Vector3(0.0f, 90.0f, 0.0f));
            checks.Vector("rotate self", child.forward, right.x, right.y, right.z);
            Vector3 before = child.forward;
            child.Rotate(0.0f, 90.0f, 0.0f, Space.World);
            checks.Vector("rotate world", child.forward, before.z, before.y, -before.x);
            child.Rotate(new Vector3(0.0f, 0.0f, 0.0f), Space.World);
            checks.Vector("rotate none", child.forward, before.z, before.y, -before.x);

            child.forward = new Vector3(0.0f, 0.0f, -1.0f);
            checks.Vector("set forward", child.forward, 0.0f, 0.0f, -1.0f);
            Quaternion zero;
            zero.x = 0.0f; zero.y = 0.0f; zero.z = 0.0f; zero.w = 0.0f;
            child.rotation = zero;
            checks.Rotation("zero rotation", child.localRotation, Identity());
            checks.Rotation("zero rotation world", child.rotation, AboutY(90.0f));
            child.localScale = new Vector3(2.0f, 2.0f, 2.0f);
            checks.Vector("scale", child.localScale, 2.0f, 2.0f, 2.0f);

            // Hierarchy.
            Transform second = new GameObject("Second").transform;
            second.SetParent(parent, false);
            Transform leaf = new GameObject("Leaf").transform;
            leaf.SetParent(child, false);
            checks.True("root", leaf.root == parent);
            checks.True("find", parent.Find("Child/Leaf") == leaf && parent.FindChild("Second") == second);
            checks.True("find none", parent.Find("Nobody") == null);
            checks.Text("child -1", Try(() => parent.GetChild(-1).name), "VantuException: Transform child out of bounds");
            checks.Text("child count", Try(() => parent.GetChild(2).name), "VantuException: Transform child out of bounds");
            checks.True("last child", parent.GetChild(1) == second);
            second.SetAsFirstSibling();
            checks.True("first sibling", parent.GetChild(0) == second);
            second.SetAsLastSibling();
            checks.True("last sibling", parent.GetChild(1) == second);
            parent.SetParent(leaf);
            checks.True("no cycle", parent.parent == null && leaf.parent == child);
            Vector3 world = leaf.position;
            leaf.SetParent(second);
            checks.Vector("world kept", leaf.position, world.x, world.y, world.z);
            Vector3 local = leaf.localPosition;
            leaf.SetParent(child, false);
            checks.Vector("local kept", leaf.localPosition, local.x, local.y, local.z);
            leaf.parent = null;
            checks.True("parent property", leaf.parent == null);

            // The count is read at every move: removing children on the way
            // ends the walk early.
            int visited = 0;
            foreach (Transform each in parent)
            {
                visited++;
                each.SetParent(null);
            }
            checks.True("enumeration shortened", visited == 1 && parent.childCount == 1);
            IEnumerator walk = parent.GetEnumerator();
            checks.True("enumeration", walk.MoveNext() && walk.Current != null && !walk.MoveNext());

            Object.DestroyImmediate(parentObject);
            checks.Text("destroyed", Try(() => parent.position.x.ToString()), "NullReferenceException: ");
            Object.DestroyImmediate(child.gameObject);
            Object.DestroyImmediate(leaf.gameObject);
            return checks.Result();
        }

        public static string RectTransforms(RectTransform panel, RectTransform item, RectTransform stretch)
        {
            Checks checks = new Checks();
            panel.position = new Vector3(10.0f, 20.0f, 0.0f);
            panel.anchorMin = V2(0.5f, 0.5f);
            panel.anchorMax = V2(0.5f, 0.5f);
            panel.pivot = V2(0.5f, 0.5f);
            panel.sizeDelta = V2(200.0f, 100.0f);
            Vector3[] corners = new Vector3[5];
            corners[4] = new Vector3(7.0f, 7.0f, 7.0f);
            panel.GetLocalCorners(corners);
            checks.Vector("local 0", corners[0], -100.0f, -50.0f, 0.0f);
            checks.Vector("local 1", corners[1], -100.0f, 50.0f, 0.0f);
            checks.Vector("local 2", corners[2], 100.0f, 50.0f, 0.0f);
            checks.Vector("local 3", corners[3], 100.0f, -50.0f, 0.0f);
            panel.GetWorldCorners(corners);
            checks.Vector("world 0", corners[0], -90.0f, -30.0f, 0.0f);
            checks.Vector("world 2", corners[2], 110.0f, 70.0f, 0.0f);
            checks.Vector("fifth untouched", corners[4], 7.0f, 7.0f, 7.0f);
            panel.GetLocalCorners(null);
            panel.GetWorldCorners(new Vector3[3]);

            item.SetParent(panel, false);
            item.pivot = V2(0.5f, 0.5f);
            item.SetInsetAndSizeFromParentEdge(RectTransform.Edge.Left, 10.0f, 30.0f);
            item.SetInsetAndSizeFromParentEdge(RectTransform.Edge.Top, 5.0f, 20.0f);
            checks.Vector("edge anchor min", item.anchorMin, 0.0f, 1.0f);
            checks.Vector("edge anchor max", item.anchorMax, 0.0f, 1.0f);
            checks.Vector("edge size", item.sizeDelta, 30.0f, 20.0f);
            checks.Vector("edge position", item.anchoredPosition, 25.0f, -15.0f);
            checks.Vector("edge local position", item.localPosition, -75.0f, 35.0f, 0.0f);
            item.SetInsetAndSizeFromParentEdge(RectTransform.Edge.Right, 10.0f, 30.0f);
            item.SetInsetAndSizeFromParentEdge(RectTransform.Edge.Bottom, 5.0f, 20.0f);
            checks.Vector("far edge anchors", item.anchorMin, 1.0f, 0.0f);
            checks.Vector("far edge position", item.anchoredPosition, -25.0f, 15.0f);

            stretch.SetParent(panel, false);
            stretch.anchorMin = V2(0.25f, 0.0f);
            stretch.anchorMax = V2(0.75f, 1.0f);
            stretch.SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal, 50.0f);
            stretch.SetSizeWithCurrentAnchors(RectTransform.Axis.Vertical, 100.0f);
            checks.Vector("size with anchors", stretch.sizeDelta, -50.0f, 0.0f);
            stretch.GetLocalCorners(corners);
            checks.Vector("stretched rect", new Vector3(corners[2].x - corners[0].x, corners[2].y - corners[0].y, 0.0f), 50.0f, 100.0f, 0.0f);

            Vector2 position = stretch.anchoredPosition;
            stretch.anchoredPosition = V2(position.x + 5e-5f, position.y - 5e-5f);
            Vector2 kept = stretch.anchoredPosition;
            checks.True("near value ignored", kept.x == position.x && kept.y == position.y);
            stretch.anchoredPosition = V2(position.x + 1.0f, position.y);
            checks.Vector("far value stored", stretch.anchoredPosition, position.x + 1.0f, position.y);
            stretch.parent = panel;

            int reapplied = 0;
            ReapplyDrivenProperties handler = driven => { if (driven == panel) reapplied++; };
            RectTransform.reapplyDrivenProperties += handler;
            panel.gameObject.SetActive(false);
            RectTransform.reapplyDrivenProperties -= handler;
            panel.gameObject.SetActive(true);
            checks.True("reapplied once", reapplied == 1);
            return checks.Result();
        }

        // Logging and stack traces.

        // The log's one-call trace against the trace and its stripping taken
        // in two steps, from a frame below a few script frames and a system
        // frame. Both are taken on one line, so
        // they name the same frames and lines; "same" or both forms.
        public static string LogTraceForms()
        {
            string result = "";
            new List<int> {1}.ForEach(_ => result = LogTraceFormsBelow(3));
            return result;
        }

        static string LogTraceFormsBelow(int depth)
        {
            if (depth > 0)
                return LogTraceFormsBelow(depth - 1);
            string stripped; string trace = StackTraceUtility.ExtractStackTraceForLog(out stripped); string before = StackTraceUtility.ExtractStackTrace();
            string strippedBefore = StackTraceUtility.PostprocessStacktrace(before, true);
            if (trace == before && stripped == strippedBefore && trace.Contains("LogTraceFormsBelow(Int32) (at ") &&
                trace.Contains("System.Collections.Generic.List`1:ForEach(Action`1)\n"))
                return "same";
            return trace + "|" + before + "|" + stripped + "|" + strippedBefore;
        }

        public static string Logs()
        {
            int line = new StackFrame(0, true).GetFileLineNumber() + 1;
            Debug.Log("plain message");
            Debug.LogWarning("a warning");
            Debug.LogError("an error");
            Debug.Log(null);
            Debug.LogError(null);
            string warning = Try(() => { Debug.LogWarning(null); return "logged"; });
            Application.ExternalEval("run");
            Application.ExternalEval("done;");
            Application.ExternalEval("");
            string eval = Try(() => { Application.ExternalEval(null); return "ran"; });
            return line + "|" + warning + "|" + eval;
        }

        // The handlers no member of the API sets, set as the engine's own
        // code would.
        public static string LogCallbacks()
        {
            List<string> seen = new List<string>();
            Application.LogCallback main = (condition, stackTrace, type) => seen.Add("main " + condition + " " + type);
            Application.LogCallback any = (condition, stackTrace, type) =>
            {
                seen.Add("any " + condition + " " + type + " " + stackTrace.Contains("Fixtures.Api:LogCallbacks()"));
                Debug.Log("from the handler");
            };
            System.Reflection.BindingFlags flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static;
            typeof(Application).GetField("s_LogCallbackHandler", flags).SetValue(null, main);
            typeof(Application).GetField("s_LogCallbackHandlerThreaded", flags).SetValue(null, any);
            Debug.LogWarning("careful");
            typeof(Application).GetField("s_LogCallbackHandler", flags).SetValue(null, null);
            Debug.LogError("broken");
            typeof(Application).GetField("s_LogCallbackHandlerThreaded", flags).SetValue(null, null);
            Debug.Log("unseen");
            return String.Join("|", seen.ToArray());
        }

        public static string Attributes()
        {
            List<string> parts = new List<string>();
            parts.Add(Names(AttributeHelperEngine.GetRequiredComponents(typeof(NeedsBody))));
            parts.Add(Names(AttributeHelperEngine.GetRequiredComponents(typeof(NeedsBodyAndBox))));
            parts.Add(Names(AttributeHelperEngine.GetRequiredComponents(typeof(Tally))));
            parts.Add(Names(new Type[] { AttributeHelperEngine.GetParentTypeDisallowingMultipleInclusion(typeof(PlainDerived)),
                                         AttributeHelperEngine.GetParentTypeDisallowingMultipleInclusion(typeof(NeedsBody)) }));
            parts.Add(AttributeHelperEngine.CheckIsEditorScript(typeof(DerivedFromEditMode)) + " " +
                      AttributeHelperEngine.CheckIsEditorScript(typeof(ScriptBehaviour)) + " " +
                      AttributeHelperEngine.CheckIsEditorScript(typeof(Tally)));
            GameObject once = new GameObject("Once");
            parts.Add((once.AddComponent<NeedsBodyAndBox>() != null) + " " + (once.AddComponent<PlainDerived>() == null) +
                      " " + (once.GetComponent<BoxCollider>() != null));
            Object.DestroyImmediate(once);
            return Join(parts);
        }

        static string Names(Type[] types)
        {
            if (types == null)
                return "none";
            List<string> names = new List<string>();
            foreach (Type type in types)
                names.Add(type == null ? "null" : type.Name);
            return String.Join(",", names.ToArray());
        }

        public static string ApplicationServices()
        {
            Application.Quit();
            Application.OpenURL("https://example.org/a b");
            Application.OpenURL("file:///etc/passwd");
            Application.targetFrameRate = 24;
            return Application.isPlaying + " " + Application.isEditor + " " + Application.isWebPlayer + " " +
                   (int)Application.platform;
        }

        // Requests made by the engine.

        public static string Requests(ResourceRequest resource, AssetBundleRequest bundle, AssetBundleCreateRequest create)
        {
            List<string> parts = new List<string>();
            Object first = resource.asset;
            parts.Add(first == null ? "null" : first.name + " " + ReferenceEquals(first, resource.asset));
            parts.Add(Try(() => Resources.Load<TextAsset>("ui/panel").name));
            parts.Add(Try(() => Resources.Load<Texture>("ui/panel").name));
            parts.Add(Try(() => Resources.Load("ui/panel", null).name));
            parts.Add(Try(() => bundle.asset == null ? "null" : bundle.asset.name));
            parts.Add(Try(() => bundle.allAssets.Length.ToString()));
            parts.Add(Try(() => new AssetBundleRequest().asset.name));
            parts.Add(Try(() => new AssetBundleRequest().allAssets.Length.ToString()));
            AssetBundle made = create.assetBundle;
            parts.Add(made == null ? "null" : made.name);
            create.DisableCompatibilityChecks();
            return Join(parts);
        }
    }
}

namespace Fixtures
{
    // The loops the scripting API's benchmarks time, with their peers.
    public sealed class ApiLoops
    {
        // Registered by the benchmark as a call that does nothing, with the
        // signature of the transform's position read.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);

        public static float ReadPositions(Transform transform, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
                sum += transform.position.x;
            return sum;
        }

        // The same read written by hand: a property over an internal call
        // that the benchmark registers to find a plain native record through
        // this field, test it, and copy its position out.
        public IntPtr native;

        public Vector3 plainPosition
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
            get { Vector3 value; INTERNAL_get_plainPosition(out value); return value; }
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_plainPosition(out Vector3 value);

        public static float ReadPlainPositions(ApiLoops loops, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
                sum += loops.plainPosition.x;
            return sum;
        }

        public static float ReadEmptyCalls(ApiLoops loops, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
            {
                Vector3 value;
                loops.INTERNAL_get_position(out value);
                sum += value.x;
            }
            return sum;
        }

        public static int CountLiveWrappers(Object[] wrappers)
        {
            int count = 0;
            for (int i = 0; i < wrappers.Length; i++)
            {
                if (wrappers[i] != null)
                    count++;
            }
            return count;
        }

        // A plain class with the wrapper's two fields, alive or not by hand:
        // what any check of an object that may be destroyed has to read.
        public sealed class Handle
        {
            public int instanceID;
            public IntPtr cachedPtr;
        }

        public static Handle[] MakeHandles(int count)
        {
            Handle[] handles = new Handle[count];
            for (int i = 0; i < count; i++)
                handles[i] = new Handle { instanceID = 2 * i + 2, cachedPtr = (IntPtr)1 };
            return handles;
        }

        public static int CountLiveHandles(Handle[] handles)
        {
            int count = 0;
            for (int i = 0; i < handles.Length; i++)
            {
                Handle handle = handles[i];
                if ((object)handle != null && handle.cachedPtr != IntPtr.Zero)
                    count++;
            }
            return count;
        }

        public static int CountReferences(object[] references)
        {
            int count = 0;
            for (int i = 0; i < references.Length; i++)
            {
                if (references[i] != null)
                    count++;
            }
            return count;
        }
    }
}
