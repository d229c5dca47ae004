using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // What the controls that hold a value along one axis (the scrollbar and
    // the slider) share: a navigation move along their own axis, with no
    // neighbour that way, steps the value; automatic navigation gives them
    // no neighbour along it; a new direction flips their layout.
    static class AxisNavigation
    {
        // The steps (1 or -1) a move gives the value of CONTROL, which lies
        // along the horizontal axis or the vertical one and whose value
        // grows leftwards or downwards when REVERSED; 0 when the move goes
        // across its axis, to a neighbour, or nowhere.
        public static int MoveSteps(Selectable control, MoveDirection move, bool horizontal, bool reversed)
        {
            int steps = 0;
            switch (move)
            {
                case MoveDirection.Left:
                    steps = horizontal && control.FindSelectableOnLeft() == null ? -1 : 0;
                    break;
                case MoveDirection.Right:
                    steps = horizontal && control.FindSelectableOnRight() == null ? 1 : 0;
                    break;
                case MoveDirection.Up:
                    steps = !horizontal && control.FindSelectableOnUp() == null ? 1 : 0;
                    break;
                case MoveDirection.Down:
                    steps = !horizontal && control.FindSelectableOnDown() == null ? -1 : 0;
                    break;
            }
            return reversed ? -steps : steps;
        }

        // Whether automatic navigation leaves CONTROL no neighbour on a side
        // along its own axis (SIDE_ALONG): moves that way change its value.
        public static bool NoNeighbour(Selectable control, bool sideAlong)
        {
            return sideAlong && control.navigation.mode == Navigation.Mode.Automatic;
        }

        // The layout of RECT after a change of direction: its axes swapped
        // when the axis changed, flipped along AXIS when the reading did.
        public static void FlipLayout(RectTransform rect, bool axisChanged, bool reverseChanged, int axis)
        {
            if (axisChanged)
                RectTransformUtility.FlipLayoutAxes(rect, true, true);
            if (reverseChanged)
                RectTransformUtility.FlipLayoutOnAxis(rect, axis, true, true);
        }
    }
}
