namespace VantuEngine.UI
{
    // What a rect tells the layout system about the size it wants; a
    // negative value gives no value for that size.
    public interface ILayoutElement
    {
        void CalculateLayoutInputHorizontal();
        void CalculateLayoutInputVertical();
        float minWidth { get; }
        float preferredWidth { get; }
        float flexibleWidth { get; }
        float minHeight { get; }
        float preferredHeight { get; }
        float flexibleHeight { get; }
        int layoutPriority { get; }
    }

    // Sets rect transforms: horizontally first for the whole tree, then
    // vertically.
    public interface ILayoutController
    {
        void SetLayoutHorizontal();
        void SetLayoutVertical();
    }

    // A controller that places its children.
    public interface ILayoutGroup : ILayoutController
    {
    }

    // A controller that sizes its own rect; it runs before the groups on the
    // same rect.
    public interface ILayoutSelfController : ILayoutController
    {
    }

    public interface ILayoutIgnorer
    {
        bool ignoreLayout { get; }
    }
}
