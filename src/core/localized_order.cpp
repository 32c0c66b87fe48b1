// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/localized_order.h"

#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

namespace nuvato {
namespace {

// One collator is configured once; each thread compares with its own clone, because ICU only
// promises thread safety for distinct collator objects.
const icu::Collator* baseCollator() {
    static const std::unique_ptr<icu::Collator> base = [] {
        // The C and POSIX locales map to ICU's "en_US_POSIX", whose order is by code point and
        // keeps capitals apart; a file manager there still orders like the root locale.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") {
            locale = icu::Locale::getRoot();
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !collator) {
            status = U_ZERO_ERROR;
            collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (U_FAILURE(status) || !collator) {
            return std::unique_ptr<icu::Collator>();
        }
        // Secondary strength: accents still count, letter case does not.
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        return collator;
    }();
    return base.get();
}

icu::Collator* threadCollator() {
    thread_local const std::unique_ptr<icu::Collator> local = [] {
        const icu::Collator* base = baseCollator();
        return std::unique_ptr<icu::Collator>(base ? base->clone() : nullptr);
    }();
    return local.get();
}

} // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    icu::Collator* collator = threadCollator();
    if (collator == nullptr) {
        // Without ICU data the byte order is the only order left.
        const int byteOrder = a.compare(b);
        return byteOrder < 0 ? -1 : (byteOrder > 0 ? 1 : 0);
    }
    UErrorCode status = U_ZERO_ERROR;
    // compareUTF8 reads ill-formed bytes as U+FFFD.
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) {
        const int byteOrder = a.compare(b);
        return byteOrder < 0 ? -1 : (byteOrder > 0 ? 1 : 0);
    }
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace nuvato
