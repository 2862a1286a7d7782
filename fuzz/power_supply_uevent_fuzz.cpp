// A power supply's uevent file, of any bytes: parsing never fails, keys are plain, and the
// battery figures made from it (one battery, and the same one twice) give a health whose
// percentages stay in range where they must.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/health/battery_model.h"
#include "core/health/power_supply.h"

using namespace tocka;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PowerSupply supply{"BAT0", PowerSupply::parseUevent(text)};
    for (const auto& [key, value] : supply.properties)
        for (char c : key)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) std::abort();
    (void)PowerSupply::onBatteryFrom({supply});
    for (const auto& supplies : {std::vector<PowerSupply>{supply}, std::vector<PowerSupply>{supply, supply}}) {
        auto properties = BatteryRaw::propertiesFrom(supplies);
        if (!properties) continue;
        auto health = BatteryHealth::make(BatteryRaw::fromProperties(*properties));
        if (!health) continue;
        if (health->chargePercent < 0 || health->chargePercent > 100) std::abort();
        if (health->designCapacity < 1 || health->fullChargeCapacity < 1) std::abort();
    }
    return 0;
}
