/*
 * Makes links through a replaceable provider; a result without operations becomes the null link.
 */
#include <atomic>

#include "transport/link.h"

namespace qzr::transport {
namespace {
std::atomic<const LinkProvider*> g_provider{nullptr};
}

// Only the pointer is kept, so the provider must outlive its use.
void SetLinkProvider(const LinkProvider* provider) { g_provider.store(provider); }

Link CreateLink(LinkKind kind) {
    const LinkProvider* provider = g_provider.load();
    Link link = provider && provider->create ? provider->create(provider->context, kind) : CreateDefaultLink(kind);
    return link.ops ? link : NullLink();
}

}  // namespace qzr::transport
