using System;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // The animator trigger a control sets for each selection state.
    [Serializable]
    public class AnimationTriggers
    {
        const string kDefaultNormalAnimName = "Normal";
        const string kDefaultSelectedAnimName = "Highlighted";
        const string kDefaultPressedAnimName = "Pressed";
        const string kDefaultDisabledAnimName = "Disabled";

        [FormerlySerializedAs("normalTrigger")]
        [SerializeField]
        string m_NormalTrigger = kDefaultNormalAnimName;

        [FormerlySerializedAs("highlightedTrigger")]
        [FormerlySerializedAs("m_SelectedTrigger")]
        [SerializeField]
        string m_HighlightedTrigger = kDefaultSelectedAnimName;

        [FormerlySerializedAs("pressedTrigger")]
        [SerializeField]
        string m_PressedTrigger = kDefaultPressedAnimName;

        [FormerlySerializedAs("disabledTrigger")]
        [SerializeField]
        string m_DisabledTrigger = kDefaultDisabledAnimName;

        public string normalTrigger { get { return m_NormalTrigger; } set { m_NormalTrigger = value; } }
        public string highlightedTrigger { get { return m_HighlightedTrigger; } set { m_HighlightedTrigger = value; } }
        public string pressedTrigger { get { return m_PressedTrigger; } set { m_PressedTrigger = value; } }
        public string disabledTrigger { get { return m_DisabledTrigger; } set { m_DisabledTrigger = value; } }
    }
}
