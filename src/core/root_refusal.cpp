// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/root_refusal.h"

#include <string>

namespace nuvato {
namespace {

// Turns the reasons for refusing a chosen root into error codes with readable texts, served by one
// shared category object.
class RootRefusalCategory final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "nuvato.root"; }

    [[nodiscard]] std::string message(int value) const override {
        switch (static_cast<RootRefusal>(value)) {
        case RootRefusal::protectedPlace:
            return "A protected system folder";
        case RootRefusal::insideTrash:
            return "In the Trash";
        case RootRefusal::programState:
            return "The program's own records";
        }
        // Covers values that match no enumerator.
        return "Refused";
    }
};

} // namespace

const std::error_category& rootRefusalCategory() {
    // Codes match only when their categories are the same object, hence a single static.
    static const RootRefusalCategory category;
    return category;
}

} // namespace nuvato
