using System.Collections.Generic;
using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // Rewrites the vertex list of the graphic beside it before the list
    // reaches the canvas renderer.
    [ExecuteInEditMode]
    public abstract class BaseVertexEffect : UIBehaviour, IVertexModifier
    {
        [System.NonSerialized]
        Graphic m_Graphic;

        protected Graphic graphic
        {
            get
            {
                if (m_Graphic == null)
                    m_Graphic = GetComponent<Graphic>();
                return m_Graphic;
            }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            if (graphic != null)
                graphic.SetVerticesDirty();
        }

        protected override void OnDisable()
        {
            if (graphic != null)
                graphic.SetVerticesDirty();
            base.OnDisable();
        }

        public abstract void ModifyVertices(List<UIVertex> verts);
    }

    // An offset, recoloured copy of the geometry drawn behind it.
    public class Shadow : BaseVertexEffect
    {
        const float kMaxEffectDistance = 600f;

        [SerializeField]
        Color m_EffectColor = new Color(0f, 0f, 0f, 0.5f);

        [SerializeField]
        Vector2 m_EffectDistance = new Vector2(1f, -1f);

        [SerializeField]
        bool m_UseGraphicAlpha = true;

        protected Shadow()
        {
        }

        public Color effectColor
        {
            get { return m_EffectColor; }
            set
            {
                m_EffectColor = value;
                if (graphic != null)
                    graphic.SetVerticesDirty();
            }
        }

        public Vector2 effectDistance
        {
            get { return m_EffectDistance; }
            set
            {
                value.x = Mathf.Clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
                value.y = Mathf.Clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
                if (m_EffectDistance == value)
                    return;
                m_EffectDistance = value;
                if (graphic != null)
                    graphic.SetVerticesDirty();
            }
        }

        public bool useGraphicAlpha
        {
            get { return m_UseGraphicAlpha; }
            set
            {
                m_UseGraphicAlpha = value;
                if (graphic != null)
                    graphic.SetVerticesDirty();
            }
        }

        // The range becomes the shadow and the untouched vertices go to the
        // end of the list, so they are drawn over it.
        protected void ApplyShadow(List<UIVertex> verts, Color32 color, int start, int end, float x, float y)
        {
            int neededCapacity = verts.Count * 2;
            if (verts.Capacity < neededCapacity)
                verts.Capacity = neededCapacity;
            for (int i = start; i < end; ++i)
            {
                UIVertex vt = verts[i];
                verts.Add(vt);
                Vector3 v = vt.position;
                v.x += x;
                v.y += y;
                vt.position = v;
                Color32 newColor = color;
                if (m_UseGraphicAlpha)
                    newColor.a = (byte)((newColor.a * verts[i].color.a) / 255);
                vt.color = newColor;
                verts[i] = vt;
            }
        }

        public override void ModifyVertices(List<UIVertex> verts)
        {
            if (!IsActive())
                return;
            ApplyShadow(verts, effectColor, 0, verts.Count, effectDistance.x, effectDistance.y);
        }
    }

    // Four shadows, one towards each diagonal.
    public class Outline : Shadow
    {
        protected Outline()
        {
        }

        public override void ModifyVertices(List<UIVertex> verts)
        {
            if (!IsActive())
                return;
            int start = 0;
            int end = verts.Count;
            ApplyShadow(verts, effectColor, start, verts.Count, effectDistance.x, effectDistance.y);
            start = end;
            end = verts.Count;
            ApplyShadow(verts, effectColor, start, verts.Count, effectDistance.x, -effectDistance.y);
            start = end;
            end = verts.Count;
            ApplyShadow(verts, effectColor, start, verts.Count, -effectDistance.x, effectDistance.y);
            start = end;
            ApplyShadow(verts, effectColor, start, verts.Count, -effectDistance.x, -effectDistance.y);
        }
    }

    // Hands each vertex's position to the shader as its second coordinate.
    public class PositionAsUV1 : BaseVertexEffect
    {
        protected PositionAsUV1()
        {
        }

        public override void ModifyVertices(List<UIVertex> verts)
        {
            if (!IsActive())
                return;
            for (int i = 0; i < verts.Count; i++)
            {
                UIVertex vert = verts[i];
                vert.uv1 = new Vector2(verts[i].position.x, verts[i].position.y);
                verts[i] = vert;
            }
        }
    }
}
