using System.Collections.Generic;

namespace VantuEngine.UI
{
    // Children in equal cells, filled line by line from a start corner.
    [AddComponentMenu("Layout/Grid Layout Group", 152)]
    public class GridLayoutGroup : LayoutGroup
    {
        public enum Corner
        {
            UpperLeft = 0,
            UpperRight = 1,
            LowerLeft = 2,
            LowerRight = 3
        }

        public enum Axis
        {
            Horizontal = 0,
            Vertical = 1
        }

        public enum Constraint
        {
            Flexible = 0,
            FixedColumnCount = 1,
            FixedRowCount = 2
        }

        [SerializeField]
        protected Corner m_StartCorner = Corner.UpperLeft;

        [SerializeField]
        protected Axis m_StartAxis = Axis.Horizontal;

        [SerializeField]
        protected Vector2 m_CellSize = new Vector2(100, 100);

        [SerializeField]
        protected Vector2 m_Spacing = Vector2.zero;

        [SerializeField]
        protected Constraint m_Constraint = Constraint.Flexible;

        [SerializeField]
        protected int m_ConstraintCount = 2;

        public Corner startCorner
        {
            get { return m_StartCorner; }
            set { SetProperty(ref m_StartCorner, value); }
        }

        public Axis startAxis
        {
            get { return m_StartAxis; }
            set { SetProperty(ref m_StartAxis, value); }
        }

        public Vector2 cellSize
        {
            get { return m_CellSize; }
            set { SetProperty(ref m_CellSize, value); }
        }

        public Vector2 spacing
        {
            get { return m_Spacing; }
            set { SetProperty(ref m_Spacing, value); }
        }

        public Constraint constraint
        {
            get { return m_Constraint; }
            set { SetProperty(ref m_Constraint, value); }
        }

        // Stored as given; every formula reads a count below 1 as 1.
        public int constraintCount
        {
            get { return m_ConstraintCount; }
            set { SetProperty(ref m_ConstraintCount, value); }
        }

        protected GridLayoutGroup()
        {
        }

        int usedConstraintCount
        {
            get { return Mathf.Max(1, m_ConstraintCount); }
        }

        // The cells that fit in a length; a cell and spacing that take no
        // room give one cell per line.
        static int CellsThatFit(float length, float cell, float spacing)
        {
            float step = cell + spacing;
            if (!(step > 0))
                return 1;
            return Mathf.Max(1, Mathf.FloorToInt((length + spacing + 0.001f) / step));
        }

        // The 0.001 keeps an exact multiple from rounding up.
        static int LinesFor(int count, int perLine)
        {
            return Mathf.CeilToInt(count / (float)perLine - 0.001f);
        }

        public override void CalculateLayoutInputHorizontal()
        {
            base.CalculateLayoutInputHorizontal();
            int count = rectChildren.Count;
            int minColumns;
            int preferredColumns;
            if (m_Constraint == Constraint.FixedColumnCount)
                minColumns = preferredColumns = usedConstraintCount;
            else if (m_Constraint == Constraint.FixedRowCount)
                minColumns = preferredColumns = LinesFor(count, usedConstraintCount);
            else
            {
                minColumns = 1;
                preferredColumns = Mathf.CeilToInt(Mathf.Sqrt(count));
            }
            SetLayoutInputForAxis(padding.horizontal + (cellSize.x + spacing.x) * minColumns - spacing.x,
                                  padding.horizontal + (cellSize.x + spacing.x) * preferredColumns - spacing.x, -1,
                                  0);
        }

        public override void CalculateLayoutInputVertical()
        {
            int count = rectChildren.Count;
            int minRows;
            if (m_Constraint == Constraint.FixedColumnCount)
                minRows = LinesFor(count, usedConstraintCount);
            else if (m_Constraint == Constraint.FixedRowCount)
                minRows = usedConstraintCount;
            else
            {
                float width = rectTransform.rect.size.x;
                int cellCountX = CellsThatFit(width - padding.horizontal, cellSize.x, spacing.x);
                minRows = Mathf.CeilToInt(count / (float)cellCountX);
            }
            float minSpace = padding.vertical + (cellSize.y + spacing.y) * minRows - spacing.y;
            SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
        }

