// The managed halves of the scroll benchmarks: a scroll rect's inertia frame
// over 200 content children with both scrollbars, against the same
// arithmetic written plainly over the content's four corners with one
// anchored-position write.
using System;
using VantuEngine;
using VantuEngine.UI;

namespace UIScrollBenchmarks
{
    // Runs the per-frame update at the benchmark's call.
    public class SteppedScrollRect : ScrollRect
    {
        public void Step() { LateUpdate(); }
    }

    public static class Bench
    {
        const int kChildren = 200;
        const float kSpeed = 800;

        static SteppedScrollRect s_Scroll;
        static RectTransform s_OurContent;
        static RectTransform s_PeerView;
        static RectTransform s_PeerContent;
        static readonly Vector3[] s_Corners = new Vector3[4];
        static Vector2 s_PeerVelocity = new Vector2(0, kSpeed);
        static Action<Vector2> s_PeerListener;
        static float s_Sink;
        static int s_Notified;

        static RectTransform Rect(string name, Transform parent, Vector2 size)
        {
            var go = new GameObject(name);
            var rect = go.AddComponent<RectTransform>();
            rect.SetParent(parent, false);
            rect.sizeDelta = size;
            return rect;
        }

        // A 400 x 400 view over a 400 x 8000 column of 200 rows.
        static RectTransform View(string name, Transform canvas, out RectTransform content)
        {
            RectTransform view = Rect(name, canvas, new Vector2(400, 400));
            content = Rect(name + " content", view, new Vector2(400, 40 * kChildren));
            for (int i = 0; i < kChildren; ++i)
            {
                RectTransform row = Rect("row " + i, content, new Vector2(380, 36));
                row.anchoredPosition = new Vector2(0, 40 * kChildren / 2 - 20 - 40 * i);
            }
            return view;
        }

        static Scrollbar Bar(string name, Transform parent, Scrollbar.Direction direction)
        {
            RectTransform bar = Rect(name, parent, new Vector2(20, 400));
            RectTransform area = Rect(name + " area", bar, Vector2.zero);
            area.anchorMin = Vector2.zero;
            area.anchorMax = Vector2.one;
            RectTransform handle = Rect(name + " handle", area, Vector2.zero);
            var scrollbar = bar.gameObject.AddComponent<Scrollbar>();
            scrollbar.handleRect = handle;
            scrollbar.direction = direction;
            // Kept out of the navigation search another benchmark of the
            // program measures: no benchmark's objects change another's work.
            var navigation = scrollbar.navigation;
            navigation.mode = Navigation.Mode.None;
            scrollbar.navigation = navigation;
            return scrollbar;
        }

        // Made once per process; the native side keeps the objects alive.
        public static bool Setup()
        {
            if (s_Scroll != null)
                return true;
            var canvasObject = new GameObject("scroll canvas");
            canvasObject.AddComponent<RectTransform>();
            canvasObject.AddComponent<Canvas>();
            RectTransform ours = View("ours", canvasObject.transform, out s_OurContent);
            s_Scroll = ours.gameObject.AddComponent<SteppedScrollRect>();
            s_Scroll.content = s_OurContent;
            s_Scroll.decelerationRate = 1;
            s_Scroll.horizontalScrollbar = Bar("horizontal", ours, Scrollbar.Direction.LeftToRight);
            s_Scroll.verticalScrollbar = Bar("vertical", ours, Scrollbar.Direction.BottomToTop);
            s_Scroll.onValueChanged.AddListener(position => { s_Notified++; });
            s_Scroll.Rebuild(CanvasUpdate.PostLayout);
            s_Scroll.velocity = new Vector2(0, kSpeed);
            s_PeerView = View("peer", canvasObject.transform, out s_PeerContent);
            s_PeerListener = position => { s_Notified++; };
            return Time.unscaledDeltaTime > 0 && ScrollInertiaFrame_Ours(2) == 2 && ScrollInertiaFrame_Peer(2) == 2;
        }

        // Both sides turn back before the content reaches its bounds, so
        // every frame is one of inertia.
        static float Turn(float y, float velocity)
        {
            if (y > 3000 && velocity > 0)
                return -velocity;
            if (y < -3000 && velocity < 0)
                return -velocity;
            return velocity;
        }

        public static int ScrollInertiaFrame_Ours(int count)
        {
            int moved = 0;
            for (int i = 0; i < count; ++i)
            {
                Vector2 before = s_OurContent.anchoredPosition;
                Vector2 velocity = s_Scroll.velocity;
                float turned = Turn(before.y, velocity.y);
                if (turned != velocity.y)
                    s_Scroll.velocity = new Vector2(velocity.x, turned);
                s_Scroll.Step();
                if (s_OurContent.anchoredPosition != before)
                    moved++;
            }
            return moved;
        }

        public static int ScrollInertiaFrame_Peer(int count)
        {
            int moved = 0;
            float dt = Time.unscaledDeltaTime;
            for (int i = 0; i < count; ++i)
            {
                Vector2 position = s_PeerContent.anchoredPosition;
                s_PeerVelocity.y = Turn(position.y, s_PeerVelocity.y);

                // Content bounds in view space, grown to the view's size.
                Matrix4x4 toView = s_PeerView.worldToLocalMatrix;
                s_PeerContent.GetWorldCorners(s_Corners);
                Vector3 lo = toView.MultiplyPoint3x4(s_Corners[0]);
                Vector3 hi = lo;
                for (int c = 1; c < 4; ++c)
                {
                    Vector3 p = toView.MultiplyPoint3x4(s_Corners[c]);
                    lo = Vector3.Min(lo, p);
                    hi = Vector3.Max(hi, p);
                }
                Rect view = s_PeerView.rect;
                Vector2 pivot = s_PeerContent.pivot;
                for (int axis = 0; axis < 2; ++axis)
                {
                    float excess = view.size[axis] - (hi[axis] - lo[axis]);
                    if (excess > 0)
                    {
                        float shift = -excess * (pivot[axis] - 0.5f);
                        lo[axis] += shift - excess * 0.5f;
                        hi[axis] += shift + excess * 0.5f;
                    }
                }

                // Inertia; the bounds move with the content.
                Vector2 step = Vector2.zero;
                for (int axis = 0; axis < 2; ++axis)
                {
                    s_PeerVelocity[axis] *= Mathf.Pow(1f, dt);
                    if (Mathf.Abs(s_PeerVelocity[axis]) < 1)
                        s_PeerVelocity[axis] = 0;
                    step[axis] = s_PeerVelocity[axis] * dt;
                }
                s_PeerContent.anchoredPosition = position + step;
                lo += (Vector3)step;
                hi += (Vector3)step;

                // Scrollbar sizes and values, and the normalized position.
                Vector2 normalized = Vector2.zero;
                float sizes = 0;
                for (int axis = 0; axis < 2; ++axis)
                {
                    float contentSize = hi[axis] - lo[axis];
                    float viewSize = view.size[axis];
                    sizes += contentSize > 0 ? Mathf.Clamp01(viewSize / contentSize) : 1;
                    float viewMin = view.position[axis];
                    normalized[axis] = contentSize <= viewSize ? (viewMin > lo[axis] ? 1 : 0)
                                                               : (viewMin - lo[axis]) / (contentSize - viewSize);
                }
                s_Sink += sizes + Mathf.Clamp01(normalized.x) + Mathf.Clamp01(normalized.y);
                s_PeerListener(normalized);
                if (step != Vector2.zero)
                    moved++;
            }
            return moved;
        }

        public static int Collections()
        {
            return GC.CollectionCount(0) + (s_Sink == float.MaxValue ? 1 : 0);
        }
    }
}
