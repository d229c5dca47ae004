// Script code that drives canvases, canvas groups, canvas renderers and the
// rect-transform utilities.
using System;
using System.Collections.Generic;
using VantuEngine;

namespace Fixtures
{
    public static class CanvasFixtures
    {
        static string s_Heard = "";

        // Each value set through the nested canvas, then the root's value.
        public static string ScaleFactor(Canvas nested, Canvas root)
        {
            string seen = nested.isRootCanvas + " " + root.isRootCanvas;
            foreach (float value in new float[] { 0.0f, -3.0f, 2.0f, float.NaN, 2.0f })
            {
                nested.scaleFactor = value;
                seen += " " + root.scaleFactor.ToString(System.Globalization.CultureInfo.InvariantCulture);
            }
            nested.referencePixelsPerUnit = -1.0f;
            seen += " " + root.referencePixelsPerUnit.ToString(System.Globalization.CultureInfo.InvariantCulture);
            seen += " " + nested.scaleFactor.ToString(System.Globalization.CultureInfo.InvariantCulture);
            return seen;
        }

        public static string Values(Canvas canvas)
        {
            return (int)canvas.renderMode + " " + canvas.pixelPerfect + " " + canvas.renderOrder + " " +
                   canvas.sortingOrder + " " + canvas.sortingLayerID + " " + (canvas.worldCamera == null);
        }

        public static string Group(CanvasGroup group)
        {
            string seen = group.interactable + " " + group.blocksRaycasts + " " + group.ignoreParentGroups;
            group.blocksRaycasts = false;
            seen += " " + group.IsRaycastLocationValid(new Vector2(1.0f, 2.0f), null);
            return seen;
        }

        static UIVertex[] Vertices(int count)
        {
            UIVertex[] vertices = new UIVertex[count];
            for (int i = 0; i < count; ++i)
            {
                vertices[i] = UIVertex.simpleVert;
                vertices[i].position = new Vector3(i, 0.0f, 0.0f);
            }
            return vertices;
        }

        public static string SetList(CanvasRenderer renderer, int count)
        {
            List<UIVertex> list = new List<UIVertex>(Vertices(count));
            renderer.SetVertices(list);
            return list.Count.ToString();
        }

        public static string SetArray(CanvasRenderer renderer, int count, int size)
        {
            UIVertex[] array = Vertices(count);
            renderer.SetVertices(array, size);
            return array.Length + " " + array[count - 1].position.x;
        }

        public static string SetNullList(CanvasRenderer renderer)
        {
            renderer.SetVertices(null);
            return "";
        }

        public static string ColorAndClear(CanvasRenderer renderer)
        {
            renderer.SetColor(new Color(0.25f, 0.5f, 0.75f, 0.5f));
            string seen = renderer.GetColor() + " " + renderer.absoluteDepth;
            renderer.Clear();
            return seen + " " + renderer.GetColor();
        }

        public static string Materials()
        {
            VantuEngine.Object graphic = Canvas.GetDefaultCanvasMaterial();
            VantuEngine.Object text = Canvas.GetDefaultCanvasTextMaterial();
            return (graphic == Canvas.GetDefaultCanvasMaterial()) + " " + (text == Canvas.GetDefaultCanvasTextMaterial());
        }

        public static void Listen()
        {
            s_Heard = "";
            Canvas.willRenderCanvases += First;
            Canvas.willRenderCanvases += Second;
        }

        public static string Heard()
        {
            Canvas.willRenderCanvases -= First;
            Canvas.willRenderCanvases -= Second;
            Canvas.ForceUpdateCanvases();
            return s_Heard;
        }

        static void First() { s_Heard += "first "; }
        static void Second() { s_Heard += "second "; }

        public static string Rays()
        {
            Ray ray = RectTransformUtility.ScreenPointToRay(null, new Vector2(5.0f, 7.0f));
            return ray.origin + " " + ray.direction + " " +
                   RectTransformUtility.RectangleContainsScreenPoint(null, Vector2.zero, null) + " " +
                   RectTransformUtility.GetTransposed(new Vector2(1.0f, 2.0f));
        }

        public static string Contains(RectTransform rect, float x, float y)
        {
            return RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2(x, y), null).ToString();
        }

        static string Layout(RectTransform rect)
        {
            return rect.pivot + " " + rect.anchorMin + " " + rect.anchorMax + " " + rect.anchoredPosition;
        }

        public static string Flip(RectTransform rect, bool keepPositioning)
        {
            rect.anchorMin = new Vector2(0.0f, 0.0f);
            rect.anchorMax = new Vector2(0.3f, 1.0f);
            rect.pivot = new Vector2(0.2f, 0.5f);
            rect.anchoredPosition = new Vector2(10.0f, 4.0f);
            RectTransformUtility.FlipLayoutOnAxis(rect, 0, keepPositioning, false);
            return Layout(rect);
        }

        public static string FlipAxes(RectTransform rect)
        {
            rect.anchorMin = new Vector2(0.0f, 0.1f);
            rect.anchorMax = new Vector2(0.3f, 1.0f);
            rect.pivot = new Vector2(0.2f, 0.5f);
            rect.anchoredPosition = new Vector2(10.0f, 4.0f);
            rect.sizeDelta = new Vector2(30.0f, 40.0f);
            RectTransformUtility.FlipLayoutAxes(rect, false, false);
            return Layout(rect) + " " + rect.sizeDelta;
        }

        static Canvas s_Kept;
        static CanvasRenderer s_KeptRenderer;

        public static void Keep(Canvas canvas, CanvasRenderer renderer)
        {
            s_Kept = canvas;
            s_KeptRenderer = renderer;
        }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        // The wrappers kept outlive their engine objects.
        public static string UseKept()
        {
            string seen = Raised(() => { float f = s_Kept.scaleFactor; }) + " ";
            seen += Raised(() => { s_Kept.scaleFactor = 2.0f; }) + " ";
            seen += Raised(() => s_KeptRenderer.SetVertices(new UIVertex[3], 3)) + " ";
            seen += Raised(() => s_KeptRenderer.SetVertices(new UIVertex[3], 70000)) + " ";
            // The utilities take a gone canvas as none.
            seen += RectTransformUtility.PixelAdjustPoint(new Vector2(1.25f, 2.0f), null, s_Kept);
            s_Kept = null;
            s_KeptRenderer = null;
            return seen;
        }
    }
}
