// The managed halves of the UI layout and text benchmarks: each call runs
// one pair's work a given number of times.
using System.Collections.Generic;
using VantuEngine;
using VantuEngine.UI;

namespace UILayoutBenchmarks
{
    public class BenchText : Text
    {
        public void Fill(List<UIVertex> vbo) { OnFillVBO(vbo); }
    }

    public static class Bench
    {
        const int kRows = 20;
        const int kColumns = 10;
        const int kLabels = 200;
        const float kSpacing = 2;
        const float kWidth = 1000;
        const float kHeight = 1500;

        static RectTransform s_Root;
        static readonly RectTransform[] s_Rows = new RectTransform[kRows];
        static readonly RectTransform[,] s_Cells = new RectTransform[kRows, kColumns];
        static readonly float[,] s_Min = new float[kRows, kColumns];
        static readonly float[,] s_Preferred = new float[kRows, kColumns];
        static readonly float[,] s_Flexible = new float[kRows, kColumns];
        static readonly float[] s_RowMin = new float[kRows];
        static readonly float[] s_RowPreferred = new float[kRows];
        static readonly float[] s_RowFlexible = new float[kRows];

        static readonly List<BenchText> s_Labels = new List<BenchText>();
        static readonly List<UIVertex> s_Vertices = new List<UIVertex>();

        static RectTransform MakeRect(string name, Transform parent)
        {
            var go = new GameObject(name);
            var rect = go.AddComponent<RectTransform>();
            if (parent != null)
                rect.SetParent(parent, false);
            return rect;
        }

        // Made once per process; the native side keeps the objects alive.
        public static bool SetupLayout()
        {
            if (s_Root != null)
                return true;
            s_Root = MakeRect("bench layout", null);
            s_Root.sizeDelta = new Vector2(kWidth, kHeight);
            var column = s_Root.gameObject.AddComponent<VerticalLayoutGroup>();
            column.spacing = kSpacing;
            column.childForceExpandWidth = false;
            column.childForceExpandHeight = false;
            for (int r = 0; r < kRows; ++r)
            {
                s_Rows[r] = MakeRect("row" + r, s_Root);
                var row = s_Rows[r].gameObject.AddComponent<HorizontalLayoutGroup>();
                row.spacing = kSpacing;
                row.childForceExpandWidth = false;
                row.childForceExpandHeight = false;
                for (int c = 0; c < kColumns; ++c)
                {
                    RectTransform cell = MakeRect("cell", s_Rows[r]);
                    s_Cells[r, c] = cell;
                    var element = cell.gameObject.AddComponent<LayoutElement>();
                    s_Min[r, c] = 10 + (c % 3) * 5;
                    s_Preferred[r, c] = 40 + (c % 4) * 10 + r;
                    s_Flexible[r, c] = c % 2;
                    element.minWidth = element.minHeight = s_Min[r, c];
                    element.preferredWidth = element.preferredHeight = s_Preferred[r, c];
                    element.flexibleWidth = element.flexibleHeight = s_Flexible[r, c];
                }
            }
            return true;
        }

        public static int Layout_Ours(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                LayoutRebuilder.MarkLayoutForRebuild(s_Root);
                Canvas.ForceUpdateCanvases();
            }
            return count;
        }

        // Space first from minimum to preferred, then to the flexible.
        static void Share(float size, float totalMin, float totalPreferred, float totalFlexible, out float lerp,
                          out float multiplier)
        {
            lerp = 0;
            if (totalMin != totalPreferred)
                lerp = Mathf.Clamp01((size - totalMin) / (totalPreferred - totalMin));
            multiplier = 0;
            if (size > totalPreferred && totalFlexible > 0)
                multiplier = (size - totalPreferred) / totalFlexible;
        }

