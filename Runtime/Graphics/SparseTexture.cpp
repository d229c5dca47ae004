/*
 * Keeps the description of a tiled texture and deletes its device texture. Once MarkCreated has
 * recorded that a device texture exists, unloading, clean-up and destruction lead to
 * DeleteGfxTexture, and m_Created lets only the first of them delete it.
 */
#include "Runtime/Graphics/SparseTexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

SparseTexture::SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Width(0), m_Height(0), m_MipCount(1), m_Format(kTexFormatARGB32), m_Created(false)
{
}

SparseTexture::~SparseTexture()
{
    // Does nothing after CleanupBeforeDestroy, which has reset m_Created; it covers an object
    // destroyed without that call.
    DeleteGfxTexture();
}

void SparseTexture::DeleteGfxTexture()
{
    GfxDevice* device = GetGfxDevice();
    if (m_Created && device != nullptr)
        device->DeleteTexture(m_TexID);
    // Cleared even when there is no device, so a later call cannot delete the id on another
    // device.
    m_Created = false;
}

void SparseTexture::CleanupBeforeDestroy()
{
    DeleteGfxTexture();
    Super::CleanupBeforeDestroy();
}

void SparseTexture::UnloadFromGfxDevice(bool)
{
    DeleteGfxTexture();
}

// m_Created is not transferred: it describes the device's state, not the asset.
template <class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SparseTexture)
VANTU_INSTANTIATE_TRANSFER(SparseTexture)

VANTU_IMPLEMENT_OBJECT_CLASS(SparseTexture, "SparseTexture")

VANTU_CORE_CLASS_REGISTRATION(SparseTexture)
{
    RegisterClassCallbacks(ClassID(SparseTexture), &SparseTexture::RegisterClassRecord, nullptr, nullptr, nullptr);
}
