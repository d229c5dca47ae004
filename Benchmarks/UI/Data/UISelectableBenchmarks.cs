// The managed halves of the navigation search benchmarks: the selectable's
// search among 500 enabled controls against the loop a script would write
// over the same list, asking each control whether it takes part and where
// its rectangle's centre is now (controls move and change between searches).
// The bound scores a ready array of the centres from a fixed start, skipping
// both questions: no search can do less.
using System.Collections.Generic;
using VantuEngine;
using VantuEngine.UI;

namespace UISelectableBenchmarks
{
    public static class Bench
    {
        const int kSelectables = 500;
        const int kColumns = 25;

        static Selectable s_From;
        static Vector3[] s_Centres;
        static Vector3 s_Start;
        static int s_Checksum;
        static int s_First;

        // Made once per process; the native side keeps the objects alive.
        public static bool Setup()
        {
            if (s_From != null)
                return true;
            // Other benchmarks of the program may have made selectables
            // first: these controls follow them in the list.
            int first = Selectable.allSelectables.Count;
            var canvasObject = new GameObject("navigation canvas");
            canvasObject.AddComponent<RectTransform>();
            canvasObject.AddComponent<Canvas>();
            var centres = new List<Vector3>();
            // A grid of 20 x 20 controls 30 apart, the searching one at its
            // left edge half way up.
            for (int i = 0; i < kSelectables; ++i)
            {
                var go = new GameObject("control " + i);
                var rect = go.AddComponent<RectTransform>();
                rect.SetParent(canvasObject.transform, false);
                rect.sizeDelta = new Vector2(20, 20);
                rect.anchoredPosition = new Vector2(30 * (i % kColumns) + 40, 30 * (i / kColumns) - 300);
                go.AddComponent<Selectable>();
                centres.Add(rect.TransformPoint(rect.rect.center));
            }
            var fromObject = new GameObject("from");
            var fromRect = fromObject.AddComponent<RectTransform>();
            fromRect.SetParent(canvasObject.transform, false);
            fromRect.sizeDelta = new Vector2(20, 20);
            s_From = fromObject.AddComponent<Selectable>();
            s_Centres = centres.ToArray();
            s_Start = fromRect.TransformPoint(new Vector3(10, 0, 0));
            s_First = first;
            return Selectable.allSelectables.Count == first + kSelectables + 1 && Bound() == Ours() &&
                   Peer() == Ours();
        }

        static int Ours()
        {
            Selectable found = s_From.FindSelectable(Vector3.right);
            return found == null ? -1 : Selectable.allSelectables.IndexOf(found) - s_First;
        }

        static int Bound()
        {
            Vector3 dir = Vector3.right;
            float best = float.NegativeInfinity;
            int pick = -1;
            Vector3[] centres = s_Centres;
            for (int i = 0; i < centres.Length; ++i)
            {
                Vector3 v = centres[i] - s_Start;
                float dot = Vector3.Dot(dir, v);
                if (dot <= 0)
                    continue;
                float score = dot / v.sqrMagnitude;
                if (score > best)
                {
                    best = score;
                    pick = i;
                }
            }
            return pick;
        }

        // The search through the public API: the edge point of the searching
        // control, then every other enabled, navigable control's world centre.
        static int Peer()
        {
            Vector3 dir = Vector3.right;
            var self = (RectTransform)s_From.transform;
            Vector2 local = Quaternion.Inverse(self.rotation) * dir;
            local /= Mathf.Max(Mathf.Abs(local.x), Mathf.Abs(local.y));
            Rect own = self.rect;
            Vector3 start = self.TransformPoint(own.center + Vector2.Scale(own.size, local * 0.5f));
            float best = float.NegativeInfinity;
            int pick = -1;
            List<Selectable> all = Selectable.allSelectables;
            for (int i = 0; i < all.Count; ++i)
            {
                Selectable sel = all[i];
                if (ReferenceEquals(sel, s_From) || sel == null || !sel.IsInteractable() ||
                    sel.navigation.mode == Navigation.Mode.None)
                    continue;
                var rect = (RectTransform)sel.transform;
                Vector3 v = rect.TransformPoint(rect.rect.center) - start;
                float dot = Vector3.Dot(dir, v);
                if (dot <= 0)
                    continue;
                float score = dot / v.sqrMagnitude;
                if (score > best)
                {
                    best = score;
                    pick = i;
                }
            }
            return pick < 0 ? -1 : pick - s_First;
        }

        public static int FindSelectable_Ours(int count)
        {
            int found = 0;
            Vector3 right = Vector3.right;
            for (int i = 0; i < count; ++i)
            {
                if (s_From.FindSelectable(right) != null)
                    found++;
            }
            s_Checksum += found;
            return found;
        }

        public static int FindSelectable_Peer(int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
            {
                if (Peer() >= 0)
                    found++;
            }
            s_Checksum += found;
            return found;
        }

        public static int FindSelectable_Bound(int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
            {
                if (Bound() >= 0)
                    found++;
            }
            s_Checksum += found;
            return found;
        }

        public static int Collections()
        {
            return System.GC.CollectionCount(0);
        }
    }
}
