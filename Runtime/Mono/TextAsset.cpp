/*
 * Implements the plain text asset: replacing its text, its serialized layout and its class
 * registration.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

TextAsset::TextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

bool TextAsset::SetScriptText(const std::string& text, bool)
{
    // A plain text is accepted as it is, so this cannot report a failure.
    m_Script = text;
    return true;
}

const std::string& TextAsset::GetScriptClassName() const
{
    // Static because the method returns a reference, which has to outlive the call.
    static const std::string empty;
    return empty;
}

// The name as NamedObject stores it, then the text and the path.
template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    // The order of these transfers is the stored layout, so reading and writing share it. Each
    // string is followed by an alignment because its length varies.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Script, "m_Script", 0x4000001);
    transfer.Align();
    transfer.Transfer(m_PathName, "m_PathName", 1);
    transfer.Align();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(TextAsset)
VANTU_INSTANTIATE_TRANSFER(TextAsset)

VANTU_IMPLEMENT_OBJECT_CLASS(TextAsset, "TextAsset")

VANTU_CORE_CLASS_REGISTRATION(TextAsset)
{
    RegisterClassCallbacks(ClassID(TextAsset), &TextAsset::RegisterClassRecord, nullptr, nullptr, nullptr);
}
