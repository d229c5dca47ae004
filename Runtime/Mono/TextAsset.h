#pragma once

#include <string>

#include "Runtime/BaseClasses/NamedObject.h"

// A text or a block of bytes kept as an asset, with the path it came from.
class TextAsset : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, TextAsset)

public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Replaces the text; the flag is not used by a plain text asset.
    virtual bool SetScriptText(const std::string& text, bool flag);
    bool SetScriptText(const std::string& text) { return SetScriptText(text, false); }
    // Empty for a plain text asset.
    virtual const std::string& GetScriptClassName() const;

    const std::string& GetScriptText() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

protected:
    std::string m_Script;
    std::string m_PathName;
};
