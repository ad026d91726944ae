// The network's category from the Network List Manager (COM): the adapter that holds the
// address is found with GetAdaptersAddresses, then the connected network whose connection
// runs over that adapter.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <netlistmgr.h>
#include <ws2tcpip.h>

#include <cstring>
#include <optional>
#include <vector>

#include "desktop/network_category.hpp"

namespace zantrel {

namespace {

// Releases a COM interface when it goes.
template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    // For calls that return an interface through a pointer. Use it only while p is null, since an
    // interface already held would be overwritten without its Release.
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// Finds the GUID of the adapter that holds the address; nothing when the text isn't IPv4, the list
// can't be read or no adapter has it.
std::optional<GUID> adapter_of(const std::string& address) {
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1) return std::nullopt;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // When the buffer is too small the call stores the needed size in `size`, and the next turn
    // grows the buffer to it. The list can grow again between calls, hence more than one retry;
    // the limit keeps the loop finite.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return std::nullopt;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr* socket_address = unicast->Address.lpSockaddr;
            if (socket_address == nullptr || socket_address->sa_family != AF_INET) continue;
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(socket_address);
            // Both values are in network byte order, so they compare without conversion.
            if (ipv4->sin_addr.s_addr != wanted.s_addr) continue;
            // AdapterName is the adapter's GUID in braces.
            wchar_t text[64] = {};
            // Limiting the output to 63 leaves the last element of the zeroed array as terminator.
            MultiByteToWideChar(CP_ACP, 0, adapter->AdapterName, -1, text, 63);
            GUID id{};
            if (CLSIDFromString(text, &id) == NOERROR) return id;
        }
    }
    return std::nullopt;
}

NetworkCategory category_of(NLM_NETWORK_CATEGORY category) {
    switch (category) {
        case NLM_NETWORK_CATEGORY_PUBLIC:
            return NetworkCategory::public_network;
        case NLM_NETWORK_CATEGORY_PRIVATE:
            return NetworkCategory::private_network;
        case NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED:
            return NetworkCategory::domain_network;
    }
    // Reached for a value outside the three known categories.
    return NetworkCategory::unknown;
}

NetworkCategory query(const GUID& adapter) {
    Com<INetworkListManager> manager;
    if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                                IID_INetworkListManager, reinterpret_cast<void**>(manager.out()))))
        return NetworkCategory::unknown;
    Com<IEnumNetworkConnections> connections;
    if (FAILED(manager->GetNetworkConnections(connections.out())) || !connections.p)
        return NetworkCategory::unknown;
    for (;;) {
        // Declared inside the loop so that each connection is released before the next is fetched,
        // also on `continue`.
        Com<INetworkConnection> connection;
        ULONG fetched = 0;
        // At the end of the list Next returns S_FALSE, which FAILED would not catch, so anything
        // but S_OK ends the loop.
        if (connections->Next(1, connection.out(), &fetched) != S_OK || fetched == 0) break;
        GUID id{};
        if (FAILED(connection->GetAdapterId(&id)) || !IsEqualGUID(id, adapter)) continue;
        Com<INetwork> network;
        NLM_NETWORK_CATEGORY category{};
        // The adapter has matched here, so a failure ends the search as unknown instead of trying
        // further connections.
        if (FAILED(connection->GetNetwork(network.out())) || !network.p ||
            FAILED(network->GetCategory(&category)))
            return NetworkCategory::unknown;
        return category_of(category);
    }
    return NetworkCategory::unknown;
}

}  // namespace

NetworkCategory network_category(const std::string& address) {
    const std::optional<GUID> adapter = adapter_of(address);
    if (!adapter) return NetworkCategory::unknown;
    // This fails when the thread already runs COM in another mode. COM is usable then all the
    // same, so the query goes ahead, but only a successful call, S_FALSE included, may be balanced
    // by CoUninitialize.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The interfaces are local to query and thus released before COM is shut down below.
    const NetworkCategory category = query(*adapter);
    if (SUCCEEDED(init)) CoUninitialize();
    return category;
}

}  // namespace zantrel
