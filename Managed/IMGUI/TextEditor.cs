using System;

namespace VantuEngine
{
    // The editing state of one text field: cursor and selection, focus, the
    // scroll offset that keeps the cursor in view, a backup, and the copy
    // buffer. Text is typed on the on-screen keyboard, not here.
    public class TextEditor
    {
        public enum DblClickSnapping : byte
        {
            WORDS = 0,
            PARAGRAPHS = 1
        }

        public TouchScreenKeyboard keyboardOnScreen;
        public int pos;
        public int selectPos;
        public int controlID;
        public GUIContent content = new GUIContent();
        public GUIStyle style = GUIStyle.none;
        public Rect position;
        public bool multiline;
        public bool hasHorizontalCursorPos;
        public bool isPasswordField;
        internal bool m_HasFocus;
        public Vector2 scrollOffset = Vector2.zero;
        internal bool m_TextHeightPotentiallyChanged;
        public Vector2 graphicalCursorPos;
        public Vector2 graphicalSelectCursorPos;
        internal bool m_MouseDragSelectsWholeWords;
        internal int m_DblClickInitPos;
        internal DblClickSnapping m_DblClickSnap = DblClickSnapping.WORDS;
        internal bool m_bJustSelected;
        internal int m_iAltCursorPos = -1;
        internal string oldText;
        internal int oldPos;
        internal int oldSelectPos;

        int Length
        {
            get { return content.text != null ? content.text.Length : 0; }
        }

        public void ClearCursorPos()
        {
            hasHorizontalCursorPos = false;
            m_iAltCursorPos = -1;
        }

        public void OnFocus()
        {
            if (multiline)
                pos = selectPos = 0;
            else
                SelectAll();
            m_HasFocus = true;
        }

        public void OnLostFocus()
        {
            m_HasFocus = false;
            scrollOffset = Vector2.zero;
        }

        public void SelectAll()
        {
            pos = 0;
            selectPos = Length;
            ClearCursorPos();
        }

        public bool DeleteSelection()
        {
            int length = Length;
            if (pos > length)
                pos = length;
            if (selectPos > length)
                selectPos = length;
            if (pos == selectPos)
                return false;
            int from = Math.Min(pos, selectPos);
            int to = Math.Max(pos, selectPos);
            content.text = content.text.Substring(0, from) + content.text.Substring(to);
            pos = selectPos = from;
            ClearCursorPos();
            return true;
        }

        public void ReplaceSelection(string replace)
        {
            DeleteSelection();
            string text = content.text ?? "";
            content.text = text.Insert(pos, replace);
            selectPos = pos += replace.Length;
            ClearCursorPos();
            UpdateScrollOffset();
            m_TextHeightPotentiallyChanged = true;
        }

        public void UpdateScrollOffsetIfNeeded()
        {
            if (!m_TextHeightPotentiallyChanged)
                return;
            UpdateScrollOffset();
            m_TextHeightPotentiallyChanged = false;
        }

        public void UpdateScrollOffset()
        {
            RectOffset padding = style.padding;
            Rect inner = padding.Remove(position);
            graphicalCursorPos = style.GetCursorPixelPosition(new Rect(0f, 0f, position.width, position.height),
                                                              content, pos);
            Vector2 contentSize = new Vector2(style.CalcSize(content).x, style.CalcHeight(content, position.width));
            float offsetX = scrollOffset.x, offsetY = scrollOffset.y;
            float cursorX = graphicalCursorPos.x, cursorY = graphicalCursorPos.y;

            if (contentSize.x < position.width)
                offsetX = 0f;
            else
            {
                if (cursorX + 1f > offsetX + inner.width)
                    offsetX = cursorX - inner.width;
                if (cursorX < offsetX + padding.left)
                    offsetX = cursorX - padding.left;
            }

            if (contentSize.y < inner.height)
                offsetY = 0f;
            else
            {
                float lineHeight = style.lineHeight;
                if (cursorY + lineHeight > offsetY + inner.height + padding.top)
                    offsetY = cursorY - inner.height - padding.top + lineHeight;
                if (cursorY < offsetY + padding.top)
                    offsetY = cursorY - padding.top;
                // Scrolled past the end: the last line rests on the inner edge.
                if (offsetY > 0f && contentSize.y - offsetY < inner.height)
                    offsetY = contentSize.y - inner.height - padding.top - padding.bottom;
                if (offsetY < 0f)
                    offsetY = 0f;
            }
            scrollOffset = new Vector2(offsetX, offsetY);
        }

        public void SaveBackup()
        {
            oldText = content.text;
            oldPos = pos;
            oldSelectPos = selectPos;
        }

        public void Copy()
        {
            if (pos == selectPos || isPasswordField)
                return;
            int from = Math.Min(pos, selectPos);
            GUIUtility.systemCopyBuffer = content.text.Substring(from, Math.Abs(pos - selectPos));
        }

        public static string ReplaceNewlinesWithSpaces(string value)
        {
            return value.Replace("\r\n", " ").Replace('\n', ' ').Replace('\r', ' ');
        }

        public bool Paste()
        {
            string pasted = GUIUtility.systemCopyBuffer;
            if (string.IsNullOrEmpty(pasted))
                return false;
            if (!multiline)
                pasted = ReplaceNewlinesWithSpaces(pasted);
            ReplaceSelection(pasted);
            return true;
        }

        public void ClampPos()
        {
            if (m_HasFocus && controlID != GUIUtility.keyboardControl)
                OnLostFocus();
            if (!m_HasFocus && controlID == GUIUtility.keyboardControl)
                OnFocus();
            int length = Length;
            if (pos < 0)
                pos = 0;
            else if (pos > length)
                pos = length;
            if (selectPos < 0)
                selectPos = 0;
            else if (selectPos > length)
                selectPos = length;
            if (m_iAltCursorPos > length)
                m_iAltCursorPos = length;
        }
    }
}
