using System;

namespace VantuEngine.UI
{
    // A graphic that masks can clip. Its stencil and mask material handling
    // come with the masks; here it carries only its settings.
    public abstract class MaskableGraphic : Graphic
    {
        [NonSerialized]
        protected bool m_ShouldRecalculate = true;

        [NonSerialized]
        protected int m_StencilValue;

        [NonSerialized]
        protected Material m_MaskMaterial;

        [NonSerialized]
        protected bool m_IncludeForMasking;

        [SerializeField]
        protected bool m_Maskable = true;

        protected MaskableGraphic()
        {
            m_Maskable = true;
            m_ShouldRecalculate = true;
        }
    }
}
