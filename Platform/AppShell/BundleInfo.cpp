#include "Platform/AppShell/BundleInfo.h"

#include <plist/plist.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "Platform/AppShell/AppShellPaths.h"
#include "Platform/AppShell/NumberText.h"

namespace
{
const size_t kMaxInfoFileSize = 16u << 20;

struct PlistDeleter
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::string StringOf(plist_t node)
{
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text != nullptr ? std::string(text, (size_t)length) : std::string();
}

BundleInfo& MainBundleInfoStore()
{
    static BundleInfo info = BundleInfo::FromFile(std::string(VantuGetBundlePath()) + "/Info.plist");
    return info;
}
}  // namespace

BundleInfo BundleInfo::FromBytes(const void* data, size_t size)
{
    BundleInfo info;
    if (data == nullptr || size == 0 || size > kMaxInfoFileSize)
        return info;
    plist_t parsed = nullptr;
    plist_from_memory(static_cast<const char*>(data), (uint32_t)size, &parsed);
    PlistPtr root(parsed);
    if (parsed == nullptr || plist_get_node_type(parsed) != PLIST_DICT)
        return info;

    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(parsed, &iterator);
    for (;;)
    {
        char* key = nullptr;
        plist_t node = nullptr;
        plist_dict_next_item(parsed, iterator, &key, &node);
        if (key == nullptr)
            break;
        Value value;
        switch (plist_get_node_type(node))
        {
            case PLIST_STRING:
                value.kind = Kind::kText;
                value.text = StringOf(node);
                break;
            case PLIST_BOOLEAN:
            {
                uint8_t flag = 0;
                plist_get_bool_val(node, &flag);
                value.kind = Kind::kNumber;
                value.isInteger = true;
                value.integer = flag != 0;
                break;
            }
            case PLIST_UINT:
            {
                // The list's integers are signed 64-bit values stored as their bits.
                uint64_t bits = 0;
                plist_get_uint_val(node, &bits);
                value.kind = Kind::kNumber;
                value.isInteger = true;
                value.integer = (int64_t)bits;
                break;
            }
            case PLIST_REAL:
                value.kind = Kind::kNumber;
                plist_get_real_val(node, &value.number);
                break;
            case PLIST_ARRAY:
            {
                value.kind = Kind::kTextArray;
                uint32_t count = plist_array_get_size(node);
                for (uint32_t i = 0; i < count; ++i)
                {
                    plist_t element = plist_array_get_item(node, i);
                    if (plist_get_node_type(element) == PLIST_STRING)
                        value.texts.push_back(StringOf(element));
                }
                break;
            }
            default:
                break;
        }
        info.m_Values[key] = std::move(value);
        free(key);
    }
    free(iterator);
    return info;
}

BundleInfo BundleInfo::FromFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return BundleInfo();
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    if (size <= 0 || (uint64_t)size > kMaxInfoFileSize)
        return BundleInfo();
    file.seekg(0, std::ios::beg);
    std::string bytes((size_t)size, '\0');
    if (!file.read(&bytes[0], size))
        return BundleInfo();
    return FromBytes(bytes.data(), bytes.size());
}

const BundleInfo::Value* BundleInfo::Find(const char* key, Kind kind) const
{
    auto found = m_Values.find(key);
    return found != m_Values.end() && found->second.kind == kind ? &found->second : nullptr;
}

bool BundleInfo::Has(const char* key) const
{
    return m_Values.count(key) != 0;
}

const char* BundleInfo::String(const char* key) const
{
    const Value* value = Find(key, Kind::kText);
    return value != nullptr ? value->text.c_str() : nullptr;
}

bool BundleInfo::BoolValue(const char* key, bool absent) const
{
    if (const Value* text = Find(key, Kind::kText))
        return TextBoolValue(text->text);
    if (const Value* number = Find(key, Kind::kNumber))
        return number->isInteger ? number->integer != 0 : number->number != 0.0;
    return absent;
}

int BundleInfo::IntValue(const char* key, int absent) const
{
    if (const Value* text = Find(key, Kind::kText))
        return TextIntValue(text->text);
    if (const Value* number = Find(key, Kind::kNumber))
        return number->isInteger ? SaturatedIntValue((double)number->integer) : SaturatedIntValue(number->number);
    return absent;
}

std::vector<std::string> BundleInfo::StringArray(const char* key) const
{
    const Value* value = Find(key, Kind::kTextArray);
    return value != nullptr ? value->texts : std::vector<std::string>();
}

const BundleInfo& VantuMainBundleInfo()
{
    return MainBundleInfoStore();
}

void VantuSetMainBundleInfo(const BundleInfo& info)
{
    MainBundleInfoStore() = info;
}
