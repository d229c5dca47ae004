using System;
using System.Collections.Generic;
using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // Keeps at most one of its toggles on; unless it allows switching off,
    // the last one on stays on.
    public class ToggleGroup : UIBehaviour
    {
        [SerializeField]
        bool m_AllowSwitchOff = false;

        // Members while they are active and enabled, in the order they
        // joined.
        readonly List<Toggle> m_Toggles = new List<Toggle>();

        static readonly Predicate<Toggle> s_IsToggleOn = toggle => toggle.isOn;
        static readonly Func<Toggle, bool> s_ToggleOn = toggle => toggle.isOn;

        protected ToggleGroup()
        {
        }

        public bool allowSwitchOff
        {
            get { return m_AllowSwitchOff; }
            set { m_AllowSwitchOff = value; }
        }

        void ValidateToggleIsInGroup(Toggle toggle)
        {
            if (toggle == null || !m_Toggles.Contains(toggle))
                throw new ArgumentException(string.Format("Toggle {0} is not part of ToggleGroup {1}",
                                                          new object[] { toggle, this }));
        }

        public void NotifyToggleOn(Toggle toggle)
        {
            ValidateToggleIsInGroup(toggle);
            for (int i = 0; i < m_Toggles.Count; i++)
            {
                if (m_Toggles[i] == toggle)
                    continue;
                m_Toggles[i].isOn = false;
            }
        }

        public void UnregisterToggle(Toggle toggle)
        {
            if (m_Toggles.Contains(toggle))
                m_Toggles.Remove(toggle);
        }

        public void RegisterToggle(Toggle toggle)
        {
            if (!m_Toggles.Contains(toggle))
                m_Toggles.Add(toggle);
        }

        public bool AnyTogglesOn()
        {
            return m_Toggles.Find(s_IsToggleOn) != null;
        }

        public IEnumerable<Toggle> ActiveToggles()
        {
            for (int i = 0; i < m_Toggles.Count; i++)
            {
                if (s_ToggleOn(m_Toggles[i]))
                    yield return m_Toggles[i];
            }
        }

        // Every member off, whether or not the group allows it.
        public void SetAllTogglesOff()
        {
            bool oldAllowSwitchOff = m_AllowSwitchOff;
            m_AllowSwitchOff = true;
            for (int i = 0; i < m_Toggles.Count; i++)
                m_Toggles[i].isOn = false;
            m_AllowSwitchOff = oldAllowSwitchOff;
        }
    }
}
