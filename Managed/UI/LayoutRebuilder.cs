namespace VantuEngine.UI
{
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

    // Queues layout roots for rebuilding. No layout controller exists yet, so
    // a marked rectangle has nothing to rebuild.
    public class LayoutRebuilder
    {
        public static void MarkLayoutForRebuild(RectTransform rect)
        {
        }
    }
}
