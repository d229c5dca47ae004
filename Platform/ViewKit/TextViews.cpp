/*
 * Edits text at its end in whole UTF-8 characters; a whole-text selection is used up by the next
 * insertion or deletion. Toolbars adopt their items' custom views as subviews.
 */
#include "Platform/ViewKit/TextViews.h"

namespace ViewKit
{
void TextInput::InsertText(const std::string& text)
{
    if (m_WholeSelected)
        m_Text.clear();
    m_WholeSelected = false;
    m_Text += text;
}

void DropLastCharacter(std::string& text)
{
    // Steps back over continuation bytes, then cuts the lead byte too: with three-byte E2 82 AC
    // ending seven bytes, end stops at 5 and four remain.
    size_t end = text.size();
    while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80)
        --end;
    text.resize(end > 0 ? end - 1 : 0);
}

void TextInput::DeleteBackward()
{
    if (m_WholeSelected)
        m_Text.clear();
    else
        DropLastCharacter(m_Text);
    m_WholeSelected = false;
}

void TextField::PressReturn()
{
    if (m_Delegate != nullptr)
        m_Delegate->TextFieldShouldReturn(*this);
}

void Toolbar::SetItems(const std::vector<BarButtonItem*>& items)
{
    // A view that has since moved to another parent is left there.
    for (BarButtonItem* item : m_Items)
        if (item->CustomView() != nullptr && item->CustomView()->Superview() == this)
            item->CustomView()->RemoveFromSuperview();
    m_Items = items;
    for (BarButtonItem* item : m_Items)
        if (item->CustomView() != nullptr)
            AddSubview(item->CustomView());
}

bool Toolbar::TapSystemItem(BarButtonItem::SystemItem item) const
{
    for (const BarButtonItem* candidate : m_Items)
    {
        if (candidate->Item() == item)
        {
            candidate->Tap();
            return true;
        }
    }
    return false;
}
}  // namespace ViewKit
