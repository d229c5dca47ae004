// The managed halves of the navigation search benchmarks: the selectable's
// search among 500 enabled controls against a plain loop scoring an array of
// their centres the same way.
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
            return Selectable.allSelectables.Count == first + kSelectables + 1 && Peer() == Ours();
        }

        static int Ours()
        {
            Selectable found = s_From.FindSelectable(Vector3.right);
            return found == null ? -1 : Selectable.allSelectables.IndexOf(found) - s_First;
        }

        static int Peer()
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

        public static int Collections()
        {
            return System.GC.CollectionCount(0);
        }
    }
}
