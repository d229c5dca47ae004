using System.Collections.Generic;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // Draws one texture of any kind as a single quad over a sub-rectangle of
    // its texture coordinates.
    public class RawImage : MaskableGraphic
    {
        [FormerlySerializedAs("m_Tex")]
        [SerializeField]
        Texture m_Texture;

        [SerializeField]
        Rect m_UVRect = new Rect(0f, 0f, 1f, 1f);

        protected RawImage()
        {
            m_Maskable = true;
        }

        public override Texture mainTexture
        {
            get { return m_Texture == null ? s_WhiteTexture : m_Texture; }
        }

        public Texture texture
        {
            get { return m_Texture; }
            set
            {
                if (m_Texture == value)
                    return;
                m_Texture = value;
                SetVerticesDirty();
                SetMaterialDirty();
            }
        }

        public Rect uvRect
        {
            get { return m_UVRect; }
            set
            {
                if (m_UVRect.x == value.x && m_UVRect.y == value.y && m_UVRect.width == value.width &&
                    m_UVRect.height == value.height)
                    return;
                m_UVRect = value;
                SetVerticesDirty();
            }
        }

        public override void SetNativeSize()
        {
            Texture tex = mainTexture;
            if (tex == null)
                return;
            int w = Mathf.RoundToInt(tex.width * uvRect.width);
            int h = Mathf.RoundToInt(tex.height * uvRect.height);
            rectTransform.anchorMax = rectTransform.anchorMin;
            rectTransform.sizeDelta = new Vector2(w, h);
        }

        protected override void OnFillVBO(List<UIVertex> vbo)
        {
            Texture tex = mainTexture;
            if (tex == null)
                return;
            int w = Mathf.RoundToInt(tex.width * uvRect.width);
            int h = Mathf.RoundToInt(tex.height * uvRect.height);
            // A texture that rounds to no texels has no quad: the share of the
            // rectangle it covers would be 0 / 0.
            if (w == 0 || h == 0)
            {
                vbo.Clear();
                return;
            }
            int paddedW = (w & 1) == 0 ? w : w + 1;
            int paddedH = (h & 1) == 0 ? h : h + 1;
            Vector2 pivot = rectTransform.pivot;
            Rect r = rectTransform.rect;
            float left = -pivot.x * r.width;
            float bottom = -pivot.y * r.height;
            float right = ((float)w / paddedW - pivot.x) * r.width;
            float top = ((float)h / paddedH - pivot.y) * r.height;

            vbo.Clear();
            UIVertex vert = UIVertex.simpleVert;
            vert.color = color;
            vert.position = new Vector3(left, bottom, 0);
            vert.uv0 = new Vector2(m_UVRect.xMin, m_UVRect.yMin);
            vbo.Add(vert);
            vert.position = new Vector3(left, top, 0);
            vert.uv0 = new Vector2(m_UVRect.xMin, m_UVRect.yMax);
            vbo.Add(vert);
            vert.position = new Vector3(right, top, 0);
            vert.uv0 = new Vector2(m_UVRect.xMax, m_UVRect.yMax);
            vbo.Add(vert);
            vert.position = new Vector3(right, bottom, 0);
            vert.uv0 = new Vector2(m_UVRect.xMax, m_UVRect.yMin);
            vbo.Add(vert);
        }
    }
}
