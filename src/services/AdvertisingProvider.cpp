/*
 * Holds the process's one current advertising provider in a slot that is filled with the desktop
 * provider on first use or when null is installed.
 */
#include "services/AdvertisingProvider.h"

#include "services/DesktopAdProvider.h"

namespace korvath {

namespace {
std::unique_ptr<AdvertisingProvider>& Slot() {
    static std::unique_ptr<AdvertisingProvider> provider;
    return provider;
}
}  // namespace

AdvertisingProvider& AdvertisingProvider::Current() {
    auto& p = Slot();
    if (!p) p = std::make_unique<DesktopAdProvider>();
    return *p;
}

// The result is null if no provider was in use before; otherwise the caller now owns it.
std::unique_ptr<AdvertisingProvider> AdvertisingProvider::Install(std::unique_ptr<AdvertisingProvider> provider) {
    auto previous = std::move(Slot());
    Slot() = provider ? std::move(provider) : std::make_unique<DesktopAdProvider>();
    return previous;
}

}  // namespace korvath
