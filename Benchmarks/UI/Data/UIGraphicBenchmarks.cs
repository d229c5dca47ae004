// The managed halves of the UI graphic benchmarks: each call runs one pair's
// work a given number of times.
using System.Collections.Generic;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UIGraphicBenchmarks
{
    public class BenchImage : Image
    {
        public void Build() { UpdateGeometry(); }

    }

    public static class Bench
    {
        const int kImages = 1000;
        const int kGraphics = 500;
        const int kSlicedVertices = 36;

        static readonly List<BenchImage> s_Images = new List<BenchImage>();
        static readonly List<Rect> s_Rects = new List<Rect>();
        static readonly List<RectTransform> s_RectTransforms = new List<RectTransform>();
        static readonly List<int> s_Depths = new List<int>();
        static readonly List<UIVertex> s_PeerVertices = new List<UIVertex>();
        static readonly List<RaycastResult> s_Results = new List<RaycastResult>();
        static readonly List<int> s_PeerHits = new List<int>();
        static readonly System.Comparison<int> s_PeerDepthComparison = (a, b) => s_Depths[b].CompareTo(s_Depths[a]);
        static Canvas s_ImageCanvas;
        static Canvas s_RaycastCanvas;
        static GraphicRaycaster s_Raycaster;
        static PointerEventData s_Data;
        static Vector4 s_Outer;
        static Vector4 s_Inner;
        static Vector4 s_Border;

        static Canvas MakeCanvas(string name)
        {
            var go = new GameObject(name);
            go.AddComponent<RectTransform>();
            return go.AddComponent<Canvas>();
        }

        static RectTransform Place(Component graphic, Canvas canvas, float x, float y, float width, float height)
        {
            var rect = graphic.GetComponent<RectTransform>();
            rect.SetParent(canvas.transform, false);
            rect.anchorMin = Vector2.zero;
            rect.anchorMax = Vector2.zero;
            rect.pivot = Vector2.zero;
            rect.sizeDelta = new Vector2(width, height);
            rect.anchoredPosition = new Vector2(x, y);
            return rect;
        }

        // Made once per process; the native side keeps the objects alive.
        public static bool Setup(Sprite sprite)
        {
            if (s_ImageCanvas != null)
                return true;
            s_ImageCanvas = MakeCanvas("bench images");
            for (int i = 0; i < kImages; ++i)
            {
                var image = new GameObject("image" + i).AddComponent<BenchImage>();
                Place(image, s_ImageCanvas, (i % 40) * 30, (i / 40) * 30, 28, 28);
                image.sprite = sprite;
                image.type = Image.Type.Sliced;
                s_Images.Add(image);
            }
            s_Outer = VantuEngine.Sprites.DataUtility.GetOuterUV(sprite);
            s_Inner = VantuEngine.Sprites.DataUtility.GetInnerUV(sprite);
            s_Border = sprite.border;

            // Overlapping 40-pixel squares on a 12 by 20 pitch: a pointer
            // lies over about six of them.
            s_RaycastCanvas = MakeCanvas("bench raycast");
            // Without a camera, world points are screen points: on screen.
            s_RaycastCanvas.transform.position = new Vector3(640, 200, 0);
            s_Raycaster = s_RaycastCanvas.gameObject.AddComponent<GraphicRaycaster>();
            for (int i = 0; i < kGraphics; ++i)
            {
                var graphic = new GameObject("graphic" + i).AddComponent<Image>();
                float x = (i % 25) * 12, y = (i / 25) * 20;
                Place(graphic, s_RaycastCanvas, x, y, 40, 40);
            }
            var systemObject = new GameObject("bench system");
            s_Data = new PointerEventData(systemObject.AddComponent<EventSystem>());
            return s_Images[0].sprite != null;
        }

        // After the canvases were brought up to date: the peer's rectangles
        // and depths are the graphics' own.
        public static int Prepare()
        {
            s_Rects.Clear();
            s_RectTransforms.Clear();
            s_Depths.Clear();
            IList<Graphic> graphics = GraphicRegistry.GetGraphicsForCanvas(s_RaycastCanvas);
            for (int i = 0; i < graphics.Count; ++i)
            {
                var corners = new Vector3[4];
                graphics[i].rectTransform.GetWorldCorners(corners);
                s_Rects.Add(new Rect(corners[0].x, corners[0].y, corners[2].x - corners[0].x,
                                     corners[2].y - corners[0].y));
                s_Depths.Add(graphics[i].depth);
                s_RectTransforms.Add(graphics[i].rectTransform);
            }
            Vector3 middle = graphics[graphics.Count / 2].rectTransform.position;
            s_Data.position = new Vector2(middle.x + 5, middle.y + 5);
            s_Results.Clear();
            s_Raycaster.Raycast(s_Data, s_Results);
            return s_Results.Count;
        }

        public static int UpdateSlicedGeometry_Ours(int count)
        {
            for (int n = 0; n < count; ++n)
                for (int i = 0; i < s_Images.Count; ++i)
                    s_Images[i].Build();
            return s_Images.Count;
        }

        static void PeerQuad(ref UIVertex v, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                             float v1)
        {
            v.position.x = x0;
            v.position.y = y0;
            v.uv0.x = u0;
            v.uv0.y = v0;
            s_PeerVertices.Add(v);
            v.position.y = y1;
            v.uv0.y = v1;
            s_PeerVertices.Add(v);
            v.position.x = x1;
            v.uv0.x = u1;
            s_PeerVertices.Add(v);
            v.position.y = y0;
            v.uv0.y = v0;
            s_PeerVertices.Add(v);
        }

        // The same nine quads per image, from slice lines computed once.
        public static int UpdateSlicedGeometry_Peer(int count)
        {
            var xs = new float[4];
            var ys = new float[4];
            var us = new[] { s_Outer.x, s_Inner.x, s_Inner.z, s_Outer.z };
            var vs = new[] { s_Outer.y, s_Inner.y, s_Inner.w, s_Outer.w };
            int written = 0;
            for (int n = 0; n < count; ++n)
            {
                for (int i = 0; i < s_Images.Count; ++i)
                {
                    s_PeerVertices.Clear();
                    float w = 28, h = 28;
                    xs[0] = 0;
                    xs[1] = s_Border.x / 100;
                    xs[2] = w - s_Border.z / 100;
                    xs[3] = w;
                    ys[0] = 0;
                    ys[1] = s_Border.y / 100;
                    ys[2] = h - s_Border.w / 100;
                    ys[3] = h;
                    UIVertex v = UIVertex.simpleVert;
                    for (int x = 0; x < 3; ++x)
                        for (int y = 0; y < 3; ++y)
                            PeerQuad(ref v, xs[x], ys[y], xs[x + 1], ys[y + 1], us[x], vs[y], us[x + 1], vs[y + 1]);
                    written += s_PeerVertices.Count;
                }
            }
            return written / (count * s_Images.Count) == kSlicedVertices ? s_Images.Count : -1;
        }

        public static int GraphicRaycast_Ours(int count)
        {
            for (int n = 0; n < count; ++n)
            {
                s_Results.Clear();
                s_Raycaster.Raycast(s_Data, s_Results);
            }
            return s_Results.Count;
        }

        // What a script would write: the engine's screen-rectangle test on
        // every graphic's rect transform, then the depth sort of the hits.
        public static int GraphicRaycast_Peer(int count)
        {
            Vector2 pointer = s_Data.position;
            for (int n = 0; n < count; ++n)
            {
                s_PeerHits.Clear();
                for (int i = 0; i < s_RectTransforms.Count; ++i)
                {
                    if (s_Depths[i] != -1 &&
                        RectTransformUtility.RectangleContainsScreenPoint(s_RectTransforms[i], pointer, null))
                        s_PeerHits.Add(i);
                }
                s_PeerHits.Sort(s_PeerDepthComparison);
            }
            return s_PeerHits.Count;
        }

        // A lower bound: the rectangles are taken as already known in screen
        // space, so nothing is computed from the transforms.
        public static int GraphicRaycast_Bound(int count)
        {
            Vector2 pointer = s_Data.position;
            for (int n = 0; n < count; ++n)
            {
                s_PeerHits.Clear();
                for (int i = 0; i < s_Rects.Count; ++i)
                {
                    Rect r = s_Rects[i];
                    if (s_Depths[i] != -1 && pointer.x >= r.x && pointer.x <= r.xMax && pointer.y >= r.y &&
                        pointer.y <= r.yMax)
                        s_PeerHits.Add(i);
                }
                s_PeerHits.Sort(s_PeerDepthComparison);
            }
            return s_PeerHits.Count;
        }

        // Stencil copies: 20 live entries, each held once, then pairs of Add
        // and Remove over them.
        const int kStencilEntries = 20;
        static readonly List<Material> s_StencilBases = new List<Material>();
        static readonly List<Material> s_StencilHeld = new List<Material>();

        class PeerEntry
        {
            public Material customMat;
            public int count;
        }

        struct PeerKey : System.IEquatable<PeerKey>
        {
            public Material baseMat;
            public int stencilID;
            public bool Equals(PeerKey other) { return baseMat == other.baseMat && stencilID == other.stencilID; }
            public override int GetHashCode() { return baseMat.GetHashCode() * 31 + stencilID; }
        }

        static readonly Dictionary<PeerKey, PeerEntry> s_PeerStencil = new Dictionary<PeerKey, PeerEntry>();
        static readonly Dictionary<Material, PeerKey> s_PeerStencilOwners = new Dictionary<Material, PeerKey>();

        public static bool SetupStencil(Material baseMaterial)
        {
            if (s_StencilBases.Count > 0)
                return true;
            if (baseMaterial == null || !baseMaterial.HasProperty("_Stencil"))
                return false;
            for (int i = 0; i < kStencilEntries; ++i)
            {
                var copy = new Material(baseMaterial);
                copy.hideFlags = HideFlags.HideAndDontSave;
                s_StencilBases.Add(copy);
                Material held = StencilMaterial.Add(copy, 1 + i % 3);
                s_StencilHeld.Add(held);
                var key = new PeerKey { baseMat = copy, stencilID = 1 + i % 3 };
                s_PeerStencil[key] = new PeerEntry { customMat = held, count = 1 };
                s_PeerStencilOwners[held] = key;
            }
            return s_StencilHeld[0] != null;
        }

        public static int StencilAddRemove_Ours(int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
            {
                int entry = i % kStencilEntries;
                Material copy = StencilMaterial.Add(s_StencilBases[entry], 1 + entry % 3);
                if ((object)copy == (object)s_StencilHeld[entry])
                    ++found;
                StencilMaterial.Remove(copy);
            }
            return found;
        }

        // The same counting through a hash map keyed by material and stencil
        // id, with a second map from the copy back to its key for the release.
        public static int StencilAddRemove_Peer(int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
            {
                int entry = i % kStencilEntries;
                Material baseMat = s_StencilBases[entry];
                if (baseMat == null)
                    continue;
                PeerEntry added;
                if (!s_PeerStencil.TryGetValue(new PeerKey { baseMat = baseMat, stencilID = 1 + entry % 3 }, out added))
                    continue;
                ++added.count;
                Material copy = added.customMat;
                if ((object)copy == (object)s_StencilHeld[entry])
                    ++found;
                if (copy == null)
                    continue;
                PeerKey key;
                if (s_PeerStencilOwners.TryGetValue(copy, out key))
                {
                    PeerEntry removed = s_PeerStencil[key];
                    --removed.count;
                }
            }
            return found;
        }

        public static int Collections()
        {
            return System.GC.CollectionCount(0);
        }
    }
}
