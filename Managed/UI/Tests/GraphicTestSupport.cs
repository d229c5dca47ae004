// What the graphic tests share: a canvas to draw on, a graphic that counts
// its rebuilds, and modifiers that record what reaches the renderer.
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using VantuEngine;
using VantuEngine.UI;

namespace UITests
{
    // A bare graphic: the base's plain quad, with its updates logged.
    public class PlainGraphic : Graphic
    {
        public int geometryUpdates;
        public int materialUpdates;

        protected override void UpdateGeometry()
        {
            geometryUpdates++;
            Events.Add(this, "geometry");
            base.UpdateGeometry();
        }

        protected override void UpdateMaterial()
        {
            materialUpdates++;
            Events.Add(this, "material");
            base.UpdateMaterial();
        }
    }

    // Added last, so it sees the list as the canvas renderer receives it.
    public class RecordVertices : ScriptBehaviour, IVertexModifier
    {
        public List<UIVertex> last = new List<UIVertex>();
        public int calls;
        public int capacity;

        public void ModifyVertices(List<UIVertex> verts)
        {
            calls++;
            capacity = verts.Capacity;
            last = new List<UIVertex>(verts);
        }
    }

    public class RecordMaterial : ScriptBehaviour, IMaterialModifier
    {
        public Material received;
        public Material replacement;

        public Material GetModifiedMaterial(Material baseMaterial)
        {
            received = baseMaterial;
            return replacement != null ? replacement : baseMaterial;
        }
    }

    // A filter whose answer the test sets, logging that it was asked.
    public class RaycastFilter : ScriptBehaviour, ICanvasRaycastFilter
    {
        public bool accept = true;

        public bool IsRaycastLocationValid(Vector2 sp, Camera eventCamera)
        {
            Events.Add(this, "filter");
            return accept;
        }
    }

    public class GraphicTest : UITest
    {
        protected Canvas MakeCanvas(string name, GameObject parent = null)
        {
            var go = Make(name, parent);
            go.AddComponent<RectTransform>();
            return Add<Canvas>(go);
        }

        // A graphic of the given size centred on its parent's pivot.
        protected T MakeGraphic<T>(string name, GameObject parent, float width, float height) where T : Graphic
        {
            var go = Make(name, parent);
            var graphic = Add<T>(go);
            var rect = go.GetComponent<RectTransform>();
            // Placed in its parent's plane, whatever the parent's position.
            rect.localPosition = Vector3.zero;
            rect.anchorMin = new Vector2(0.5f, 0.5f);
            rect.anchorMax = new Vector2(0.5f, 0.5f);
            rect.sizeDelta = new Vector2(width, height);
            rect.anchoredPosition = Vector2.zero;
            return graphic;
        }

        protected static string Number(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        // Positions of a vertex list, "x,y" each, blank-separated.
        protected static string Positions(List<UIVertex> verts)
        {
            var text = new StringBuilder();
            foreach (var v in verts)
                text.Append(text.Length == 0 ? "" : " ").Append(Number(v.position.x)).Append(',').Append(
                    Number(v.position.y));
            return text.ToString();
        }

        protected static string Uvs(List<UIVertex> verts)
        {
            var text = new StringBuilder();
            foreach (var v in verts)
                text.Append(text.Length == 0 ? "" : " ").Append(Number(v.uv0.x)).Append(',').Append(Number(v.uv0.y));
            return text.ToString();
        }
    }
}
