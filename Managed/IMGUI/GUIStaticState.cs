using System;
using VantuEngineInternal;

namespace VantuEngine
{
    // What the GUI keeps between controls and passes: the current skin, the
    // control hints and the scroll bookkeeping of held buttons.
    public partial class GUI
    {
        internal static float scrollStepSize = 10f;
        internal static int scrollControlID;
        internal static int hotTextField = -1;
        internal static GUISkin s_Skin;

        // A control's hint keeps its id stable while other controls come and
        // go: every pass must hash the same names the same way.
        internal static readonly int boxHash = "Box".GetHashCode();
        internal static readonly int repeatButtonHash = "repeatButton".GetHashCode();
        internal static readonly int toggleHash = "Toggle".GetHashCode();
        internal static readonly int buttonGridHash = "ButtonGrid".GetHashCode();
        internal static readonly int sliderHash = "Slider".GetHashCode();
        internal static readonly int beginGroupHash = "BeginGroup".GetHashCode();
        internal static readonly int scrollviewHash = "scrollView".GetHashCode();

        internal static GenericStack s_ScrollViewStates = new GenericStack();
        internal static DateTime nextScrollStepTime = DateTime.Now;
        internal static int scrollTroughSide;
    }
}
