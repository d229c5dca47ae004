/*
 * Turns a component's text settings into a mesh in local space and connects it to the mesh
 * renderer of the same game object. ApplyToMesh asks the shared layout cache for the laid-out text
 * and copies it, scaled and moved, into a mesh the component owns. SetupMeshRenderer hands over
 * that mesh and fills an empty material slot from the font. The setters merely store values, so
 * ApplyToMesh has to run before a change shows.
 */
#include "Runtime/TextRendering/TextMesh.h"

#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Strings/UTF8ToUTF16.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

void TextToUTF16(const std::string& text, std::basic_string<uint16_t>& out)
{
    // UTF-8 never needs more UTF-16 units than it has bytes: one to three bytes give one unit,
    // four bytes give two. The buffer is therefore large enough, and is cut to the real count
    // afterwards.
    out.resize(text.size());
    int32_t count = 0;
    if (!UTF8ToUTF16(text.data(), int32_t(text.size()), out.data(), &count))
        count = 0;
    out.resize(size_t(count));
}

TextMesh::TextMesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_OffsetZ(0.0f),
      m_CharacterSize(1.0f),
      m_LineSpacing(1.0f),
      m_Anchor(0),
      m_Alignment(0),
      m_TabSize(4.0f),
      m_FontSize(0),
      m_FontStyle(0),
      m_RichText(true),
      m_Color(255, 255, 255, 255),
      m_Mesh(nullptr)
{
}

// Text, font, font size, style, rich text and colour keep their values; just the placement and
// spacing numbers go back to their defaults.
void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

void TextMesh::CleanupBeforeDestroy()
{
    // The mesh belongs to this component alone, so nothing else would destroy it.
    if (m_Mesh != nullptr)
    {
        DestroySingleObject(m_Mesh);
        m_Mesh = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void TextMesh::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

// Names and order make up the stored format. The string and the bool can end off a four-byte
// boundary, hence the Align after each; the two 16-bit fields fill four bytes together and need
// none. The mesh is not stored, as it can be rebuilt from the other fields.
template <class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}

void TextMesh::SetFont(Font* font)
{
    m_Font = font;
}

// Creates the mesh on first use and returns the same one from then on. Null means it could not be
// created, so callers test for it.
Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemFont, kCreateObjectDefault));
        if (m_Mesh == nullptr)
            return nullptr;
        m_Mesh->Reset();
        m_Mesh->OnAfterLoad(4);
        m_Mesh->SetHideFlags(61);
    }
    return m_Mesh;
}

Font* TextMesh::GetFont() const
{
    Font* font = m_Font;
    // The built-in font stands in for a missing one, but it can be null too.
    return font != nullptr ? font : GetProvidedBuiltinFont();
}

void TextMesh::SetupMeshRenderer()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(ClassID(MeshRenderer)));
    if (renderer == nullptr)
        return;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    renderer->SetSharedMesh(mesh);
    // A material assigned by someone else is kept, and a renderer without slots is left as it is.
    if (renderer->GetMaterialCount() >= 1 && static_cast<Vantu::Material*>(renderer->GetMaterial(0)) == nullptr)
    {
        Font* font = GetFont();
        renderer->SetMaterial(PPtr<Vantu::Material>(font != nullptr ? font->GetMaterial() : nullptr), 0);
    }
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    std::basic_string<uint16_t> text;
    TextToUTF16(m_Text, text);
    Font* font = GetFont();
    // Character size and offset are not part of the request, so texts that differ only in those
    // share one cache entry. They are applied through the matrix below.
    TextMeshGenerator* entry =
        TextMeshGenerator::Get(text.data(), int32_t(text.size()), font, m_Anchor, m_Alignment, m_RichText, false,
                               m_Color, m_FontSize, 0.0f, m_TabSize, m_LineSpacing, m_FontStyle);
    if (entry == nullptr || entry->GetMesh() == nullptr || font == nullptr)
        return;
    const float w = entry->GetBounds().width, h = entry->GetBounds().height;
    // The negative width moves the block left as the anchor goes right. TextAnchorPoint takes the
    // block's height off again, so 2h leaves h. For a 24 x 24 block and anchor 4 the point is
    // (-12, 12).
    const Vector2f o = TextAnchorPoint(*entry, Rectf{0.0f, 0.0f, -w, 2.0f * h});
    const float e = m_CharacterSize * font->GetPixelScale();
    float x0 = o.x;
    // Moves the origin to the block's middle or right edge to suit the alignment: for anchor 4,
    // width 24 and alignment 1, -12 + 12 = 0.
    if (m_Alignment == 1)
        x0 = o.x + w / 2.0f;
    else if (m_Alignment == 2)
        x0 = o.x + w;
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x0 * e, o.y * e, m_OffsetZ));
    // The negative y scale turns the layout's downward y into the scene's upward y.
    matrix.ScaleColumns(Vector3f(e, -e, e));
    // The entry belongs to the cache, may serve other texts and can expire, so its mesh is copied
    // instead of shared.
    mesh->CopyTransformed(*entry->GetMesh(), matrix);
    AABB bounds;
    TransformAABB(entry->GetMesh()->GetBounds(), matrix, bounds);
    mesh->SetBounds(bounds);
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
    {
        if (auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(ClassID(MeshRenderer))))
            renderer->SetSharedMesh(mesh);
    }
}

void TextMesh::InitializeClass()
{
    RegisterMessageHandler(
        ClassID(TextMesh), kOnDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<TextMesh*>(receiver)->SetupMeshRenderer(); },
        ClassID(Component));
}

void RefreshAllTextMeshes()
{
    // The objects are collected first, because ApplyToMesh can create meshes while the loop runs.
    // Cached layouts that still match are reused, so the cache has to be flushed beforehand for
    // changed glyph positions to show.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(TextMesh), &objects, false);
    for (Object* object : objects)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}

VANTU_INSTANTIATE_TRANSFER(TextMesh)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(TextMesh)

VANTU_IMPLEMENT_OBJECT_CLASS(TextMesh, "TextMesh")
