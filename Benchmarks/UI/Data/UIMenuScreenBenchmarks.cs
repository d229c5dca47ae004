// The managed half of the menu screen's frame budget: the game's canvas
// panels in miniature, built once, and the event system's update of a frame
// at the benchmark's call.
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

namespace UIMenuScreenBenchmarks
{
    // Runs the event system's update at the benchmark's call rather than
    // through the behaviours' pass, which would run other benchmarks' scripts.
    public class SteppedEventSystem : EventSystem
    {
        public void Step() { Update(); }
    }

    public static class Bench
    {
        const int kButtons = 6;
        const int kRows = 100;

        static SteppedEventSystem s_System;
        static RectTransform s_Content;
        static Scrollbar s_Bar;
        static EventSystem s_Previous;

        static RectTransform Rect(string name, Transform parent, Vector2 size)
        {
            var go = new GameObject(name);
            var rect = go.AddComponent<RectTransform>();
            rect.SetParent(parent, false);
            rect.sizeDelta = size;
            return rect;
        }

        static RectTransform Fill(string name, Transform parent)
        {
            RectTransform rect = Rect(name, parent, Vector2.zero);
            rect.anchorMin = Vector2.zero;
            rect.anchorMax = Vector2.one;
            return rect;
        }

        static Image Sliced(RectTransform rect, Sprite sprite)
        {
            var image = rect.gameObject.AddComponent<Image>();
            image.sprite = sprite;
            image.type = Image.Type.Sliced;
            return image;
        }

        static Text Label(Transform parent, Font font, string text)
        {
            var label = Fill("label", parent).gameObject.AddComponent<Text>();
            label.font = font;
            label.fontSize = 14;
            label.text = text;
            return label;
        }

        static void Buttons(Transform canvas, Sprite sprite, Font font)
        {
            RectTransform panel = Rect("buttons", canvas, new Vector2(200, 6 * 50));
            panel.anchoredPosition = new Vector2(-250, 0);
            var group = panel.gameObject.AddComponent<VerticalLayoutGroup>();
            group.spacing = 10;
            for (int i = 0; i < kButtons; ++i)
            {
                RectTransform rect = Rect("button " + i, panel, new Vector2(200, 40));
                rect.gameObject.AddComponent<Button>().targetGraphic = Sliced(rect, sprite);
                Label(rect, font, "Menu entry " + i);
            }
        }

        static void List(Transform canvas, Sprite sprite, Font font)
        {
            RectTransform view = Rect("list", canvas, new Vector2(300, 400));
            view.anchoredPosition = new Vector2(100, 0);
            Sliced(view, sprite);
            view.gameObject.AddComponent<Mask>();
            var scroll = view.gameObject.AddComponent<ScrollRect>();
            scroll.horizontal = false;

            s_Content = Rect("content", view, new Vector2(300, 0));
            s_Content.anchorMin = new Vector2(0, 1);
            s_Content.anchorMax = new Vector2(1, 1);
            s_Content.pivot = new Vector2(0.5f, 1);
            s_Content.gameObject.AddComponent<VerticalLayoutGroup>().spacing = 4;
            s_Content.gameObject.AddComponent<ContentSizeFitter>().verticalFit = ContentSizeFitter.FitMode.PreferredSize;
            for (int i = 0; i < kRows; ++i)
            {
                RectTransform row = Rect("row " + i, s_Content, new Vector2(300, 36));
                Sliced(row, sprite);
                row.gameObject.AddComponent<LayoutElement>().preferredHeight = 36;
                Label(row, font, "Saved game " + i);
                RectTransform box = Rect("toggle", row, new Vector2(24, 24));
                box.anchoredPosition = new Vector2(120, 0);
                var toggle = box.gameObject.AddComponent<Toggle>();
                toggle.targetGraphic = Sliced(box, sprite);
                toggle.graphic = Sliced(Fill("check", box), sprite);
            }
            scroll.content = s_Content;

            RectTransform bar = Rect("list bar", canvas, new Vector2(20, 400));
            bar.anchoredPosition = new Vector2(265, 0);
            Sliced(bar, sprite);
            RectTransform handle = Fill("handle", Fill("sliding area", bar));
            var scrollbar = bar.gameObject.AddComponent<Scrollbar>();
            scrollbar.targetGraphic = Sliced(handle, sprite);
            scrollbar.handleRect = handle;
            scrollbar.direction = Scrollbar.Direction.BottomToTop;
            scroll.verticalScrollbar = scrollbar;
            s_Bar = scrollbar;
        }

        static void Slider(Transform canvas, Sprite sprite)
        {
            RectTransform rect = Rect("volume", canvas, new Vector2(300, 20));
            rect.anchoredPosition = new Vector2(0, -250);
            Sliced(rect, sprite);
            RectTransform fill = Fill("fill", Fill("fill area", rect));
            Sliced(fill, sprite);
            RectTransform handle = Rect("handle", Fill("handle area", rect), new Vector2(20, 0));
            handle.anchorMin = new Vector2(0, 0);
            handle.anchorMax = new Vector2(0, 1);
            var slider = rect.gameObject.AddComponent<Slider>();
            slider.targetGraphic = Sliced(handle, sprite);
            slider.fillRect = fill;
            slider.handleRect = handle;
            slider.value = 0.5f;
        }

        static Canvas s_Canvas;

        // The canvas first: the native side makes it an overlay before the
        // menu fills it.
        public static Canvas MakeCanvas()
        {
            if (s_Canvas == null)
            {
                var canvasObject = new GameObject("menu canvas");
                canvasObject.AddComponent<RectTransform>();
                s_Canvas = canvasObject.AddComponent<Canvas>();
            }
            return s_Canvas;
        }

        // Made once per process; the native side keeps the objects alive.
        public static bool Setup(Sprite sprite, Font font)
        {
            if (s_System != null)
                return true;
            if (sprite == null || font == null || s_Canvas == null)
                return false;
            GameObject canvasObject = s_Canvas.gameObject;
            var scaler = canvasObject.AddComponent<CanvasScaler>();
            scaler.uiScaleMode = CanvasScaler.ScaleMode.ScaleWithScreenSize;
            scaler.referenceResolution = new Vector2(800, 600);
            canvasObject.AddComponent<GraphicRaycaster>();
            Buttons(canvasObject.transform, sprite, font);
            List(canvasObject.transform, sprite, font);
            Slider(canvasObject.transform, sprite);

            var systemObject = new GameObject("menu event system");
            s_Previous = EventSystem.current;
            s_System = systemObject.AddComponent<SteppedEventSystem>();
            systemObject.AddComponent<TouchInputModule>();
            EventSystem.current = s_Previous;
            return true;
        }

        // The menu's event system is the current one only while its frames run.
        public static void Enter()
        {
            s_Previous = EventSystem.current;
            EventSystem.current = s_System;
        }

        public static void Leave()
        {
            EventSystem.current = s_Previous;
        }

        public static void UpdateEvents()
        {
            s_System.Step();
        }

        // After a frame: the fitter sized the list to its rows, and the
        // scrollbar shows the view's share of them.
        public static bool Built()
        {
            float rows = kRows * 36 + (kRows - 1) * 4;
            return Mathf.Abs(s_Content.rect.height - rows) < 1 && s_Bar.size > 0 && s_Bar.size < 0.2f;
        }

        // Where the list's content stands: a drag moves it.
        public static float ContentY()
        {
            return s_Content.anchoredPosition.y;
        }

        public static int Collections()
        {
            return System.GC.CollectionCount(0);
        }
    }
}
