/*
 * Turns a host name into IPv4 text within a time limit, using glibc's asynchronous getaddrinfo_a.
 * A dotted address returns at once; other names start a look-up on the heap, which the caller's
 * thread waits on until it finishes or the deadline passes. Failure and timeout both give an empty
 * string.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "Platform/NetKit/Peer.h"

namespace NetKit
{
namespace
{
// One look-up in flight. When a look-up outlives its wait and cannot be
// cancelled, the resolver still writes into it later, so it is left alive
// rather than freed under the resolver's feet.
struct Lookup
{
    char host[256];
    addrinfo hints;
    gaicb request;
};
}  // namespace

std::string ResolveHostNameWithin(const char* host, unsigned timeoutMs)
{
    // At most 255 characters pass, leaving room for the terminator in the strcpy below.
    if (host == nullptr || host[0] == 0 || std::strlen(host) >= sizeof(Lookup::host))
        return std::string();
    in_addr dotted;
    char text[INET_ADDRSTRLEN];
    if (inet_pton(AF_INET, host, &dotted) == 1)
        return inet_ntop(AF_INET, &dotted, text, sizeof(text)) != nullptr ? std::string(text) : std::string();

    // make_unique zeroes the record, as getaddrinfo requires of the hints fields not set here. The
    // request points into the same record, so it must not move.
    std::unique_ptr<Lookup> lookup = std::make_unique<Lookup>();
    std::strcpy(lookup->host, host);
    lookup->hints.ai_family = AF_INET;
    lookup->hints.ai_socktype = SOCK_DGRAM;
    lookup->request.ar_name = lookup->host;
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[1] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0)
        return std::string();
    timespec wait;
    wait.tv_sec = timeoutMs / 1000;
    wait.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    const gaicb* const* waiting = list;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += wait.tv_sec;
    deadline.tv_nsec += wait.tv_nsec;
    // Carries into seconds: 700000000 ns plus 500000000 from a 1500 ms timeout becomes 200000000
    // and one more second.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    while (gai_error(&lookup->request) == EAI_INPROGRESS)
    {
        // gai_suspend can return early, on a signal for instance, so the time left is recomputed
        // on each pass.
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left = (deadline.tv_sec - now.tv_sec) * 1000000000L + (deadline.tv_nsec - now.tv_nsec);
        if (left <= 0)
            break;
        timespec slice = {left / 1000000000L, left % 1000000000L};
        gai_suspend(waiting, 1, &slice);
    }
    const int status = gai_error(&lookup->request);
    if (status == EAI_INPROGRESS)
    {
        if (gai_cancel(&lookup->request) != EAI_CANCELED)
            static_cast<void>(lookup.release());  // still running: the look-up stays alive
        return std::string();
    }
    std::string result;
    if (status == 0 && lookup->request.ar_result != nullptr)
    {
        // The cast holds because the hints ask for AF_INET alone; only the first address is used.
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(lookup->request.ar_result->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr)
            result = text;
    }
    if (lookup->request.ar_result != nullptr)
        freeaddrinfo(lookup->request.ar_result);
    return result;
}
}  // namespace NetKit