        public override void SetLayoutHorizontal()
        {
            SetCellsAlongAxis(0);
        }

        public override void SetLayoutVertical()
        {
            SetCellsAlongAxis(1);
        }

        // The horizontal pass only sizes the cells; the vertical one, with
        // both sizes known, places them on both axes.
        void SetCellsAlongAxis(int axis)
        {
            List<RectTransform> children = rectChildren;
            if (axis == 0)
            {
                for (int i = 0; i < children.Count; i++)
                {
                    RectTransform rect = children[i];
                    m_Tracker.Add(this, rect,
                                  DrivenTransformProperties.Anchors | DrivenTransformProperties.AnchoredPositionX |
                                      DrivenTransformProperties.AnchoredPositionY |
                                      DrivenTransformProperties.SizeDeltaX | DrivenTransformProperties.SizeDeltaY);
                    rect.anchorMin = Vector2.up;
                    rect.anchorMax = Vector2.up;
                    rect.sizeDelta = cellSize;
                }
                return;
            }

            Vector2 size = rectTransform.rect.size;
            int count = children.Count;
            int cellCountX;
            int cellCountY;
            if (m_Constraint == Constraint.FixedColumnCount)
            {
                cellCountX = usedConstraintCount;
                cellCountY = LinesFor(count, cellCountX);
            }
            else if (m_Constraint == Constraint.FixedRowCount)
            {
                cellCountY = usedConstraintCount;
                cellCountX = LinesFor(count, cellCountY);
            }
            else
            {
                cellCountX = CellsThatFit(size.x - padding.horizontal, cellSize.x, spacing.x);
                cellCountY = CellsThatFit(size.y - padding.vertical, cellSize.y, spacing.y);
            }

            int cornerX = (int)startCorner % 2;
            int cornerY = (int)startCorner / 2;

            int cellsPerMainAxis;
            int actualCellCountX;
            int actualCellCountY;
            if (startAxis == Axis.Horizontal)
            {
                cellsPerMainAxis = Mathf.Max(1, cellCountX);
                actualCellCountX = Mathf.Clamp(cellCountX, 1, count);
                actualCellCountY = Mathf.Clamp(cellCountY, 1, Mathf.CeilToInt(count / (float)cellsPerMainAxis));
            }
            else
            {
                cellsPerMainAxis = Mathf.Max(1, cellCountY);
                actualCellCountY = Mathf.Clamp(cellCountY, 1, count);
                actualCellCountX = Mathf.Clamp(cellCountX, 1, Mathf.CeilToInt(count / (float)cellsPerMainAxis));
            }

            Vector2 requiredSpace =
                new Vector2(actualCellCountX * cellSize.x + (actualCellCountX - 1) * spacing.x,
                            actualCellCountY * cellSize.y + (actualCellCountY - 1) * spacing.y);
            Vector2 startOffset = new Vector2(GetStartOffset(0, requiredSpace.x), GetStartOffset(1, requiredSpace.y));

            for (int i = 0; i < count; i++)
            {
                int positionX;
                int positionY;
                if (startAxis == Axis.Horizontal)
                {
                    positionX = i % cellsPerMainAxis;
                    positionY = i / cellsPerMainAxis;
                }
                else
                {
                    positionX = i / cellsPerMainAxis;
                    positionY = i % cellsPerMainAxis;
                }
                if (cornerX == 1)
                    positionX = actualCellCountX - 1 - positionX;
                if (cornerY == 1)
                    positionY = actualCellCountY - 1 - positionY;
                SetChildAlongAxis(children[i], 0, startOffset.x + (cellSize[0] + spacing[0]) * positionX,
                                  cellSize[0]);
                SetChildAlongAxis(children[i], 1, startOffset.y + (cellSize[1] + spacing[1]) * positionY,
                                  cellSize[1]);
            }
        }
    }
}