        static void Place(RectTransform rect, int axis, float position, float size)
        {
            rect.SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform.Edge.Left : RectTransform.Edge.Top, position,
                                               size);
        }

        // The same sums and placements over the arrays, each axis for the
        // whole tree in turn, with the same writes.
        public static int Layout_Peer(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                for (int axis = 0; axis < 2; ++axis)
                {
                    // Each row's totals along the row (x) or across it (y).
                    float columnMin = 0, columnPreferred = 0, columnFlexible = 0;
                    for (int r = 0; r < kRows; ++r)
                    {
                        float min = 0, preferred = 0, flexible = 0;
                        for (int c = 0; c < kColumns; ++c)
                        {
                            float cellPreferred = Mathf.Max(s_Min[r, c], s_Preferred[r, c]);
                            if (axis == 0)
                            {
                                min += s_Min[r, c] + kSpacing;
                                preferred += cellPreferred + kSpacing;
                                flexible += s_Flexible[r, c];
                            }
                            else
                            {
                                min = Mathf.Max(s_Min[r, c], min);
                                preferred = Mathf.Max(cellPreferred, preferred);
                                flexible = Mathf.Max(s_Flexible[r, c], flexible);
                            }
                        }
                        if (axis == 0)
                        {
                            min -= kSpacing;
                            preferred -= kSpacing;
                        }
                        s_RowMin[r] = min;
                        s_RowPreferred[r] = Mathf.Max(min, preferred);
                        s_RowFlexible[r] = flexible;
                        if (axis == 0)
                        {
                            columnMin = Mathf.Max(min, columnMin);
                            columnPreferred = Mathf.Max(s_RowPreferred[r], columnPreferred);
                            columnFlexible = Mathf.Max(flexible, columnFlexible);
                        }
                        else
                        {
                            columnMin += min + kSpacing;
                            columnPreferred += s_RowPreferred[r] + kSpacing;
                            columnFlexible += flexible;
                        }
                    }
                    if (axis == 1)
                    {
                        columnMin -= kSpacing;
                        columnPreferred -= kSpacing;
                    }
                    columnPreferred = Mathf.Max(columnMin, columnPreferred);

                    // The column places its rows, then each row its cells.
                    float lerp, multiplier;
                    float rootSize = axis == 0 ? kWidth : kHeight;
                    Share(rootSize, columnMin, columnPreferred, columnFlexible, out lerp, out multiplier);
                    float position = 0;
                    for (int r = 0; r < kRows; ++r)
                    {
                        float rowSize;
                        if (axis == 0)
                        {
                            rowSize = Mathf.Clamp(rootSize, s_RowMin[r], s_RowFlexible[r] > 0 ? rootSize
                                                                                             : s_RowPreferred[r]);
                            Place(s_Rows[r], 0, 0, rowSize);
                        }
                        else
                        {
                            rowSize = Mathf.Lerp(s_RowMin[r], s_RowPreferred[r], lerp) +
                                      s_RowFlexible[r] * multiplier;
                            Place(s_Rows[r], 1, position, rowSize);
                            position += rowSize + kSpacing;
                        }
                        float rowLerp = 0, rowMultiplier = 0;
                        if (axis == 0)
                            Share(rowSize, s_RowMin[r], s_RowPreferred[r], s_RowFlexible[r], out rowLerp,
                                  out rowMultiplier);
                        float cellPosition = 0;
                        for (int c = 0; c < kColumns; ++c)
                        {
                            float min = s_Min[r, c];
                            float preferred = Mathf.Max(min, s_Preferred[r, c]);
                            if (axis == 0)
                            {
                                float size = Mathf.Lerp(min, preferred, rowLerp) + s_Flexible[r, c] * rowMultiplier;
                                Place(s_Cells[r, c], 0, cellPosition, size);
                                cellPosition += size + kSpacing;
                            }
                            else
                            {
                                float size = Mathf.Clamp(rowSize, min, s_Flexible[r, c] > 0 ? rowSize : preferred);
                                Place(s_Cells[r, c], 1, 0, size);
                            }
                        }
                    }
                }
            }
            return count;
        }

        // The placement both make, to check that the pair does the same work.
        public static string LayoutResult()
        {
            RectTransform cell = s_Cells[kRows - 1, kColumns - 1];
            return cell.anchoredPosition.x + "," + cell.anchoredPosition.y + " " + cell.sizeDelta.x + "x" +
                   cell.sizeDelta.y;
        }

        public static bool SetupText(Font font)
        {
            if (s_Labels.Count > 0)
                return true;
            var canvasObject = new GameObject("bench labels");
            canvasObject.AddComponent<RectTransform>();
            Canvas canvas = canvasObject.AddComponent<Canvas>();
            for (int i = 0; i < kLabels; ++i)
            {
                var label = new GameObject("label" + i).AddComponent<BenchText>();
                var rect = label.GetComponent<RectTransform>();
                rect.SetParent(canvas.transform, false);
                rect.sizeDelta = new Vector2(200, 30);
                label.font = font;
                label.fontSize = 10;
                label.text = "Label number " + i;
                s_Labels.Add(label);
            }
            // The generators are filled once here: both sides copy them.
            for (int i = 0; i < kLabels; ++i)
            {
                s_Vertices.Clear();
                s_Labels[i].Fill(s_Vertices);
            }
            return s_Vertices.Count > 0;
        }

        public static int FillText_Ours(int count)
        {
            int vertices = 0;
            for (int n = 0; n < count; ++n)
            {
                for (int i = 0; i < kLabels; ++i)
                {
                    s_Vertices.Clear();
                    s_Labels[i].Fill(s_Vertices);
                    vertices += s_Vertices.Count;
                }
            }
            return vertices;
        }

        public static int FillText_Peer(int count)
        {
            int vertices = 0;
            for (int n = 0; n < count; ++n)
            {
                for (int i = 0; i < kLabels; ++i)
                {
                    s_Vertices.Clear();
                    BenchText label = s_Labels[i];
                    IList<UIVertex> generated = label.cachedTextGenerator.verts;
                    float unitsPerPixel = 1 / label.pixelsPerUnit;
                    for (int v = 0; v < generated.Count; ++v)
                    {
                        UIVertex vertex = generated[v];
                        vertex.position *= unitsPerPixel;
                        s_Vertices.Add(vertex);
                    }
                    vertices += s_Vertices.Count;
                }
            }
            return vertices;
        }

        public static int Collections()
        {
            return System.GC.CollectionCount(0);
        }
    }
}
