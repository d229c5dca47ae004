// A server's header block, line by line as the URL connection reads it: the
// fields it keeps must be unique by name, trimmed, and the declared length
// either absent or what the text says.
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Platform/URLConnection/URLConnection.h"

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::string ok =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
        "X-Vantu-Version: 7.1.3f1\r\n\r\n";
    VantuFuzzWriteSeed(folder, "ok", ok.data(), ok.size());
    // Two blocks in one input, so the second is read after a Clear. Its two fields differ only in
    // case and must end up as one.
    const std::string challenge =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"vantu\"\r\n"
        "Content-Length: 0\r\n\r\nHTTP/1.1 200 OK\r\nSet-Value: a\r\nset-value: b\r\n\r\n";
    VantuFuzzWriteSeed(folder, "challenge", challenge.data(), challenge.size());
    // A length too large for 64 bits, a line with only a colon, one with none, and a name and
    // value padded with spaces.
    const std::string hostile =
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n:\r\nnocolon\r\n"
        "  Spaced  :  value  \r\n\r\n";
    VantuFuzzWriteSeed(folder, "hostile", hostile.data(), hostile.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VantuURLResponseHeaders headers;
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    while (start < size)
    {
        size_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        // The length includes the newline when there is one, so it is at least 1 and the loop
        // moves on even for an empty line. A last line without a newline is passed as it stands.
        size_t length = (end < size ? end + 1 : end) - start;
        // The checks wait until AddLine returns true, and Clear then empties the fields before the
        // next line.
        if (headers.AddLine(text + start, length))
        {
            std::set<std::string> names;
            for (const auto& field : headers.GetFields())
            {
                std::string key = field.first;
                // The cast matters: tolower is undefined for negative values, which bytes above
                // 127 may be as plain char.
                for (char& c : key)
                    c = (char)std::tolower((unsigned char)c);
                // Find must return the address of this very value, not just an equal one, so the
                // loop has to hold the fields by reference.
                if (!names.insert(key).second || headers.Find(field.first) != &field.second)
                    abort();
                if (!field.first.empty() && (field.first.front() == ' ' || field.first.back() == ' '))
                    abort();
            }
            int64_t declaredLength = headers.GetContentLength();
            const std::string* declared = headers.Find("content-length");
            // -1 means no usable length. The null test must come before the text is looked at:
            // once it has passed, a length of 0 or more implies that the field exists. A length of
            // 5 from "+5" would abort, as only digits are accepted.
            if (declaredLength < -1 || (declared == nullptr && declaredLength != -1) ||
                (declaredLength >= 0 &&
                 (declared->empty() || declared->find_first_not_of("0123456789") != std::string::npos)))
                abort();
            headers.Clear();
        }
        start += length;
    }
    return 0;
}
