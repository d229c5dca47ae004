#pragma once

#include "Runtime/GameObjects/RectTransform.h"

// The stored form of a rectangle field ("Rectf", version 2: x, y, width,
// height), for the transfer bodies of classes that keep a Rectf.
struct StoredRect
{
    Rectf& value;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.width, "width");
        transfer.Transfer(value.height, "height");
    }
};
