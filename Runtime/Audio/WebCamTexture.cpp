#include "Runtime/Audio/WebCamTexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

WebCamTexture::WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(WebCamTexture, "WebCamTexture")
