// The pieces of a stored or received text, one at a time and in order, as
// string.Split would give them. A reader that needs only the first few
// pieces stops there: splitting a whole hostile text (millions of
// separators) would cost memory and time for pieces nobody reads.
public struct TextPieces
{
    readonly string m_Text;
    readonly char m_Separator;
    int m_Next;

    public TextPieces(string text, char separator)
    {
        m_Text = text;
        m_Separator = separator;
        m_Next = text == null ? -1 : 0;
    }

    // The next piece, or null once the last one was given.
    public string Next()
    {
        if (m_Next < 0)
            return null;
        int start = m_Next;
        int end = m_Text.IndexOf(m_Separator, start);
        if (end < 0)
        {
            m_Next = -1;
            return m_Text.Substring(start);
        }
        m_Next = end + 1;
        return m_Text.Substring(start, end - start);
    }
}
