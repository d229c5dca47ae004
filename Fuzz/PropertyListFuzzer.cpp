// Property lists from outside (notification payloads, local notifications):
// whatever the bytes, the reader ends with a value or a reason, a refusal
// leaves the value as it was, and an accepted value makes a record.
#include <cstdlib>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Player/RemoteNotificationRecord.h"

namespace
{
// Mixes text, boolean, integer, real, data, array and nested dictionaries, so mutations of the
// seeds start from many value kinds. The dictionaries are filled from the inside out, each
// complete before it is set in its parent.
Foundation::PropertyList Payload()
{
    using Foundation::PropertyList;
    PropertyList alert;
    alert.Set("body", PropertyList::Text("Your crops are ready"));
    alert.Set("show-view", PropertyList::Boolean(false));
    PropertyList aps;
    aps.Set("alert", alert);
    aps.Set("badge", PropertyList::Integer(3));
    aps.Set("sound", PropertyList::Text("chime"));
    PropertyList items = PropertyList::Array();
    items.Append(PropertyList::Real(1.5));
    items.Append(PropertyList::Data({0, 1, 2}));
    PropertyList payload;
    payload.Set("aps", aps);
    payload.Set("camp", PropertyList::Text("north"));
    payload.Set("items", items);
    return payload;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // The same payload goes out in both formats, giving the reader's XML and binary paths a
    // well-formed start.
    const std::vector<uint8_t> xml = Foundation::WritePropertyList(Payload(), Foundation::PropertyListFormat::XML);
    const std::vector<uint8_t> binary =
        Foundation::WritePropertyList(Payload(), Foundation::PropertyListFormat::Binary);
    VantuFuzzWriteSeed(folder, "payload-xml", xml.data(), xml.size());
    VantuFuzzWriteSeed(folder, "payload-binary", binary.data(), binary.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Foundation::PropertyList untouched = Foundation::PropertyList::Text("untouched");
    // Starts equal to the marker, so a refused read that wrote even part of a result shows up in
    // the comparison below.
    Foundation::PropertyList value = untouched;
    const Foundation::PropertyListReadResult result = Foundation::ReadPropertyList(data, size, value);
    if (!result.ok)
    {
        if (value != untouched || result.error.empty())
            abort();
        return 0;
    }
    const RemoteNotificationRecord record(value);
    // Extra keys may be absent. When present they can't outnumber the top-level entries they come
    // from: the seed payload has three, so its record may hold at most three.
    if (record.extraKeys && record.extraKeys->Entries().size() > value.Entries().size())
        abort();
    return 0;
}
